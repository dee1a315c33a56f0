/*
 * Turns measured values into chart descriptions and wraps them in views. The two free functions
 * build a complete Chart from plain values and keep nothing, while the view classes hand ChartView
 * a callback that builds the chart anew whenever it is called. Views made from pointers or
 * references therefore follow a run, and the data they refer to must outlive them.
 */
#include "vetra/transport/TransportCharts.h"

#include <algorithm>

namespace {

// 1, 2 or 5 times a power of ten, at least v: the top of a scale.
double ScaleTop(double v) {
    // For v of at least 1 this finds the largest power of ten not above v. With v = 3400 it stops
    // at 1000, and the factors then try 1000, 2000 and 5000, giving 5000.
    double step = 1;
    while (step * 10 <= v) step *= 10;
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (step * f >= v) return step * f;
    return step * 10;
}

}  // namespace

Chart ThicknessChart(const std::vector<uint32_t>& thicknesses, ThicknessRange range) {
    Chart c;
    // The scale covers 0..15 and any sheet measured above it.
    uint32_t highest = 15;
    for (uint32_t v : thicknesses) highest = std::max(highest, v);
    c.x = ChartAxis::Of("Sheet", "", 1, std::max<double>(10, static_cast<double>(thicknesses.size())));
    c.y = ChartAxis::Of("Thickness", "", 0, highest, highest <= 15 ? 3 : 0);
    c.y.grid = true;
    c.note = QStringLiteral("%1 sheet%2").arg(thicknesses.size()).arg(thicknesses.size() == 1 ? "" : "s");
    c.empty = QStringLiteral("No sheet yet");
    // Half a unit on either side puts points on the limits inside the band: 3 to 7 is drawn from
    // 2.5 to 7.5. A minimum of 0 stays at 0, the foot of the scale.
    c.bands.push_back({QStringLiteral("Accepted %1 to %2").arg(range.min).arg(range.max),
                       std::max(range.min - 0.5, 0.0), range.max + 0.5, ThicknessBandColour});
    ChartSeries s = ChartSeries::Of("Thickness", QColor(60, 60, 60), ChartShape::LineAndDots);
    s.width = 1;
    s.dotRadius = 3;
    s.latest = true;
    for (size_t i = 0; i < thicknesses.size(); ++i) {
        s.points.emplace_back(double(i + 1), thicknesses[i]);
        // Both limits count as accepted, as in ThicknessLine. One colour is added for each point,
        // so the two lists stay in step.
        const bool outside = thicknesses[i] < range.min || thicknesses[i] > range.max;
        s.pointColours.push_back(outside ? ThicknessOutsideColour : ThicknessInsideColour);
    }
    c.series.push_back(std::move(s));
    c.keys = {{"In range", ThicknessInsideColour}, {"Too thin or too thick", ThicknessOutsideColour}};
    return c;
}

Chart ThroughputChart(const std::vector<double>& rates) {
    Chart c;
    double highest = 0;
    for (double r : rates) highest = std::max(highest, r);
    c.x = ChartAxis::Of("Sheet of the last " + QString::number(rates.size()), "", 1,
                        std::max<double>(2, static_cast<double>(rates.size())));
    // The floor of 1 gives the axis some height while there are no rates.
    c.y = ChartAxis::Of("Rate", "sheets/h", 0, ScaleTop(std::max(highest, 1.0)));
    c.y.grid = true;
    c.empty = QStringLiteral("No rate yet");
    ChartSeries s = ChartSeries::Of("Sheets per hour", ThroughputLineColour, ChartShape::LineAndDots);
    s.width = 2;
    s.latest = true;
    for (size_t i = 0; i < rates.size(); ++i) s.points.emplace_back(double(i + 1), rates[i]);
    c.series.push_back(std::move(s));
    return c;
}

// The callback reads the members, which are initialised after the base, so it must not be called
// before construction has got past them. Writing this->range picks the member over the parameter
// of the same name.
ThicknessStripChart::ThicknessStripChart(QWidget* parent, std::vector<uint32_t> thicknesses, ThicknessRange range)
    : ChartView(parent, [this] { return std::vector<Chart>{ThicknessChart(values, this->range)}; }),
      values(std::move(thicknesses)),
      range(range) {
    setObjectName("thicknesschart");
}

ThicknessStripChart::ThicknessStripChart(QWidget* parent, const std::vector<uint32_t>* live,
                                         const ThicknessRange* liveRange)
    : ChartView(parent, [live, liveRange] { return std::vector<Chart>{ThicknessChart(*live, *liveRange)}; }) {
    setObjectName("thicknesschart");
}

// The callback refers to the caller's vector itself, not to a copy.
ThroughputRateChart::ThroughputRateChart(QWidget* parent, const std::vector<double>& rates)
    : ChartView(parent, [&rates] { return std::vector<Chart>{ThroughputChart(rates)}; }) {
    setObjectName("ratechart");
}
