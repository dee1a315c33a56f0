// The QA rows of a composite as strip plots: one strip per row, the level of each cell as a
// dot, the row's allowed levels as a shaded band, so a technician sees at a glance which cells
// drift and how far.
#pragma once

#include <QDialog>
#include <QRectF>
#include <QWidget>

#include "vetra/readqa/ReadQAEngine.h"

class QAStripPlot : public QWidget {
    Q_OBJECT
public:
    QAStripPlot(QWidget* parent, const SheetRecord& composite, ReadHead head, int cells);

    // Where things are drawn, for the window's tests: the strip of a QA row (index into QARows),
    // the centre of a cell's dot, the allowed band of a row.
    QRectF Strip(int row) const;
    QPointF Dot(int row, int cell) const;  // cell from 0
    QRectF Band(int row) const;
    uint8_t Level(int row, int cell) const;

    QSize sizeHint() const override { return {640, 8 * 70 + 30}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double LevelY(int row, double level) const;

    const SheetRecord& composite;
    ReadHead head;
    int cells;
};

// "Read QA Plot": the strips over the run's composite, "&Close" (2).
class QAPlotDialog : public QDialog {
    Q_OBJECT
public:
    QAPlotDialog(QWidget* owner, const SheetRecord& composite, ReadHead head, int cells);
    QAStripPlot* Plot() const { return plot; }

private:
    QAStripPlot* plot;
};
