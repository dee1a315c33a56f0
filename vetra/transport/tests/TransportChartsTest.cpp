// The thickness strip chart and the sheets per hour chart from fixed values, and the strip chart
// beside a continuous scan that goes on while it is open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

#include "simulator/common/DemoDeckBuilder.h"
#include "vetra/transport/ThicknessTestDialog.h"
#include "vetra/transport/TransportCharts.h"
#include "vetra/transport/tests/TransportRig.h"
#include "winkit/ui/testing/ChartPictures.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "vetra/transport/TransportCommands.h"

namespace {

// The front() in each message is evaluated only on failure, because gtest builds the streamed text
// only then, so a list that is empty as expected is not asked for a first element.
void ExpectReadable(const ChartRecord& r, const QRectF& area) {
    EXPECT_TRUE(r.TextsOnMarks().empty()) << r.TextsOnMarks().front().toStdString();
    const auto inTheWay = r.TextsInEachOthersWay(area);
    EXPECT_TRUE(inTheWay.empty()) << inTheWay.front().toStdString();
}

struct FontCase {
    const char* name;
    double scale;
};

class TransportChartPictures : public testing::TestWithParam<FontCase> {
protected:
    QFont Font() const {
        QFont f = QApplication::font();
        f.setPointSizeF(f.pointSizeF() * GetParam().scale);
        return f;
    }
};

// Of the twelve values, 0, 15, 7 and 9 lie outside 2 to 6, while the 2 and the 6 sit right on the
// limits. The largest, 15, is also the expected top of the axis, and the last, 9, is the one
// written out.
TEST_P(TransportChartPictures, ThicknessNamesTheBandTheDotsAndTheNewestSheet) {
    ThicknessStripChart chart(nullptr, {0, 4, 4, 15, 4, 7, 3, 2, 6, 5, 4, 9}, ThicknessRange{2, 6});
    chart.setFont(Font());
    chart.resize(chart.sizeHint());
    KeepChartPicture(chart.Picture(), QString("thickness-strip-chart%1").arg(GetParam().name));
    const ChartRecord& r = chart.Drawn().at(0);
    EXPECT_EQ(r.LegendNames(),
              (std::vector<QString>{"Thickness", "Accepted 2 to 6", "In range", "Too thin or too thick"}));
    EXPECT_EQ(r.y.caption, "Thickness");
    EXPECT_EQ(r.x.caption, "Sheet");
    EXPECT_EQ(r.y.low, 0);
    EXPECT_EQ(r.y.high, 15);
    EXPECT_EQ(r.x.high, 12) << "one step per sheet";
    EXPECT_EQ(r.TickTexts(true).front(), "0");
    EXPECT_EQ(r.TickTexts(true).back(), "15");
    ASSERT_EQ(r.latest.size(), 1u);
    EXPECT_EQ(r.latest[0].text, "9") << "the newest sheet written out";
    ASSERT_EQ(r.bands.size(), 1u);
    // The band reaches half a step past each limit, so dots on 2 and 6 lie inside it: 6.5 - 1.5 =
    // 5 of 15 units, or 100 pixels of a plot 300 high, give or take one.
    EXPECT_NEAR(r.bands[0].rect.height(), r.plot.height() * 5 / 15, 1.0) << "1.5 .. 6.5";
    ASSERT_NE(r.Find("12 sheets"), nullptr);
    ExpectReadable(r, QRectF(chart.rect()));
}

TEST_P(TransportChartPictures, ThroughputWritesTheRateWithItsUnit) {
    std::vector<double> rates;
    // The rates climb from 3150 to 6000, so the newest is also the highest, while the axis is
    // expected to end at 10000.
    for (int i = 1; i <= 20; ++i) rates.push_back(3000 + 150.0 * i);
    ThroughputRateChart chart(nullptr, rates);
    chart.setFont(Font());
    chart.resize(chart.sizeHint());
    KeepChartPicture(chart.Picture(), QString("throughput-rate-chart%1").arg(GetParam().name));
    const ChartRecord& r = chart.Drawn().at(0);
    EXPECT_EQ(r.LegendNames(), (std::vector<QString>{"Sheets per hour"}));
    EXPECT_EQ(r.y.caption, "Rate (sheets/h)");
    EXPECT_EQ(r.x.caption, "Sheet of the last 20");
    EXPECT_EQ(r.y.high, 10000);
    ASSERT_EQ(r.latest.size(), 1u);
    EXPECT_EQ(r.latest[0].text, "6000 sheets/h");
    ExpectReadable(r, QRectF(chart.rect()));
    // This holds only if the chart sees the caller's vector and not a copy of it. Drawn() is asked
    // again because the record read above belongs to the earlier picture.
    rates.clear();
    chart.Picture();
    EXPECT_NE(chart.Drawn().at(0).Find("No rate yet"), nullptr);
}

// gtest wants test names that are not empty and hold no hyphen, so they are made from the scale;
// the picture suffixes would not do.
INSTANTIATE_TEST_SUITE_P(Fonts, TransportChartPictures, testing::Values(FontCase{"", 1.0}, FontCase{"-large", 1.5}),
                         [](const auto& info) { return std::string(info.param.scale > 1 ? "Large" : "Normal"); });

// The chart opens beside the continuous scan: the scan goes on, the chart follows every sheet.
TEST(ThicknessStripChartWindow, TheContinuousScanGoesOnWhileItIsOpen) {
    ScriptedOperator op;
    TransportRig rig;
    rig.configuration.CurrentModelSettings().sheetThickness = 4;
    rig.sim->Deck().Set(MakeVariedThicknessDeck(200, 2));
    // The script must be in place before RunThicknessTest opens the dialog, as it runs while that
    // dialog is open.
    op.ExpectDialog("THICKNESSTESTSETUP").Do([&](QDialog& d) {
        auto* dialog = static_cast<ThicknessTestDialog*>(&d);
        auto* list = d.findChild<QListWidget*>("2200");
        d.findChild<QCheckBox*>("2203")->setChecked(true);
        d.findChild<QPushButton*>("1")->click();
        ASSERT_TRUE(ProcessEventsUntil([&] { return list->count() >= 3; }, 20000));
        d.findChild<QPushButton*>("chart")->click();
        auto* window = d.findChild<ChartWindow*>("THICKNESSCHART");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), "Thickness Strip Chart");
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isModal());
        // Rows beyond this count can only have come while the chart was open: if it opened at 3
        // rows, the list has to reach 8.
        const int opened = list->count();
        ASSERT_TRUE(ProcessEventsUntil([&] { return list->count() >= opened + 5; }, 20000)) << "the scan went on";
        // A fresh picture is drawn first, and no events are run between it and the comparison with
        // the newest thickness, so both describe the same sheets.
        window->View()->Picture();
        const ChartRecord& r = window->View()->Drawn().at(0);
        ASSERT_EQ(r.latest.size(), 1u);
        EXPECT_EQ(r.latest[0].text, QString::number(dialog->Thicknesses().back())) << "the chart follows";
        EXPECT_GE(r.x.high, static_cast<double>(opened + 5));
        d.findChild<QCheckBox*>("2203")->setChecked(false);
        window->close();
        // The condition never holds, so this just runs the event loop for about 100 ms after the
        // box is cleared and before the dialog is rejected; the returned false means nothing here.
        ProcessEventsUntil([] { return false; }, 100);
        d.reject();
    });
    RunThicknessTest(rig.context);
    op.Verify();
}

}  // namespace
