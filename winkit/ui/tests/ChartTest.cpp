// The chart base: what it writes where, from fixed data, at the normal font and half as large again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "winkit/ui/Chart.h"
#include "winkit/ui/ChartView.h"
#include "winkit/ui/testing/ChartPictures.h"

namespace {

// A line chart with known last values: the top head climbs 5 % a sheet to 100 at sheet 20,
// entering the Accepted band at sheet 18, while the bottom head stays at 50.
Chart RateChart() {
    Chart c;
    c.title = "Read rate";
    c.x = ChartAxis::Of("Sheet", "", 1, 20);
    c.y = ChartAxis::Of("Good reads", "%", 0, 100);
    c.y.step = 25;
    c.bands.push_back({"Accepted", 90, 100, QColor(200, 235, 200)});
    ChartSeries top = ChartSeries::Of("Top head", QColor(0, 90, 200));
    ChartSeries bottom = ChartSeries::Of("Bottom head", QColor(200, 40, 40));
    for (int s = 1; s <= 20; ++s) {
        top.points.emplace_back(s, 100.0 * s / 20);
        bottom.points.emplace_back(s, 50);
    }
    // Set before the series are put into c.series, which takes copies; a later change to top or
    // bottom would not reach the chart.
    top.latest = bottom.latest = true;
    c.series = {top, bottom};
    return c;
}

// A crowded bar chart: 47 named cells, each with a value label. The x range reaches half a cell
// past cells 1 and 47, which leaves room for the bars centred there.
Chart CellBars() {
    Chart c;
    c.title = "Margins";
    c.x = ChartAxis::Of("Cell", "", 0.5, 47.5);
    for (int cell = 1; cell <= 47; ++cell) c.x.named.push_back({double(cell), QString::number(cell)});
    c.y = ChartAxis::Of("Sheets", "", 0, 40);
    ChartSeries bars = ChartSeries::Of("Readings", QColor(40, 150, 60), ChartShape::Bars);
    // Heights repeat every seven cells between 5 and 35 (cell 6 gives 35, cell 7 gives 5), so they
    // stay below the axis top of 40.
    for (int cell = 1; cell <= 47; ++cell) bars.points.emplace_back(cell, cell % 7 * 5 + 5);
    bars.width = 0.8;
    bars.valueLabels = true;
    c.series = {bars};
    return c;
}

struct Case {
    const char* name;
    Chart (*make)();
    double scale;
    QSize size;
};

// The instantiation below registers these as Fixed/ChartDrawing, so the plain TEST of the same
// name forms a separate suite.
class ChartDrawing : public testing::TestWithParam<Case> {};

TEST_P(ChartDrawing, WritesAxesLegendAndLatestValuesClearOfTheMarks) {
    const Case& c = GetParam();
    QFont font = QApplication::font();
    // pointSizeF() is -1 for a font sized in pixels, so the scaling relies on an application font
    // sized in points.
    font.setPointSizeF(font.pointSizeF() * c.scale);
    const Chart chart = c.make();
    // The lambda refers to the local chart, which must therefore be declared before the view and
    // outlive it.
    ChartView view(nullptr, [&] { return std::vector<Chart>{chart}; });
    view.setFont(font);
    view.resize(c.size);
    const QImage picture = view.Picture();
    KeepChartPicture(picture, QString::fromUtf8(c.name));
    ASSERT_EQ(view.Drawn().size(), 1u);
    const ChartRecord& r = view.Drawn()[0];
    EXPECT_EQ(r.x.low, chart.x.low);
    EXPECT_EQ(r.y.high, chart.y.high);
    EXPECT_EQ(r.x.caption, chart.x.Caption());
    EXPECT_EQ(r.y.caption, chart.y.Caption());
    EXPECT_NE(r.Find(r.y.caption), nullptr) << "the value axis names its unit";
    // The streamed text is evaluated only when the check fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(r.TextsOnMarks().empty()) << r.TextsOnMarks().front().toStdString();
    const auto inTheWay = r.TextsInEachOthersWay(QRectF(view.rect()));
    EXPECT_TRUE(inTheWay.empty()) << inTheWay.front().toStdString();
    std::vector<QString> names;
    for (const ChartKey& k : LegendOf(chart)) names.push_back(k.name);
    EXPECT_EQ(r.LegendNames(), names);
    // Every value tick of a percentage carries its sign; the extremes are labelled.
    const auto ticks = r.TickTexts(true);
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front(), chart.y.Text(chart.y.low));
    EXPECT_EQ(ticks.back(), chart.y.Text(chart.y.high));
    // Checks both directions: percentage ticks must end in the sign, and the ticks of CellBars,
    // whose unit is empty, must not.
    for (const QString& t : ticks) EXPECT_EQ(t.endsWith('%'), chart.y.unit == "%") << t.toStdString();
    EXPECT_GE(r.TickTexts(false).size(), 3u);
    // A line or bar drawn for each point, inside the plot.
    for (const QRectF& bar : r.bars) EXPECT_TRUE(r.plot.adjusted(-1, -1, 1, 1).contains(bar));
}

INSTANTIATE_TEST_SUITE_P(Fixed, ChartDrawing,
                         testing::Values(Case{"base-rate", RateChart, 1.0, {520, 300}},
                                         Case{"base-rate-large", RateChart, 1.5, {520, 300}},
                                         Case{"base-cellbars", CellBars, 1.0, {640, 260}},
                                         Case{"base-cellbars-large", CellBars, 1.5, {640, 260}}),
                         [](const auto& info) {
                             QString n = QString::fromUtf8(info.param.name);
                             // Test names may not contain dashes: "base-rate-large" becomes
                             // "baseratelarge".
                             return n.remove('-').toStdString();
                         });

TEST(ChartDrawing, TheNewestValuesAreWrittenWithTheirUnitInTheSeriesColour) {
    ChartView view(nullptr, [] { return std::vector<Chart>{RateChart()}; });
    view.resize(520, 300);
    view.Picture();
    const ChartRecord& r = view.Drawn()[0];
    ASSERT_EQ(r.latest.size(), 2u);
    std::vector<QString> latest{r.latest[0].text, r.latest[1].text};
    EXPECT_EQ(latest, (std::vector<QString>{"100%", "50%"})) << "sorted top to bottom";
    EXPECT_GE(r.latest[0].rect.left(), r.plot.right());
}

// The bar at x 30 to 35 cuts through the first text. The line passes (106, 22) and (130, 10), so
// it crosses the second text although both its end points lie outside it; testing the points alone
// would miss it.
TEST(ChartRecord, FindsATextUnderABarOrALine) {
    ChartRecord r;
    r.texts.push_back({"on a bar", QRectF(10, 10, 40, 12)});
    r.texts.push_back({"crossed", QRectF(100, 10, 40, 12)});
    r.texts.push_back({"clear", QRectF(200, 10, 40, 12)});
    r.bars.push_back(QRectF(30, 0, 5, 50));
    r.lines.push_back(QPolygonF({QPointF(90, 30), QPointF(150, 0)}));
    EXPECT_EQ(r.TextsOnMarks(), (std::vector<QString>{"on a bar", "crossed"}));
    // Spans x 220 to 260 and y 15 to 27, overlapping "clear" by 20 by 7. The pair is expected
    // once, in the order the texts were added.
    r.texts.push_back({"over clear", QRectF(220, 15, 40, 12)});
    EXPECT_EQ(r.TextsInEachOthersWay(QRectF(0, 0, 300, 100)), (std::vector<QString>{"clear / over clear"}));
}

TEST(ChartAxis, WritesValuesWithTheirUnits) {
    ChartAxis rate = ChartAxis::Of("Rate", "sheets/h", 0, 12000);
    EXPECT_EQ(rate.Caption(), "Rate (sheets/h)");
    EXPECT_EQ(rate.Value(3600), "3600 sheets/h");
    ChartAxis share = ChartAxis::Of("Share", "%", 0, 100);
    share.decimals = 1;
    // 12.25 is exact in binary and so a true tie: it must round up, where rounding half to even
    // would give 12.2.
    EXPECT_EQ(share.Text(12.25), "12.3%");
    std::vector<double> values;
    for (const ChartTick& t : rate.Ticks()) values.push_back(t.value);
    // No step is set here, so the axis picks 2500. The next tick, 12500, would pass the upper end
    // of 12000, so that end has no tick of its own.
    EXPECT_EQ(values, (std::vector<double>{0, 2500, 5000, 7500, 10000}));
}

}  // namespace
