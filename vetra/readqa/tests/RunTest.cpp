// Read QA's flow with its windows scripted and the sheets served by a fake connection.
#include <gtest/gtest.h>

#include <QDialog>
#include <QListWidget>
#include <QPushButton>

#include "simulator/decks/CalibrationDeck.h"
#include "testsupport/DeckBatch.h"
#include "vetra/readqa/QAPlot.h"
#include "winkit/ui/testing/ChartPictures.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/readqa/ReadQADialogs.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// Replaces the view that would open the error list: each ShowErrors call stores that run's error
// lines as one entry. An empty `shown` therefore means the list was not asked for, and its size
// gives the number of times it was.
struct RecordingViews : QtReadQAViews {
    RecordingViews() : QtReadQAViews(context) {}
    ProcedureContext context;
    std::vector<std::vector<std::string>> shown;
    void ShowErrors(const ReadQARun& run) override { shown.push_back(run.Engine().ErrorLines()); }
};

class ReadQARunTest : public ::testing::Test {
protected:
    // Scripts one appearance of the setup question. Ok lets a pass go ahead and Cancel ends Run(),
    // so a test that calls Run() needs a closing ExpectSetup(Button::Cancel) after the last
    // result.
    void ExpectSetup(Button answer) {
        op.ExpectMessage(ReadQASetupText)
            .Caption("Read QA Setup")
            .Icon(MessageIcon::Information)
            .Buttons(MessageButtons::OkCancel)
            .Answer(answer);
    }
    // Takes the number of sides from `environment`, so a test that changes the environment must do
    // so before it calls this.
    std::vector<SimulatedSheet> Deck(bool faceDown = false, std::vector<CalibrationCellOverride> overrides = {}) {
        CalibrationDeckOptions o;
        o.faceDown = faceDown;
        o.sideCount = environment.twoSided ? 2 : 1;
        o.overrides = std::move(overrides);
        return BuildCalibrationDeck(o);
    }

    // The two-sided default. The one-sided tests assign a new value before they build their
    // ReadQARun.
    ReadQAEnvironment environment{{47, 47}, true};
    DeckBatch batch;
    RecordingViews views;
    ScriptedOperator op;
};

TEST_F(ReadQARunTest, CleanDeckPassesAndTheQuestionComesBack) {
    batch.Load(Deck());
    // The one fake fills two constructor parameters, so everything the run asks of either role
    // ends up in the same `batch` counters and lists.
    ReadQARun run(environment, batch, batch, views);
    ExpectSetup(Button::Ok);
    op.ExpectMessage("The top read head passed.")
        .Caption("Read QA Results")
        .Icon(MessageIcon::None)
        .Buttons(MessageButtons::Ok);
    ExpectSetup(Button::Cancel);
    // Expectations are queued before this call because Run() goes through the whole conversation:
    // setup question, pass, result, then the setup question again, where Cancel makes it return.
    run.Run();
    op.Verify();
    // A calibration deck is four sheets and each is read once. The second setup question was
    // cancelled, so no further reads are added.
    EXPECT_EQ(4, batch.reads);
    EXPECT_EQ(ReadHead::Top, run.Head());
    // Every read expects 27 TMs on both sides; the batch flushes, then the procedure again.
    EXPECT_EQ((std::vector<std::pair<int, int>>(4, {27, 27})), batch.expected);
    EXPECT_EQ((std::vector<std::string>{"wait", "open 4", "complete", "close", "flush", "flush"}), batch.calls);
    EXPECT_EQ((std::vector<int>{-1, -1}), batch.flushes);
    // A head that passed must not lead to the error list.
    EXPECT_TRUE(views.shown.empty());
}

// Runs a face-down deck with one and then two planted faults. This covers the singular and plural
// wording of the question and both answers to it. An override reads as sheet, side, TM, cell and
// level: {-1, 1, 9, 5, 4} comes back as the line for TM 9, cell 5, level 4, where D to F is
// allowed. With -1 as the sheet the planted level reaches the composite unchanged.
TEST_F(ReadQARunTest, FaultsAskWhetherToSeeThemAndListThem) {
    const struct {
        const char* name;
        std::vector<CalibrationCellOverride> overrides;
        Button answer;
        const char* question;
        std::vector<std::string> lines;
    } cases[] = {
        {"one error, bottom head",
         {{-1, 1, 9, 5, 4}},
         Button::Yes,
         "The bottom read head failed with 1 error.\nDo you want to see the error location?",
         {"9\t5\t4\tD-F"}},
        {"two errors, not shown",
         {{-1, 1, 9, 5, 4}, {-1, 1, 2, 6, 9}},
         Button::No,
         "The bottom read head failed with 2 errors.\nDo you want to see the error locations?",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture lives through both cases. Without clearing, the second would start with the
        // first one's recorded error list, and its check that nothing was shown would fail.
        batch.sheets.clear();
        views.shown.clear();
        // Face down puts the calibration side under the bottom head, which is why the overrides
        // above name side 1. The face-up decks in this file plant theirs on side 0.
        batch.Load(Deck(true, c.overrides));
        ReadQARun run(environment, batch, batch, views);
        ExpectSetup(Button::Ok);
        op.ExpectMessage(c.question)
            .Caption("Read QA Results")
            .Icon(MessageIcon::Warning)
            .Buttons(MessageButtons::YesNo)
            .Answer(c.answer);
        ExpectSetup(Button::Cancel);
        run.Run();
        op.Verify();
        // After Yes the list must have been shown exactly once with these lines, as the expected
        // value has a single outer entry. After No it must not have been shown at all.
        if (c.answer == Button::Yes)
            EXPECT_EQ(std::vector<std::vector<std::string>>{c.lines}, views.shown);
        else
            EXPECT_TRUE(views.shown.empty());
    }
}

TEST_F(ReadQARunTest, OneSidedConfigurationLeavesTheBackUnchecked) {
    // A one-sided configuration on a scanner whose second head still reports the back.
    environment = {{47, 0}, false};
    CalibrationDeckOptions o;
    // Set by hand because Deck() would follow the one-sided environment and leave out the back
    // that this test needs to be present.
    o.sideCount = 2;
    batch.Load(BuildCalibrationDeck(o));
    ReadQARun run(environment, batch, batch, views);
    // -1 stands for a back that is not checked. The same value must then go out with each of the
    // four reads, as the pairs {27, -1} below confirm.
    EXPECT_EQ(-1, run.ExpectedBackTMs());
    op.ExpectMessage("The top read head passed.");
    EXPECT_TRUE(run.Pass());
    op.Verify();
    EXPECT_EQ((std::vector<std::pair<int, int>>(4, {27, -1})), batch.expected);
    EXPECT_EQ(ReadHead::Top, run.Head());
}

// With one side only and the deck upside down, no head gets to see the calibration side, so the
// run can name none.
TEST_F(ReadQARunTest, UnidentifiedDeck) {
    environment = {{47, 0}, false};
    batch.Load(Deck(true));
    ReadQARun run(environment, batch, batch, views);
    op.ExpectMessage(ReadQAUnidentifiedText).Caption("Read QA").Icon(MessageIcon::Error);
    // Pass() returns true although no head was identified: the result tells whether the scan ran
    // to its end, not whether the deck was good. It returns false for the abandoned scans in the
    // next test.
    EXPECT_TRUE(run.Pass());
    op.Verify();
    EXPECT_EQ(ReadHead::None, run.Head());
}

// Completes one pass, then breaks off a second one in three ways and checks that composite and
// head are still those of the first. The sheet numbers count from zero over both decks: the first
// pass uses 0 to 3, so stopBefore 6 is the third sheet of the second deck and failAt 5 is its
// second read. -1 switches a trigger off.
TEST_F(ReadQARunTest, AnAbandonedScanKeepsTheEarlierResultsAndShowsNothing) {
    const struct {
        const char* name;
        bool ready;
        int stopBefore, failAt;
    } cases[] = {{"ready check cancelled", false, -1, -1},
                 {"Stop before the third sheet", true, 6, -1},
                 {"second read fails", true, -1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case with a fresh fake, so that sheet counting begins at zero again and no
        // trigger is left over from the case before.
        batch = DeckBatch{};
        batch.Load(Deck());
        // The second deck lies the other way up, so a pass that wrongly kept its partial results
        // could show up as a changed head or composite.
        batch.Load(Deck(true));
        ReadQARun run(environment, batch, batch, views);
        ASSERT_TRUE([&] {
            op.ExpectMessage("The top read head passed.");
            return run.Pass();
        }());
        // A copy is needed here: Composite() gives access to the run's own record, which the next
        // pass could overwrite, and the comparison would then hold for any outcome.
        const SheetRecord before = run.Composite();
        batch.ready = c.ready;
        batch.stopBefore = c.stopBefore;
        batch.failAt = c.failAt;
        // No message is scripted for this pass, in keeping with the rule that an abandoned scan
        // shows nothing.
        EXPECT_FALSE(run.Pass());
        op.Verify();
        EXPECT_EQ(0, std::memcmp(&before, &run.Composite(), sizeof before));
        EXPECT_EQ(ReadHead::Top, run.Head());
    }
}

// Uses the real Qt views, with dialogs driven by the script. The second fault sits in cell 40, the
// last one of this 40-cell deck, and so covers the upper edge of the cell range.
TEST(ReadQADialogs, ErrorsDialogListsTheErrorsAndShowsTheComposite) {
    ReadQAEnvironment environment{{40, 40}, true};
    DeckBatch batch;
    CalibrationDeckOptions o;
    o.faceDown = true;
    o.cells = 40;
    o.overrides = {{-1, 1, 9, 5, 4}, {-1, 1, 3, 40, 0}};
    batch.Load(BuildCalibrationDeck(o));
    ProcedureContext context;
    QtReadQAViews views(context);
    ReadQARun run(environment, batch, batch, views);
    ScriptedOperator op;
    op.ExpectMessage().TextContains("failed with 2 errors").Answer(Button::Yes);
    // The clicks inside this action open the next two dialogs while this one is still up. Their
    // expectations follow in click order: first the sheet image, then the plot.
    op.ExpectDialog("READQAERRORS").Do([](QDialog& d) {
        EXPECT_EQ("Read QA Errors - Bottom Read Head", d.windowTitle());
        auto* list = d.findChild<QListWidget*>("2900");
        ASSERT_NE(nullptr, list);
        ASSERT_EQ(2, list->count());
        EXPECT_EQ("9\t5\t4\tD-F", list->item(0)->text());
        // TM 3 comes after TM 9, so the list is not sorted by TM number.
        EXPECT_EQ("3\t40\t0\t4-6", list->item(1)->text());
        auto* image = d.findChild<QPushButton*>("1");
        EXPECT_TRUE(image->isDefault());
        image->click();
        d.findChild<QPushButton*>("2901")->click();
        d.findChild<QPushButton*>("2")->click();
    });
    op.ExpectDialog("DISPLAYSHEETIMAGE").Do([](QDialog& d) {
        EXPECT_EQ("Display Sheet Image - Composite Calibration Sheet", d.windowTitle());
        d.reject();
    });
    op.ExpectDialog("READQAPLOT").Do([](QDialog& d) {
        EXPECT_EQ("Read QA Plot - Bottom Read Head", d.windowTitle());
        d.reject();
    });
    // True again although the head failed, because the scan itself was completed.
    EXPECT_TRUE(run.Pass());
    op.Verify();
}

// The strip plot, rendered offscreen: the band of each row is shaded where the row's levels
// are allowed, in-range dots sit inside it and a planted fault outside.
TEST(ReadQAPlot, DotsSitInOrOutOfTheShadedBand) {
    CalibrationDeckOptions o;
    o.overrides = {{-1, 0, 24, 10, 12}};  // QA row 24 allows 5 to 7
    const auto deck = BuildCalibrationDeck(o);
    SheetRecord composite;
    ReadQAEngine::BuildComposite({&deck[0].record, &deck[1].record, &deck[2].record, &deck[3].record}, composite);
    QAStripPlot plot(nullptr, composite, ReadHead::Top, 47);
    // The size has to be set before grabbing: the positions from Band(), Strip() and Dot() are
    // compared with pixels of this picture, so both must belong to the same layout.
    plot.resize(700, 600);
    const QImage image = plot.grab().toImage();
    ASSERT_FALSE(image.isNull());
    for (int row = 0; row < 8; ++row) {
        SCOPED_TRACE(row);
        const QRectF band = plot.Band(row);
        EXPECT_TRUE(plot.Strip(row).contains(band.center()));
        for (int cell = 0; cell < 47; ++cell) {
            const QPointF dot = plot.Dot(row, cell);
            // TM 24 is the strip with index 5, and cell 10 has index 9, since the plot counts from
            // zero while the override counts cells from one.
            const bool faulty = row == 5 && cell == 9;
            EXPECT_EQ(!faulty, band.contains(dot)) << cell;
            // The dot is drawn: dark inside the band, red outside it.
            const QColor colour = image.pixelColor(dot.toPoint());
            if (faulty)
                EXPECT_GT(colour.red(), 150) << cell;
            else
                EXPECT_LT(colour.lightness(), 120) << cell;
        }
        // Between two dots the band is shaded (greenish), outside it the background stays plain.
        const QPoint shaded(static_cast<int>(plot.Dot(row, 0).x() + plot.Strip(row).width() / 94),
                            static_cast<int>(band.top() + 1));
        // The sampled point lies half a cell to the right of the first dot: 47 cells share the
        // strip's width, so width / 94 is half of one cell's share. One pixel below the band's top
        // keeps it inside the shading.
        const QColor inBand = image.pixelColor(shaded);
        EXPECT_GT(inBand.green(), inBand.red()) << "band";
    }
    EXPECT_EQ(12, plot.Level(5, 9));
}

}  // namespace

namespace {

// The strips from a fixed composite: each names its TM and allowed levels, numbers the cells,
// writes the levels in hexadecimal, names the head, and writes nothing on a dot.
TEST(ReadQAPlot, EveryStripNamesItsRowHeadAndCells) {
    CalibrationDeckOptions o;
    o.overrides = {{-1, 0, 24, 10, 12}};
    const auto deck = BuildCalibrationDeck(o);
    SheetRecord composite;
    ReadQAEngine::BuildComposite({&deck[0].record, &deck[1].record, &deck[2].record, &deck[3].record}, composite);
    // Repeats the checks with text half as large again, where labels are more likely to collide.
    // The font is set before the size hints are taken, so that these can allow for it.
    for (const double scale : {1.0, 1.5}) {
        QAPlotDialog window(nullptr, composite, ReadHead::Top, 47);
        QFont font = window.font();
        font.setPointSizeF(font.pointSizeF() * scale);
        window.setFont(font);
        window.resize(window.sizeHint());
        window.Plot()->resize(window.Plot()->sizeHint());
        // Each scale has its own picture name, so the second round does not replace the first
        // one's picture.
        KeepChartPicture(window.Plot()->Picture(), scale > 1 ? "readqa-plot-large" : "readqa-plot");
        const auto& drawn = window.Plot()->Drawn();
        // An assertion that ends the test, because the loop uses the same index for `drawn` and
        // QARows.
        ASSERT_EQ(drawn.size(), QARows.size());
        for (size_t row = 0; row < drawn.size(); ++row) {
            const ChartRecord& r = drawn[row];
            SCOPED_TRACE(r.title.toStdString());
            EXPECT_TRUE(r.title.startsWith(QString("TM %1: levels ").arg(QARows[row].deckTM)));
            EXPECT_EQ(r.LegendNames(), (std::vector<QString>{"Top read head", "Allowed", "Outside"}));
            EXPECT_EQ(r.x.caption, "Cell");
            EXPECT_EQ(r.y.caption, "Level");
            EXPECT_EQ(r.TickTexts(false).front(), "1");
            EXPECT_GE(r.TickTexts(false).size(), 5u) << "numbered cells";
            // Levels run up to 15, written as F.
            EXPECT_EQ(r.TickTexts(true).back(), "F");
            EXPECT_EQ(r.bars.size(), 47u) << "a dot per cell";
            // The front() in the message is evaluated only when the check fails, which is when the
            // list has an element. The same holds for the check below.
            EXPECT_TRUE(r.TextsOnMarks().empty()) << r.TextsOnMarks().front().toStdString();
            const auto inTheWay = r.TextsInEachOthersWay(QRectF(window.Plot()->rect()));
            EXPECT_TRUE(inTheWay.empty()) << inTheWay.front().toStdString();
        }
        EXPECT_EQ(drawn[5].title, "TM 24: levels 5 to 7 allowed");
    }
}

}  // namespace
