/*
 * Turns the results of a QA run into charts on screen. The run's statistics are first copied into
 * plain chart data, which then becomes one or two charts: read rates and, below them, label
 * positions if a position was seen. The layout type builds its geometry from the same charts and
 * areas. Its code relies on the rates being chart 0 and the positions chart 1.
 */
#include "vetra/readers/BarCodeQAChart.h"

#include <QFont>

#include <tuple>

#include <algorithm>

namespace {

constexpr double ViewMargin = 6;  // the chart view's own margin

// The rates over the upper two thirds, the positions below.
std::vector<QRectF> ChartAreas(const QRectF& all, size_t count) {
    if (count < 2) return {all};
    // The 8 is the gap between the charts: at height 300 the split is 200, the rates take 0 to 192
    // and the positions 200 to 300.
    const double split = all.height() * 2 / 3;
    return {QRectF(all.left(), all.top(), all.width(), split - 8),
            QRectF(all.left(), all.top() + split, all.width(), all.height() - split)};
}

// When no label has a position this returns low UINT32_MAX and high 0, an inverted range, so
// callers first make sure that there is a positions chart.
std::pair<uint32_t, uint32_t> PositionRange(const BarCodeQAChartData& data) {
    uint32_t low = UINT32_MAX, high = 0;
    for (const auto& l : data.labels) {
        if (!l.positionSeen) continue;
        low = std::min(low, l.lowest);
        high = std::max(high, l.highest);
    }
    return {low, high};
}

// Label k's row, counted from the top.
double RowOf(const BarCodeQAChartData& data, size_t k) { return double(data.labels.size() - k) - 0.5; }

}  // namespace

BarCodeQAChartData BarCodeQAChartData::From(const BarCodeQARun& run) {
    BarCodeQAChartData data;
    const BarCodeQAStatistics& s = run.Statistics();
    data.sheets = s.Sheets();
    for (uint32_t k = 0; k < s.LabelCount(); ++k) {
        Label label;
        label.name = s.Expected()[k].name;
        // A label beyond the end of the history keeps an empty list and so gets no rate points.
        if (k < run.GoodHistory().size()) label.good = run.GoodHistory()[k];
        label.positionSeen = s.LabelPositionSeen(k);
        label.lowest = s.LowestPosition(k);
        label.highest = s.HighestPosition(k);
        data.labels.push_back(std::move(label));
    }
    return data;
}

bool BarCodeQAChartData::HasPositions() const {
    return std::any_of(labels.begin(), labels.end(), [](const Label& l) { return l.positionSeen; });
}

std::vector<Chart> BarCodeQACharts(const BarCodeQAChartData& data) {
    std::vector<Chart> charts;
    Chart rates;
    rates.title = "Read rate after each sheet";
    // One sheet alone sits in the middle; more spread over the width.
    if (data.sheets <= 1)
        rates.x = ChartAxis::Of("Sheet", "", 0, 2);
    else
        rates.x = ChartAxis::Of("Sheet", "", 1, data.sheets);
    if (data.sheets <= 1) rates.x.named = {{1, "1"}};
    rates.y = ChartAxis::Of("Good reads", "%", 0, 100, 25);
    rates.y.grid = true;
    for (size_t k = 0; k < data.labels.size(); ++k) {
        const auto& l = data.labels[k];
        ChartSeries s = ChartSeries::Of(QString::fromStdString(l.name), LabelColour(k));
        s.width = 2;
        s.smooth = false;
        s.latest = true;
        // The counts are running totals, so 3 good reads after sheet 4 give a point at 75%.
        // Starting at 1 keeps the divisor above zero.
        for (uint32_t sheet = 1; sheet <= l.good.size(); ++sheet)
            s.points.emplace_back(sheet, 100.0 * l.good[sheet - 1] / sheet);
        rates.series.push_back(std::move(s));
    }
    charts.push_back(std::move(rates));
    if (!data.HasPositions()) return charts;
    Chart positions;
    positions.title = "Positions each label was read at";
    const auto [low, high] = PositionRange(data);
    // The axis needs some width: if 7 was the only position seen, it runs from 7 to 8.
    positions.x = ChartAxis::Of("Position", "", low, high > low ? high : low + 1);
    positions.y = ChartAxis::Of("", "", 0, static_cast<double>(data.labels.size()));
    for (size_t k = 0; k < data.labels.size(); ++k) {
        const auto& l = data.labels[k];
        // With three labels the rows lie at 2.5, 1.5 and 0.5 on an axis from 0 to 3, so the first
        // label is on top. The name stands beside the row, which is why the series stays out of
        // the legend.
        positions.y.named.push_back({RowOf(data, k), QString::fromStdString(l.name)});
        ChartSeries s = ChartSeries::Of(QString::fromStdString(l.name), LabelColour(k), ChartShape::Spans);
        s.inLegend = false;
        // Matches the 0.3 above and below the row in PositionBar; change both together.
        s.width = 0.6;
        if (l.positionSeen) s.points = {QPointF(l.lowest, RowOf(data, k)), QPointF(l.highest, RowOf(data, k))};
        positions.series.push_back(std::move(s));
    }
    charts.push_back(std::move(positions));
    return charts;
}

BarCodeQAChartLayout::BarCodeQAChartLayout(const BarCodeQAChartData& data, QSizeF size) {
    const std::vector<Chart> charts = BarCodeQACharts(data);
    const QRectF all = QRectF(QPointF(0, 0), size).adjusted(ViewMargin, ViewMargin, -ViewMargin, -ViewMargin);
    const std::vector<QRectF> areas = ChartAreas(all, charts.size());
    const QFontMetricsF metrics{QFont()};
    for (size_t i = 0; i < charts.size(); ++i) geometry.emplace_back(charts[i], areas[i], metrics);
    rates = geometry[0].Plot();
    if (geometry.size() < 2) return;
    positions = geometry[1].Plot();
    std::tie(axisLow, axisHigh) = PositionRange(data);
}

// Expects the data the layout was built from and a label below its label count, which is not
// checked. A sheet of 0 or past the history is mapped at rate 0 instead of reading outside the
// list.
QPointF BarCodeQAChartLayout::RatePoint(const BarCodeQAChartData& data, size_t label, uint32_t sheet) const {
    const auto& good = data.labels[label].good;
    const qreal rate = sheet == 0 || sheet > good.size() ? 0.0 : 100.0 * good[sheet - 1] / sheet;
    return geometry[0].Map(QPointF(sheet, rate));
}

QRectF BarCodeQAChartLayout::PositionBar(const BarCodeQAChartData& data, size_t label) const {
    const auto& l = data.labels[label];
    if (!l.positionSeen || geometry.size() < 2) return {};
    const ChartGeometry& g = geometry[1];
    const double row = RowOf(data, label);
    // A single position still shows as a short bar.
    const double left = g.X(l.lowest), right = std::max(g.X(l.highest), left + 3);
    // Rows count upwards, so the larger value is the top edge: row 2.5 spans from 2.8 down to 2.2.
    return QRectF(QPointF(left, g.Y(row + 0.3)), QPointF(right, g.Y(row - 0.3)));
}

QColor LabelColour(size_t label) {
    static const QColor colours[] = {QColor(0, 90, 200),  QColor(200, 40, 40),  QColor(0, 150, 60),
                                     QColor(220, 130, 0), QColor(130, 40, 170), QColor(0, 150, 160)};
    // Colours repeat after six labels, so label 6 looks like label 0.
    return colours[label % 6];
}

// The lambda reads the member, not the parameter of the same name. The base is constructed before
// that member, so the lambda must not be called until construction has got past the base.
BarCodeQAChart::BarCodeQAChart(BarCodeQAChartData data, QWidget* parent)
    : ChartView(parent, [this] { return BarCodeQACharts(this->data); }), data(std::move(data)) {
    setObjectName("chart");
    SetArrangement(ChartAreas);
    SetChartSize({50, 20}, {70, 26});
    setPalette([this] {
        QPalette white = palette();
        white.setColor(QPalette::Base, Qt::white);
        return white;
    }());
}

BarCodeQAChartDialog::BarCodeQAChartDialog(QWidget* owner, BarCodeQAChartData data)
    : ChartWindow(owner, "BARCODEREADERQACHART", "Bar Code Reader QA Chart", new BarCodeQAChart(std::move(data))) {}
