// Analyze's windows, headless, and the whole procedure against the RS-232 scanner simulator
// behind the real driver module.
#include <gtest/gtest.h>

#include "winkit/ui/testing/ChartPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "vetra/analyze/AnalyzeDialogs.h"
#include "vetra/core/Configuration.h"
#include "markhub/OMRFactory.h"
#include "simulator/rs232/RS232Simulator.h"
#include "drivers/serial/SerialPort.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/analyze/AnalyzeCommands.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// Finds a label by its control number, which is its object name. A number without a label gives
// "?", so a comparison fails with a readable text instead of a null dereference.
QString Label(QWidget& d, int id) {
    auto* l = d.findChild<QLabel*>(QString::number(id));
    return l ? l->text() : QString("?");
}

// A one-sided reader shows both boxes disabled, with the front checked as its only choice; a
// two-sided one shows both enabled and checked. The back fields take their state from the back
// box.
TEST(AnalyzeSetupDialog, SideCheckBoxesFollowTheReadHeads) {
    struct Case {
        bool twoSided;
        bool frontEnabled, backEnabled, backChecked;
    } cases[] = {{false, false, false, false}, {true, true, true, true}};
    for (const Case& c : cases) {
        const AnalyzeSettings start = AnalyzeStartSettings(47, c.twoSided ? 40 : 0, c.twoSided);
        AnalyzeSetupDialog d(nullptr, start, 47, c.twoSided ? 40 : 0, c.twoSided);
        auto* front = d.findChild<QCheckBox*>("2600");
        auto* back = d.findChild<QCheckBox*>("2613");
        EXPECT_TRUE(front->isChecked());
        EXPECT_EQ(front->isEnabled(), c.frontEnabled);
        EXPECT_EQ(back->isEnabled(), c.backEnabled);
        EXPECT_EQ(back->isChecked(), c.backChecked);
        EXPECT_EQ(d.findChild<QLineEdit*>("2615")->isEnabled(), c.backChecked);
        EXPECT_EQ(d.findChild<QLineEdit*>("2611")->text(), "47");
    }
}

// The front is cleared first and the back second, so Scan is seen enabled with one side left,
// disabled with none, and enabled again once a side returns.
TEST(AnalyzeSetupDialog, ToggledSidesAndTheScanButton) {
    AnalyzeSetupDialog d(nullptr, AnalyzeStartSettings(47, 40, true), 47, 40, true);
    auto* front = d.findChild<QCheckBox*>("2600");
    auto* back = d.findChild<QCheckBox*>("2613");
    auto* scan = d.findChild<QPushButton*>("1");
    front->setChecked(false);
    for (const char* id : {"2602", "2605", "2608", "2611"})
        EXPECT_FALSE(d.findChild<QLineEdit*>(id)->isEnabled()) << id;
    EXPECT_TRUE(scan->isEnabled());
    back->setChecked(false);
    EXPECT_FALSE(scan->isEnabled()) << "Scan needs a side";
    front->setChecked(true);
    EXPECT_TRUE(scan->isEnabled());
    // The back cell fields show at most the back's cell count.
    AnalyzeSettings wide = AnalyzeStartSettings(47, 47, true);
    AnalyzeSetupDialog narrow(nullptr, wide, 47, 40, true);
    EXPECT_EQ(narrow.findChild<QLineEdit*>("2624")->text(), "40");
}

// Each case edits one field of an otherwise valid dialog and presses Scan. Bound failures focus
// the edited field, range failures the last field of the pair: 90 as first TM is within 256 but
// exceeds the last TM of 80, so 2608 gets the focus.
TEST(AnalyzeSetupDialog, ValidationMessageAndFocus) {
    struct Case {
        const char* field;
        const char* value;
        const char* message;
        const char* caption;  // null: the program's own
        const char* focused;
    } cases[] = {
        {"2602", "300", "Please enter a number between 1 and 256.", nullptr, "2602"},
        {"2605", "x", "Please enter a number between 1 and 47.", nullptr, "2605"},
        {"2602", "90", "Invalid front TM range.", "Analyze", "2608"},
        {"2618", "41", "Please enter a number between 1 and 40.", nullptr, "2618"},
        {"2618", "39", "Invalid back cell range.", "Analyze", "2624"},
        {"2626", "0", "Please enter a number between 1 and 9999.", nullptr, "2626"},
    };
    for (const Case& c : cases) {
        ScriptedOperator op;
        auto& e = op.ExpectMessage(c.message).Icon(MessageIcon::Error);
        if (c.caption) e.Caption(c.caption);
        AnalyzeSettings start = AnalyzeStartSettings(47, 40, true);
        start.rect[1].firstCell = 1;
        // With the start value of 40, a first cell of 39 would be a valid range; 38 makes it fail,
        // while 41 still meets the bound of 40 first.
        start.rect[1].lastCell = 38;
        AnalyzeSetupDialog d(nullptr, start, 47, 40, true);
        d.show();
        // QApplication::focusWidget() returns null unless a window of the application is active,
        // so the focus checks below depend on this.
        QApplication::setActiveWindow(&d);
        d.findChild<QLineEdit*>(c.field)->setText(c.value);
        d.findChild<QPushButton*>("1")->click();
        op.Verify();
        // A new QDialog already holds Rejected, so this shows that the click did not accept the
        // dialog.
        EXPECT_EQ(d.result(), QDialog::Rejected) << c.field << "=" << c.value;
        // The edit of a number field hands its focus to the field around it.
        auto* edit = d.findChild<QLineEdit*>(c.focused);
        const QWidget* focus = QApplication::focusWidget();
        EXPECT_TRUE(focus == edit || focus == edit->parentWidget()) << c.field << "=" << c.value;
        EXPECT_EQ(edit->selectedText(), edit->text()) << c.field << "=" << c.value;
    }
}

// One read at level 0 and two at level 15 total 3, hence 33.33 and 66.67. The back is off, yet its
// labels show zeros rather than staying blank.
TEST(AnalyzeResultsDialog, CountsPercentsTotalsAndTheSideNotAnalyzed) {
    AnalyzeSettings settings = AnalyzeStartSettings(47, 40, true);
    settings.side[1] = false;
    settings.sheets = 1;
    AnalyzeTallies tallies;
    tallies.count[0][0] = 1;
    tallies.count[0][15] = 2;
    AnalyzeResultsDialog d(nullptr, settings, tallies);
    EXPECT_EQ(Label(d, 2700), "1 sheet scanned");
    EXPECT_EQ(Label(d, 2720), "1");
    EXPECT_EQ(Label(d, 2737), " 33.33");
    // The sixteen labels of a column have consecutive numbers, so the first number plus the level
    // finds one.
    EXPECT_EQ(Label(d, 2737 + 15), " 66.67");
    EXPECT_EQ(Label(d, 2737 + 7), "  0.00");
    EXPECT_EQ(Label(d, 2754), "3");
    EXPECT_EQ(Label(d, 2774 + 3), "0");
    EXPECT_EQ(Label(d, 2791 + 3), "  0.00");
    EXPECT_EQ(Label(d, 2808), "0");
    EXPECT_TRUE(d.findChild<QLabel*>("2720")->isEnabled());
    EXPECT_FALSE(d.findChild<QLabel*>("2774")->isEnabled()) << "the back group is disabled";
}

// Renders the chart into an image and counts pixels that differ from the background in the slots
// of three levels: 700 of 1000 reads at level 2, 300 at level 13, none at level 7.
TEST(AnalyzeChart, BarsStandAtTheLevelsThatWereRead) {
    AnalyzeSettings settings = AnalyzeStartSettings(47, 0, false);
    AnalyzeTallies tallies;
    tallies.count[0][2] = 700;   // paper
    tallies.count[0][13] = 300;  // marks
    AnalyzeChart chart(nullptr, settings, tallies);
    chart.resize(640, 240);
    QImage image(chart.size(), QImage::Format_RGB32);
    chart.render(&image);
    // Each level has a sixteenth of the plot's width; look inside the plot.
    const QRectF plot = chart.Drawn().at(0).plot;
    const int left = static_cast<int>(plot.left()), width = static_cast<int>(plot.width());
    auto barPixels = [&](int level) {
        // Trims the slot on both sides so that a neighbouring bar is not counted. In a plot 560
        // wide a slot is 35, and level 2 is searched from offset 73 up to, but not including, 101.
        const int x0 = left + level * width / 16 + 3, x1 = left + (level + 1) * width / 16 - 4;
        int n = 0;
        for (int y = static_cast<int>(plot.top()); y < static_cast<int>(plot.bottom()) - 1; ++y)
            for (int x = x0; x < x1; ++x) n += image.pixelColor(x, y) != chart.palette().base().color();
        return n;
    };
    EXPECT_GT(barPixels(13), 200) << "the marks' bar";
    EXPECT_GT(barPixels(2), barPixels(13)) << "the paper's bar is taller";
    EXPECT_LT(barPixels(7), 5) << "no bar where nothing was read";
}

// Both sides from fixed tallies: levels 0..F across, percentages with their sign up and over the
// bars, the rectangle named, nothing written on a bar.
TEST(AnalyzeChart, NamesTheLevelsAndWritesThePercentagesAboveTheBars) {
    AnalyzeSettings settings = AnalyzeStartSettings(47, 47, true);
    settings.side[1] = true;
    AnalyzeTallies tallies;
    // The counts add up to 1000, so each is a share in tenths of a percent: 500 is 50% and 3 is
    // 0.3%. Twelve of them are not zero, which gives the twelve bars expected below.
    const uint32_t front[16] = {0, 40, 500, 120, 20, 5, 0, 0, 0, 3, 10, 40, 90, 130, 40, 2};
    for (int level = 0; level < 16; ++level) {
        tallies.count[0][level] = front[level];
        tallies.count[1][level] = level == 1 ? 1000 : 0;
    }
    // The second pass enlarges the font by half, to see that the texts still keep clear of the
    // bars and of each other. The font is set before sizeHint() is asked, so the hint can allow
    // for it.
    for (const double scale : {1.0, 1.5}) {
        AnalyzeChart chart(nullptr, settings, tallies);
        QFont font = chart.font();
        font.setPointSizeF(font.pointSizeF() * scale);
        chart.setFont(font);
        chart.resize(chart.sizeHint());
        KeepChartPicture(chart.Picture(), scale > 1 ? "analyze-chart-large" : "analyze-chart");
        ASSERT_EQ(chart.Drawn().size(), 2u);
        for (const ChartRecord& r : chart.Drawn()) {
            SCOPED_TRACE(r.title.toStdString());
            EXPECT_EQ(r.x.caption, "Level");
            EXPECT_EQ(r.y.caption, "Share of the reads (%)");
            EXPECT_EQ(r.TickTexts(false).front(), "0");
            EXPECT_EQ(r.TickTexts(false).back(), "F");
            for (const QString& t : r.TickTexts(true)) EXPECT_TRUE(t.endsWith('%')) << t.toStdString();
            EXPECT_EQ(r.LegendNames(), (std::vector<QString>{"Reads at each level (grey of the level)"}));
            // Google Test evaluates the streamed text only when the check fails, so front() is
            // reached only with a text in the list.
            EXPECT_TRUE(r.TextsOnMarks().empty()) << r.TextsOnMarks().front().toStdString();
            const auto inTheWay = r.TextsInEachOthersWay(QRectF(chart.rect()));
            EXPECT_TRUE(inTheWay.empty()) << inTheWay.front().toStdString();
        }
        EXPECT_EQ(chart.Drawn()[0].title, "Front Side");
        EXPECT_EQ(chart.Drawn()[1].title, "Back Side");
        EXPECT_NE(chart.Drawn()[0].Find("50%"), nullptr) << "500 of 1000 reads above level 2";
        EXPECT_NE(chart.Drawn()[0].Find("0.3%"), nullptr) << "3 of 1000 above level 9";
        EXPECT_NE(chart.Drawn()[1].Find("100%"), nullptr);
        EXPECT_EQ(chart.Drawn()[1].y.high, 100);
        EXPECT_EQ(chart.Drawn()[0].bars.size(), 12u) << "a bar for every level read";
    }
}

// Takes a deck of four sheets through two scans: the first tallies three, the second refuses the
// fourth for having too few TMs.
TEST(AnalyzeWholeRun, TalliesTheSheetsOfTheSimulatedScanner) {
    Configuration configuration;
    OMRFactory factory;
    ProcedureContext context;
    const std::string line = "analyze-run";
    const ModelSettings& m = configuration.CurrentModelSettings();
    auto sim = CreateRS232Simulator(static_cast<Model>(configuration.ModelIndex()), line);
    PortTable::SetOverride(static_cast<int>(m.port), "virtual:" + line);
    sim->SetOperatorReady(true);
    sim->Deck().Set(MakeDemoDeck(4, 80, 80));
    context.configuration = &configuration;
    context.factory = &factory;
    context.scanningError = [](QWidget*, OMRScanner*, const SheetRecord&) { return ScanningErrorAbort; };
    const uint32_t cells = static_cast<uint32_t>(configuration.CellsOnSide(0));

    // The script follows the order in which the run opens its windows: setup, results, setup, the
    // question, and a last setup whose Cancel ends the loop.
    ScriptedOperator op;
    op.ExpectDialog("ANALYZESETUP").Do([](QDialog& d) {
        d.findChild<QLineEdit*>("2626")->setText("3");
        d.findChild<QPushButton*>("1")->click();
    });
    op.ExpectDialog("ANALYZERESULTS").Do([&](QDialog& d) {
        EXPECT_EQ(Label(d, 2700), "3 sheets scanned");
        EXPECT_EQ(Label(d, 2754), QString::number(3 * 80 * cells));
        uint64_t sum = 0;
        for (int level = 0; level < 16; ++level) sum += Label(d, 2720 + level).toULongLong();
        // The sixteen levels must add up to the total shown, so no read is lost or counted twice.
        EXPECT_EQ(sum, 3u * 80 * cells);
        d.reject();
    });
    // The fourth sheet: the rectangle now asks for 81 TMs on a sheet of 80.
    op.ExpectDialog("ANALYZESETUP").Do([](QDialog& d) {
        // 81 is within the dialog's limit of 256, so the shortage is found only after the sheet
        // has been read.
        d.findChild<QLineEdit*>("2608")->setText("81");
        d.findChild<QLineEdit*>("2626")->setText("1");
        d.findChild<QPushButton*>("1")->click();
    });
    // No ends the scan without results, so the next window is setup again.
    op.ExpectMessage("Not enough timing marks on front side of sheet.  Retry?").Caption("Analyze").Answer(Button::No);
    op.ExpectDialog("ANALYZESETUP").Result(QDialog::Rejected);
    RunAnalyze(context);
    op.Verify();
    PortTable::SetOverride(static_cast<int>(m.port), "");
}

}  // namespace
