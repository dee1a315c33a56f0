/*
 * Draws the engine's averages and the run's scan history as four charts for each read head.
 * AlignmentCharts builds them from the run in a fixed order: distance rows, skew rows, distance
 * history, skew history. AlignmentPlot hands that function to ChartView as a callback and places
 * the charts by the same order. Panel, CellPoint, OkBand and HistoryPoint look up positions by
 * those indexes and repeat the clamping of the drawn points, so a change to order or ranges has to
 * be made in both places.
 */
#include "vetra/alignment/AlignmentPlot.h"

#include <algorithm>
#include <cmath>

namespace {

// Must match the thresholds in DistanceVerdict, as SkewLimit must match the narrower pair in
// SkewAdvice; otherwise the drawn band and the listed verdicts disagree.
constexpr double DistanceLimit = 3.5;  // the distance verdict's OK band
constexpr double SkewLimit = 1.5;      // the skew verdict's OK band
constexpr double HistoryRange = 8;     // differences shown from -8 to +8

const QColor RowColours[8] = {QColor(0, 90, 200),  QColor(200, 80, 0), QColor(0, 150, 60), QColor(150, 0, 150),
                              QColor(0, 160, 170), QColor(120, 90, 0), QColor(90, 90, 90), QColor(220, 0, 110)};
const QColor HistoryDot(200, 0, 0);
const QColor OkColour(120, 200, 120, 90);

ChartAxis CellAxis(int cells) {
    // Half a cell of room at both ends keeps the first and last cell off the chart's edges.
    ChartAxis a = ChartAxis::Of("Cell", "", 0.5, cells + 0.5);
    for (int c = 1; c <= cells; ++c) a.named.push_back({double(c), QString::number(c)});
    return a;
}

ChartAxis LevelAxis() {
    ChartAxis a = ChartAxis::Of("Average level", "", 0, 15);
    // Levels are labelled with one hexadecimal digit, so 10 reads A and 15 reads F.
    for (int level : {0, 5, 10, 15}) a.named.push_back({double(level), QString(QChar("0123456789ABCDEF"[level]))});
    return a;
}

QString HeadName(int side) { return side == 0 ? QStringLiteral("Top read head") : QStringLiteral("Bottom read head"); }

}  // namespace

// Solves the least-squares equations from running sums. Levels 3, 5, 7 at cells 1, 2, 3 give sx 6,
// sy 15, sxx 14 and sxy 34, so d = 6, slope = (102 - 90) / 6 = 2 and intercept = (15 - 12) / 3 =
// 1.
FittedLine FitSkewRow(const AlignmentEngine& engine, int side, int tm) {
    const int n = engine.Cells(side);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int c = 1; c <= n; ++c) {
        const double y = engine.At(side, tm, c);
        sx += c;
        sy += y;
        sxx += double(c) * c;
        sxy += c * y;
    }
    FittedLine line;
    const double d = n * sxx - sx * sx;
    // With a single cell d is 0; the line then runs flat through that cell's level.
    line.slope = d != 0 ? (n * sxy - sx * sy) / d : 0;
    line.intercept = n ? (sy - line.slope * sx) / n : 0;
    return line;
}

std::vector<Chart> AlignmentCharts(const AlignmentRun& run, int side) {
    const AlignmentEngine& e = run.Engine();
    const int n = std::max(1, e.Cells(side));
    const bool results = run.HasResults();
    // Sized up front, because the references into the vector taken below would dangle if it grew.
    std::vector<Chart> charts(4);
    Chart& distance = charts[0];
    distance.title = HeadName(side) + ": distance rows";
    distance.note = "odd cells against even";
    distance.x = CellAxis(n);
    distance.y = LevelAxis();
    for (size_t r = 0; r < DistanceTMs.size(); ++r) {
        ChartSeries s = ChartSeries::Of(QStringLiteral("TM %1").arg(DistanceTMs[r]), RowColours[r]);
        // Before the first scan the series exist without points, so the rows are still named but
        // no zero averages are drawn.
        if (results)
            for (int c = 1; c <= n; ++c)
                s.points.emplace_back(c, std::clamp(double(e.At(side, DistanceTMs[r], c)), 0.0, 15.0));
        distance.series.push_back(std::move(s));
    }
    Chart& skew = charts[1];
    skew.title = HeadName(side) + ": skew rows";
    skew.note = "dots: the cells; dashes: the fitted line";
    skew.x = CellAxis(n);
    skew.y = LevelAxis();
    int r = 0;
    for (const auto& tms : {SkewTopTMs, SkewBottomTMs})
        for (int tm : tms) {
            // Runs on across both groups of TMs, giving the eight skew rows a colour each; the
            // dots and their fitted line share it.
            const QColor colour = RowColours[r++ % 8];
            ChartSeries dots = ChartSeries::Of(QStringLiteral("TM %1").arg(tm), colour, ChartShape::Dots);
            dots.dotRadius = 2;
            ChartSeries fitted = ChartSeries::Of({}, colour);
            fitted.pen = Qt::DashLine;
            fitted.width = 1.2;
            fitted.inLegend = false;
            if (results) {
                for (int c = 1; c <= n; ++c)
                    dots.points.emplace_back(c, std::clamp(double(e.At(side, tm, c)), 0.0, 15.0));
                const FittedLine line = FitSkewRow(e, side, tm);
                // Two points are enough for a straight line. They come from the unclamped fit,
                // while the dots are held to 0..15.
                fitted.points = {QPointF(1, line.intercept + line.slope), QPointF(n, line.intercept + line.slope * n)};
            }
            skew.series.push_back(std::move(dots));
            skew.series.push_back(std::move(fitted));
        }
    for (const bool isSkew : {false, true}) {
        Chart& h = charts[isSkew ? 3 : 2];
        h.title = isSkew ? "Scans: skew (inboard - outboard)" : "Scans: distance (odd - even)";
        // At least one scan slot, so the axis keeps a valid width while the history is empty.
        const int count = std::max<int>(1, static_cast<int>(run.History().size()));
        h.x = ChartAxis::Of("Scan", "", 0.5, count + 0.5);
        for (int k = 1; k <= count; ++k) h.x.named.push_back({double(k), QString::number(k)});
        h.y = ChartAxis::Of("Mean difference", "levels", -HistoryRange, HistoryRange);
        h.y.decimals = 1;  // the newest mean to a tenth; the ticks in whole levels
        for (int v = -8; v <= 8; v += 4) h.y.named.push_back({double(v), QString::number(v)});
        const double limit = isSkew ? SkewLimit : DistanceLimit;
        h.bands.push_back({QStringLiteral("OK within %1").arg(limit), -limit, limit, OkColour});
        ChartSeries s = ChartSeries::Of("Mean of the scan", QColor(30, 30, 30), ChartShape::LineAndDots);
        s.width = 1;
        s.dotRadius = 3.5;
        s.latest = true;
        for (size_t k = 0; k < run.History().size(); ++k) {
            const AlignmentScanSummary& summary = run.History()[k];
            const double d =
                isSkew ? summary.skew[static_cast<size_t>(side)] : summary.distance[static_cast<size_t>(side)];
            // Scans count from 1 on the axis. A mean beyond the range is drawn at the edge, 11.2
            // at 8, so the scan does not vanish from the chart.
            s.points.emplace_back(double(k + 1), std::clamp(d, -HistoryRange, HistoryRange));
            s.pointColours.push_back(HistoryDot);
        }
        h.series.push_back(std::move(s));
        h.keys.push_back({"Each scan", HistoryDot});
    }
    return charts;
}

// The base class is built before the members run and side, so the callback captures the
// constructor's parameters. It refers to the run without copying it, which means the run must
// outlive the plot.
AlignmentPlot::AlignmentPlot(QWidget* parent, const AlignmentRun& run, int side)
    : ChartView(parent, [&run, side] { return AlignmentCharts(run, side); }), run(run), side(side) {
    setObjectName(side == 0 ? "topplot" : "bottomplot");
    // The rows' charts side by side, the history of scans at the right, distance over skew.
    SetArrangement([](const QRectF& area, size_t) {
        // The row charts take 36 % of the width each, after the gaps, and the history gets the
        // rest: a width of 1028 leaves 1000, split into 360, 360 and 280.
        const double gap = 14, w = (area.width() - 2 * gap) * 0.36;
        const double right = area.left() + 2 * (w + gap);
        const double h = (area.height() - gap) / 2;
        return std::vector<QRectF>{QRectF(area.left(), area.top(), w, area.height()),
                                   QRectF(area.left() + w + gap, area.top(), w, area.height()),
                                   QRectF(right, area.top(), area.right() - right, h),
                                   QRectF(right, area.top() + h + gap, area.right() - right, h)};
    });
    SetChartSize({90, 18}, {120, 22});
}

QRectF AlignmentPlot::Panel(int index) const {
    if (index < 2) return Geometry(static_cast<size_t>(index)).Plot();
    // The two history charts count as one panel here, so index 3 is not a panel of its own
    // although it is a chart.
    return Geometry(2).Plot().united(Geometry(3).Plot());
}

QPointF AlignmentPlot::CellPoint(int panel, int tm, int cell) const {
    // Clamped like the points in AlignmentCharts, so the result falls on the drawn dot even for a
    // level above 15.
    return Geometry(static_cast<size_t>(panel))
        .Map(QPointF(cell, std::clamp(double(run.Engine().At(side, tm, cell)), 0.0, 15.0)));
}

QRectF AlignmentPlot::OkBand(bool skew) const {
    const ChartGeometry g = Geometry(skew ? 3 : 2);
    const double limit = skew ? SkewLimit : DistanceLimit;
    const double top = g.Y(limit);
    // Screen y grows downward, so the positive limit is the top edge and the height reaches down
    // to the negative one.
    return {g.Plot().left(), top, g.Plot().width(), g.Y(-limit) - top};
}

QPointF AlignmentPlot::HistoryPoint(int scan, bool skew) const {
    // The scan counts from 0 here but from 1 on the axis, hence the + 1 below. An index outside
    // the history makes at() throw.
    const AlignmentScanSummary& s = run.History().at(static_cast<size_t>(scan));
    const double d = skew ? s.skew[static_cast<size_t>(side)] : s.distance[static_cast<size_t>(side)];
    return Geometry(skew ? 3 : 2).Map(QPointF(scan + 1, std::clamp(d, -HistoryRange, HistoryRange)));
}

namespace {

std::vector<ChartView*> HeadPlots(const AlignmentRun& run) {
    std::vector<ChartView*> plots;
    // One plot for each side the engine reads, so a one-sided run shows the top head alone.
    for (int s = 0; s < run.Engine().Sides(); ++s) plots.push_back(new AlignmentPlot(nullptr, run, s));
    return plots;
}

}  // namespace

AlignmentPlotDialog::AlignmentPlotDialog(QWidget* owner, const AlignmentRun& run)
    : ChartWindow(owner, "LINEREADHEADALIGNMENTPLOT", "Line Read Head Alignment Plot", HeadPlots(run)) {}
