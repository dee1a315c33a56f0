#pragma once
// The widget and the window of the charts: a view draws the charts its source builds at every
// paint (so a chart over a running test follows it), in a grid or where an arrangement puts them,
// and keeps what the last paint drew. A chart window holds one view over "&Close".

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

#include "winkit/ui/Chart.h"

class ChartView : public QWidget {
    Q_OBJECT
public:
    using Source = std::function<std::vector<Chart>()>;
    // Where each of `count` charts goes in the view's area.
    using Arrangement = std::function<std::vector<QRectF>(const QRectF& area, size_t count)>;
    // After the charts: marks a chart draws on top of the base (given what each chart drew).
    using Overlay = std::function<void(QPainter&, const std::vector<ChartRecord>&)>;

    ChartView(QWidget* parent, Source source, int columns = 1);
    void SetArrangement(Arrangement arrangement);
    void SetOverlay(Overlay overlay);
    // The least and the preferred size of one chart, in average characters and lines of the font.
    void SetChartSize(QSize leastChars, QSize preferredChars);

    std::vector<Chart> Charts() const { return source(); }
    std::vector<QRectF> Areas() const;
    QRectF Area() const;  // all the view draws in, inside its margin
    // Where chart i goes at the view's size and font (the geometry it is drawn with).
    ChartGeometry Geometry(size_t i) const;
    // What the last paint drew, chart by chart.
    const std::vector<ChartRecord>& Drawn() const { return drawn; }
    // Paints into an image of the view's size (filling Drawn()).
    QImage Picture();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void Paint(QPainter& painter);
    QSize Grid() const;  // columns, rows for the charts of the source
    Source source;
    Arrangement arrangement;
    Overlay overlay;
    int columns;
    QSize least{34, 10}, preferred{64, 18};
    std::vector<ChartRecord> drawn;
};

// Draws charts into an image of the given size, each in its area, and notes what each drew.
QImage RenderCharts(const std::vector<Chart>& charts, const std::vector<QRectF>& areas, QSize size, const QFont& font,
                    std::vector<ChartRecord>* drawn = nullptr);

// "&Close" (2) under the view; the caption names the chart. Run with RunDialog over a finished
// result; beside a running test it is opened with Open() and the test goes on while it is shown.
class ChartWindow : public QDialog {
    Q_OBJECT
public:
    ChartWindow(QWidget* owner, const QString& name, const QString& title, ChartView* view);
    // Several views one above the other (one per read head).
    ChartWindow(QWidget* owner, const QString& name, const QString& title, const std::vector<ChartView*>& views);
    ChartView* View() const { return views.front(); }
    const std::vector<ChartView*>& Views() const { return views; }
    // Shows the window without a loop of its own; it deletes itself when closed.
    void Open();

private:
    std::vector<ChartView*> views;
};
