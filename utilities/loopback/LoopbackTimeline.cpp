/*
 * Keeps the recent pass results and turns them into a chart with a row per channel. Add and Clear
 * change the stored passes and ask for a repaint; the chart is then built from them by Timeline,
 * for as many ticks as Fit finds room for. TickCentre repeats the same calculation, so its answer
 * agrees with the drawing.
 */
#include "utilities/loopback/LoopbackTimeline.h"

#include <algorithm>

#include "utilities/loopback/LoopbackTest.h"

namespace {

// Channel c's row, the first at the top.
double RowOf(int channel) { return 3.5 - channel; }

}  // namespace

LoopbackTimeline::LoopbackTimeline(QWidget* parent)
    : ChartView(parent, [this] { return std::vector<Chart>{Timeline(Fit())}; }) {
    setObjectName(QStringLiteral("timeline"));
    SetChartSize({40, 10}, {70, 11});
}

void LoopbackTimeline::Clear() {
    passes.clear();
    update();
}

void LoopbackTimeline::Add(uint32_t pass, const std::array<bool, 4>& failed) {
    passes.push_back({pass, failed});
    // Drops the oldest pass beyond 4096, so a long run cannot grow the store without end.
    if (passes.size() > Kept) passes.pop_front();
    update();
}

Chart LoopbackTimeline::Timeline(int fit) const {
    Chart c;
    const size_t shown = std::min(static_cast<size_t>(std::max(fit, 1)), passes.size());
    const double first = passes.empty() ? 1 : passes[passes.size() - shown].pass;
    // The axis always spans fit passes, which keeps the tick width constant. With room for 100 and
    // 250 passes stored it runs from 150.5 to 250.5; with only 3 stored, from 0.5 to 100.5, and
    // the ticks fill it from the left.
    c.x = ChartAxis::Of("Pass", "", first - 0.5, first - 0.5 + std::max(fit, 1));
    c.y = ChartAxis::Of("", "", 0, 4);
    for (int channel = 0; channel < 4; ++channel)
        c.y.named.push_back({RowOf(channel), QString::fromUtf8(LoopbackChannelName(channel))});
    for (int channel = 0; channel < 4; ++channel) {
        ChartSeries s =
            ChartSeries::Of(QString::fromUtf8(LoopbackChannelName(channel)), PassColour(), ChartShape::Spans);
        s.inLegend = false;
        s.width = 0.7;
        for (size_t i = passes.size() - shown; i < passes.size(); ++i) {
            const Entry& e = passes[i];
            // Two points make one tick, 0.7 of a pass wide with a gap after it, and one colour
            // goes with each pair; the three calls must stay together.
            s.points.emplace_back(e.pass - 0.4, RowOf(channel));
            s.points.emplace_back(e.pass + 0.3, RowOf(channel));
            s.pointColours.push_back(e.failed[static_cast<size_t>(channel)] ? FailColour() : PassColour());
        }
        c.series.push_back(std::move(s));
    }
    // The series are kept out of the legend, since their names already label the rows; these keys
    // explain the colours instead.
    c.keys = {{"Passed", PassColour()}, {"Failed", FailColour()}};
    if (passes.empty()) {
        c.note = QStringLiteral("No pass yet");
    } else {
        const Entry& last = passes.back();
        QStringList failed;
        for (int channel = 0; channel < 4; ++channel)
            if (last.failed[static_cast<size_t>(channel)]) failed << QString::fromUtf8(LoopbackChannelName(channel));
        c.note = QStringLiteral("Pass %1: %2")
                     .arg(last.pass)
                     .arg(failed.isEmpty() ? QStringLiteral("every channel passed") : failed.join(", ") + " failed");
    }
    return c;
}

int LoopbackTimeline::Fit() const {
    // The plot's width hardly depends on the passes shown: measure it once with a guess.
    const ChartGeometry guess(Timeline(std::max(1, width() / TickPitch)), Area(), QFontMetricsF(font()));
    // Rounded down, so each pass gets at least TickPitch pixels: a plot 363 wide holds 90. Never
    // below 1, even for a tiny view.
    return std::max(1, static_cast<int>(guess.Plot().width() / TickPitch));
}

QPoint LoopbackTimeline::TickCentre(uint32_t pass, int channel) const {
    const int fit = Fit();
    const size_t shown = std::min(static_cast<size_t>(fit), passes.size());
    bool found = false;
    // Looks only among the passes on show; one that is stored but has scrolled off the left counts
    // as not found.
    for (size_t i = passes.size() - shown; i < passes.size(); ++i) found = found || passes[i].pass == pass;
    if (!found) return QPoint(-1, -1);
    const ChartGeometry g(Timeline(fit), Area(), QFontMetricsF(font()));
    // Takes the tick as at least 3 pixels wide, also where 0.7 of a pass comes to less, as 2.8
    // does at the 4-pixel pitch.
    const double left = g.X(pass - 0.4), right = std::max(g.X(pass + 0.3), left + 3);
    return QPointF((left + right) / 2, g.Y(RowOf(channel))).toPoint();
}
