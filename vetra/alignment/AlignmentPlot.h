// The alignment averages as pictures, for a technician adjusting the head between scans:
// - the rail distance rows as lines across the head (a head off centre reads a sawtooth, odd
//   cells darker or lighter than even ones);
// - the skew rows with a straight line fitted through them (a turned head reads a slope);
// - the mean differences of every scan so far against the bands the verdicts call OK, so each
//   rescan shows the head moving toward the centre.
#pragma once

#include <QDialog>
#include <QRectF>

#include "vetra/alignment/AlignmentRun.h"
#include "winkit/ui/ChartView.h"

// Least-squares line through the run's cells: level = intercept + slope * cell.
struct FittedLine {
    double slope = 0;
    double intercept = 0;
};
FittedLine FitSkewRow(const AlignmentEngine& engine, int side, int tm);

// The four charts of one head: distance rows, skew rows, and each scan's mean differences.
std::vector<Chart> AlignmentCharts(const AlignmentRun& run, int side);

class AlignmentPlot : public ChartView {
    Q_OBJECT
public:
    AlignmentPlot(QWidget* parent, const AlignmentRun& run, int side);

    // Panels: 0 distance rows, 1 skew rows, 2 the history of scans (distance above, skew below).
    QRectF Panel(int index) const;
    // A cell's average of a TM in panel 0 or 1 (cell from 1).
    QPointF CellPoint(int panel, int tm, int cell) const;
    // Scan k (from 0) of the history: distance (panel 2 upper half) or skew (lower half).
    QPointF HistoryPoint(int scan, bool skew) const;
    QRectF OkBand(bool skew) const;

private:
    const AlignmentRun& run;
    int side;
};

// "Line Read Head Alignment Plot": one plot per head read, "&Close" (2).
class AlignmentPlotDialog : public ChartWindow {
    Q_OBJECT
public:
    AlignmentPlotDialog(QWidget* owner, const AlignmentRun& run);
};
