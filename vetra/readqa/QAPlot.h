// The QA rows of a composite as strip plots: one strip per row, the level of each cell as a
// dot, the row's allowed levels as a shaded band, so a technician sees at a glance which cells
// drift and how far. Drawn on the chart base: numbered cells across, levels 0..F up.
#pragma once

#include <QDialog>
#include <QRectF>

#include "vetra/readqa/ReadQAEngine.h"
#include "winkit/ui/ChartView.h"

inline const QColor QAInsideColour{30, 30, 30};
inline const QColor QAOutsideColour{220, 0, 0};

// The strip of one QA row (index into QARows) over the composite.
Chart QARowChart(const SheetRecord& composite, ReadHead head, int cells, int row);

class QAStripPlot : public ChartView {
    Q_OBJECT
public:
    QAStripPlot(QWidget* parent, const SheetRecord& composite, ReadHead head, int cells);

    // Where things are drawn, for the window's tests: the strip of a QA row (index into QARows),
    // the centre of a cell's dot, the allowed band of a row.
    QRectF Strip(int row) const;
    QPointF Dot(int row, int cell) const;  // cell from 0
    QRectF Band(int row) const;
    uint8_t Level(int row, int cell) const;

private:
    const SheetRecord& composite;
    ReadHead head;
    int cells;
};

// "Read QA Plot": the strips over the run's composite, "&Close" (2).
class QAPlotDialog : public ChartWindow {
    Q_OBJECT
public:
    QAPlotDialog(QWidget* owner, const SheetRecord& composite, ReadHead head, int cells);
    QAStripPlot* Plot() const { return static_cast<QAStripPlot*>(View()); }
};
