// The pictures beside the helpers' text displays, drawn with QPainter: the A/D values over the
// last minute, the bed status bits by name, and one bar per cell position of each head.
#pragma once

#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>

#include "utilities/helpers/BedRoutines.h"
#include "utilities/helpers/ReadHeadRoutines.h"
#include "winkit/ui/ChartView.h"

// Input, output and thickness as three step lines over the last minute (a value holds until the
// next change), on the chart base: seconds ago across, the A/D value up, the newest values written
// at the right edge.
class AdStripChart : public ChartView {
public:
    using Clock = std::function<int64_t()>;  // milliseconds, monotonic
    explicit AdStripChart(QWidget* parent = nullptr, Clock clock = {});
    void Add(const AdValues& values);
    static constexpr int64_t SpanMs = 60000;
    static QColor LineColour(int which);  // 0 input, 1 output, 2 thickness
    Chart Minute() const;                 // the chart of the last minute

private:
    int64_t Now() const;
    Clock clock;
    std::deque<std::pair<int64_t, AdValues>> samples;
};

// The ten status bytes as rows of eight bits (bit 7 at the left, the bit numbers above), named
// where the scanner gives a bit a meaning; a set bit is filled and always named: by its meaning,
// by its weight in the thickness byte, else by its number.
class BedStatusGrid : public QWidget {
public:
    explicit BedStatusGrid(QWidget* parent = nullptr);
    void Show(const BedStatus& status);
    // The cell of one bit, in widget coordinates (tests look at its colour).
    QRect CellRect(int byte, int bit) const;
    // The text in a bit's cell ("" for a clear bit without a meaning).
    QString CellText(int byte, int bit) const;
    static QColor SetColour() { return QColor(0xD0, 0x30, 0x30); }
    QFont CellFont() const;
    // From the font: room for every name on two lines and every byte's name.
    QSize sizeHint() const override;
    // Never squeezed out by the list beside it when the screen is small.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int LabelWidth() const;
    int HeaderHeight() const;
    BedStatus status{};
    bool shown = false;
};

// 48 bars per head (top above, bottom below), scaled to the largest value shown (at least 15).
class HeadBars : public QWidget {
public:
    explicit HeadBars(QWidget* parent = nullptr);
    void Show(const CellValues& top, const CellValues& bottom);
    // The bar's full slot (tests measure the filled part).
    QRect SlotRect(int head, int position) const;
    static QColor BarColour() { return QColor(0x20, 0x60, 0xC0); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CellValues values[2]{};
    bool shown = false;
};
