// Line read head alignment's dialog and flow with the operator scripted and the sheets served
// by a fake connection; the plot rendered offscreen.
#include <gtest/gtest.h>

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "vetra/alignment/AlignmentDialogs.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/alignment/AlignmentPlot.h"
#include "simulator/decks/AlignmentSheets.h"
#include "testsupport/DeckBatch.h"
#include "winkit/ui/testing/ChartPictures.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// Has to match the program's message to the letter, since the scripted operator is given it as the
// expected text.
const char* const Placement = "Place 8 \"Line Read Alignment Diagnostic\" sheets face up in the input hopper.";

// Controls carry their numeric ids as object names, so the list is looked up as "3400". The
// leading tabs stay in the text, and the tests compare them as part of each line.
QStringList Lines(QDialog& d) {
    QStringList lines;
    auto* list = d.findChild<QListWidget*>("3400");
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
}

// The id must name a button that exists in the dialog, because the lookup result is used at once.
// In these tests 3401 starts a scan, 3402 opens the sheet image and 3403 toggles the details.
bool Enabled(QDialog& d, const char* id) { return d.findChild<QPushButton*>(id)->isEnabled(); }

// The same batch object is passed to the run both as scanner and as scanning window, so one place
// decides what is read, when a stop is pressed and which read fails. GoogleTest builds a new
// fixture for each test, so nothing queued in one test reaches the next.
class AlignmentRunTest : public ::testing::Test {
protected:
    QtAlignmentViews views{nullptr};
    // Queues the eight sheets of one scan behind those already loaded. Two calls therefore serve
    // two scans in order, with the sheets of the second at positions 8 to 15.
    void Sheets(double odd, double even) {
        AlignmentSheetOptions o;
        o.cells = {47, 0};
        o.reading[0].odd = odd;
        o.reading[0].even = even;
        batch.Load(BuildAlignmentSheets(o));
    }
    void ExpectPlacement(Button answer) {
        op.ExpectMessage(Placement)
            .Caption("Line Read Head Alignment")
            .Icon(MessageIcon::Information)
            .Buttons(MessageButtons::OkCancel)
            .Answer(answer);
    }
    // Runs the dialog; the first scan answers the placement question with `first`, and fn gets
    // the dialog once that scan is over.
    void RunDialogWith(AlignmentRun& run, Button first, std::function<void(AlignmentResultsDialog&)> fn) {
        // The dialog is scripted before the placement question because that is the order in which
        // they appear: the dialog opens first, then starts its scan by itself, which asks for the
        // sheets.
        op.ExpectDialog("LINEREADHEADALIGNMENTRESULTS").Do([fn](QDialog& d) {
            // The cast holds because the dialog expected under this name is the
            // AlignmentResultsDialog created below.
            auto& dialog = static_cast<AlignmentResultsDialog&>(d);
            // qWaitFor keeps processing events while it waits, which lets the self-started scan go
            // on; a plain blocking wait would hold it up.
            ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.FirstScanDone(); }, 5000));
            fn(dialog);
            // Closing the dialog here is what lets RunDialog below return.
            d.reject();
        });
        ExpectPlacement(first);
        ProcedureContext context;
        AlignmentResultsDialog dialog(context, run);
        RunDialog(dialog);
        op.Verify();
    }

    // One head of 47 cells, no back, model group 0. A test that loads sheets of another width must
    // change the cells before it creates its run.
    AlignmentEnvironment environment{{47, 0}, false, 0};
    DeckBatch batch;
    ScriptedOperator op;
};

// A cancelled placement question must end the scan before anything is read, hence the zero reads.
// What remains usable is the scan button, which is also the default, so Enter starts another try.
TEST_F(AlignmentRunTest, CancellingTheFirstScanLeavesAnEmptyList) {
    AlignmentRun run(environment, batch, batch, views);
    RunDialogWith(run, Button::Cancel, [](AlignmentResultsDialog& d) {
        EXPECT_TRUE(Lines(d).isEmpty());
        EXPECT_FALSE(Enabled(d, "3402"));
        EXPECT_FALSE(Enabled(d, "3403"));
        EXPECT_FALSE(Enabled(d, "3404"));
        EXPECT_TRUE(Enabled(d, "3401"));
        EXPECT_TRUE(d.findChild<QPushButton*>("3401")->isDefault());
    });
    EXPECT_EQ(0, batch.reads);
}

// The odd and even averages 11 and 7 differ by +4, above the 3.5 limit, which gives the TOWARD
// line. The brief list has 17 lines for one head and the detailed one 72.
TEST_F(AlignmentRunTest, FirstScanStartsByItselfAndDetailsToggle) {
    Sheets(11.0, 7.0);
    AlignmentRun run(environment, batch, batch, views);
    RunDialogWith(run, Button::Ok, [&](AlignmentResultsDialog& d) {
        const QStringList brief = Lines(d);
        ASSERT_EQ(17, brief.size());
        EXPECT_EQ("Top read head (47 cells)", brief[0]);
        EXPECT_EQ("\t\tTM 03 = Move head TOWARD rail", brief[2]);
        EXPECT_TRUE(Enabled(d, "3402"));
        auto* details = d.findChild<QPushButton*>("3403");
        EXPECT_EQ("&Details >>", details->text());
        details->click();
        EXPECT_EQ("<< &Details", details->text());
        EXPECT_EQ(72, Lines(d).size());
        EXPECT_EQ("\t\t\tOdd cells average = 11.00", Lines(d)[3]);
        // A double click in the list toggles back.
        auto* list = d.findChild<QListWidget*>("3400");
        // Emits the list's signal directly instead of simulating the mouse, so the check does not
        // depend on where the item is drawn.
        emit list->itemDoubleClicked(list->item(0));
        EXPECT_EQ("&Details >>", details->text());
        EXPECT_EQ(brief, Lines(d));
    });
    EXPECT_EQ(8, batch.reads);
    // The extra parentheses keep the commas of the template arguments and braces from splitting
    // the macro's arguments.
    EXPECT_EQ((std::vector<std::pair<int, int>>(8, {20, -1})), batch.expected);
    EXPECT_EQ((std::vector<int>{-1, -1}), batch.flushes);  // the batch's flush and the scan's own
}

// Each case lets a first scan succeed and spoils the second. The second set of sheets averages 7
// and 7, so if any of it were taken over, the list would change from TOWARD to OK and the
// comparison would fail.
TEST_F(AlignmentRunTest, AFailedOrStoppedScanKeepsTheEarlierResults) {
    const struct {
        const char* name;
        Button placement;
        bool ready;
        int stopBefore, failAt;
    } cases[] = {{"placement cancelled", Button::Cancel, true, -1, -1},
                 {"ready check cancelled", Button::Ok, false, -1, -1},
                 {"Stop before the fourth sheet", Button::Ok, true, 11, -1},
                 {"a read fails", Button::Ok, true, -1, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The batch counts reads across both scans, so it has to start from zero for each case;
        // otherwise the stop and failure positions would be reached too early.
        batch = DeckBatch{};
        Sheets(11.0, 7.0);
        Sheets(7.0, 7.0);
        AlignmentRun run(environment, batch, batch, views);
        RunDialogWith(run, Button::Ok, [&](AlignmentResultsDialog& d) {
            const QStringList first = Lines(d);
            ASSERT_EQ(17, first.size());
            // The faults are set only now, after the first scan is over. Positions count from 0
            // through both scans, so stopBefore 11 is the fourth sheet of the second scan: 8, 9,
            // 10, 11.
            batch.ready = c.ready;
            batch.stopBefore = c.stopBefore;
            batch.failAt = c.failAt;
            // Must come before the click, because the click runs the whole scan, question
            // included, before it returns. That is also why the list can be compared right
            // afterwards.
            ExpectPlacement(c.placement);
            d.findChild<QPushButton*>("3401")->click();
            EXPECT_EQ(first, Lines(d));
            EXPECT_TRUE(Enabled(d, "3402"));
        });
        // The history and the engine must agree with the list: one completed scan, and still 11
        // for TM 3, cell 1, not the 7 of the spoiled scan.
        EXPECT_EQ(1u, run.History().size());
        EXPECT_FLOAT_EQ(11.0f, run.Engine().At(0, 3, 1));
    }
}

TEST_F(AlignmentRunTest, ImageShowsTheRoundedComposite) {
    Sheets(7.5, 7.375);
    AlignmentRun run(environment, batch, batch, views);
    RunDialogWith(run, Button::Ok, [&](AlignmentResultsDialog& d) {
        // Scripted before the click, since the image dialog opens inside it and has to be closed
        // for the click to return.
        op.ExpectDialog("DISPLAYSHEETIMAGE").Do([](QDialog& image) {
            EXPECT_EQ("Display Sheet Image - Composite Alignment Sheet", image.windowTitle());
            image.reject();
        });
        d.findChild<QPushButton*>("3402")->click();
    });
    // The rounded values are read from the run, which outlives the dialog: 7.5 becomes 8 and 7.375
    // becomes 7.
    const SheetRecord image = run.Engine().ImageRecord();
    EXPECT_EQ(8, image.Side(0).rows[2][0]);
    EXPECT_EQ(7, image.Side(0).rows[2][1]);
}

// The plot: the distance rows' sawtooth, the fitted skew slope, and the scans' mean
// differences moving into the OK band as the head is adjusted.
TEST_F(AlignmentRunTest, PlotShowsTheHeadMovingTowardTheCentre) {
    // Both differences start outside their OK bands: 11 - 6 = +5 for distance, above 3.5, and 9 -
    // 5 = +4 for skew, above 1.5.
    AlignmentSheetOptions off;
    off.cells = {40, 0};
    off.reading[0].odd = 11.0;
    off.reading[0].even = 6.0;
    off.reading[0].topInboard = 9.0;
    off.reading[0].topOutboard = 5.0;
    batch.Load(BuildAlignmentSheets(off));
    AlignmentSheetOptions centred;
    centred.cells = {40, 0};
    batch.Load(BuildAlignmentSheets(centred));
    environment.cells = {40, 0};
    AlignmentRun run(environment, batch, batch, views);
    // There is no dialog in this test; Scan is called directly, so both placement questions are
    // scripted up front, one per scan.
    ExpectPlacement(Button::Ok);
    ExpectPlacement(Button::Ok);
    ASSERT_TRUE(run.Scan());
    // After the first scan: the sawtooth and the slope.
    {
        AlignmentPlot plot(nullptr, run, 0);
        plot.resize(720, 480);
        const QImage image = plot.grab().toImage();
        // Widget y grows downward, so the darker odd cells have the smaller y.
        EXPECT_LT(plot.CellPoint(0, 3, 1).y(), plot.CellPoint(0, 3, 2).y());  // odd cells darker, higher
        // Cells 1 and 3 are both odd and share a level; the tiny allowance absorbs rounding in the
        // point calculation.
        EXPECT_GT(plot.CellPoint(0, 3, 3).y(), plot.CellPoint(0, 3, 1).y() - 1e-9);
        // The outboard end reads lighter, 5 against 9, so the fitted level falls as the cell
        // number rises.
        EXPECT_LT(FitSkewRow(run.Engine(), 0, 1).slope, 0);
        EXPECT_FALSE(plot.OkBand(false).contains(plot.HistoryPoint(0, false)));
        EXPECT_FALSE(plot.OkBand(true).contains(plot.HistoryPoint(0, true)));
        // Reads the drawn pixel to show that the point is really painted in red where HistoryPoint
        // says it is, not merely computed.
        const QColor point = image.pixelColor(plot.HistoryPoint(0, false).toPoint());
        EXPECT_GT(point.red(), 150);
        EXPECT_LT(point.green(), 100);
    }
    ASSERT_TRUE(run.Scan());
    // A new plot is made after the second scan, so the picture and the positions come from a
    // history of two.
    AlignmentPlot plot(nullptr, run, 0);
    plot.resize(720, 480);
    const QImage image = plot.grab().toImage();
    ASSERT_EQ(2u, run.History().size());
    for (bool skew : {false, true}) {
        EXPECT_TRUE(plot.OkBand(skew).contains(plot.HistoryPoint(1, skew))) << skew;
        EXPECT_LT(std::abs(plot.HistoryPoint(1, skew).y() - plot.OkBand(skew).center().y()),
                  std::abs(plot.HistoryPoint(0, skew).y() - plot.OkBand(skew).center().y()));
        // The band is shaded away from the points.
        const QPointF inside(plot.OkBand(skew).left() + 2, plot.OkBand(skew).center().y() + 3);
        const QColor band = image.pixelColor(inside.toPoint());
        EXPECT_GT(band.green(), band.red()) << skew;
    }
    EXPECT_NEAR(0.0, FitSkewRow(run.Engine(), 0, 1).slope, 1e-9);
    // What the charts say, at the normal font and half as large again.
    for (const double scale : {1.0, 1.5}) {
        // A new dialog for each pass, so the factor applies to the normal font and does not build
        // on the previous pass.
        AlignmentPlotDialog window(nullptr, run);
        QFont font = window.font();
        font.setPointSizeF(font.pointSizeF() * scale);
        window.setFont(font);
        ASSERT_EQ(window.Views().size(), 1u) << "one head read";
        ChartView& view = *window.View();
        // The size hint is taken after the font is set, so the view gets the room that the larger
        // text asks for.
        view.resize(view.sizeHint());
        KeepChartPicture(view.Picture(), scale > 1 ? "alignment-plot-large" : "alignment-plot");
        const auto& drawn = view.Drawn();
        ASSERT_EQ(drawn.size(), 4u);
        EXPECT_EQ(drawn[0].title, "Top read head: distance rows");
        EXPECT_EQ(drawn[0].LegendNames(), (std::vector<QString>{"TM 3", "TM 8", "TM 13", "TM 18"}));
        EXPECT_EQ(drawn[1].LegendNames(),
                  (std::vector<QString>{"TM 1", "TM 6", "TM 14", "TM 19", "TM 2", "TM 7", "TM 15", "TM 20"}));
        for (const ChartRecord& r : drawn) {
            SCOPED_TRACE(r.title.toStdString());
            const auto inTheWay = r.TextsInEachOthersWay(QRectF(view.rect()));
            // GoogleTest evaluates the streamed message only when the expectation fails, so
            // front() is reached only if there is a text to name.
            EXPECT_TRUE(inTheWay.empty()) << inTheWay.front().toStdString();
        }
        for (int panel : {0, 1}) {
            EXPECT_EQ(drawn[panel].x.caption, "Cell");
            EXPECT_EQ(drawn[panel].TickTexts(false).front(), "1");
            EXPECT_EQ(drawn[panel].TickTexts(false).back(), "40") << "numbered cells up to the last";
            EXPECT_EQ(drawn[panel].TickTexts(true).back(), "F");
        }
        // Panel 2 is the distance history and panel 3 the skew history. Their scale from -8 to 8
        // holds the first scan's +5 and +4 as well as the centred second scan.
        for (int panel : {2, 3}) {
            const ChartRecord& r = drawn[panel];
            EXPECT_EQ(r.y.caption, "Mean difference (levels)");
            EXPECT_EQ(r.TickTexts(false), (std::vector<QString>{"1", "2"})) << "the two scans";
            EXPECT_EQ(r.y.low, -8);
            EXPECT_EQ(r.y.high, 8);
            ASSERT_EQ(r.latest.size(), 1u);
            const AlignmentScanSummary& last = run.History().back();
            // The label must be the latest scan's value with one decimal, so it is compared with
            // the end of the history.
            EXPECT_EQ(r.latest[0].text,
                      QString::number(panel == 2 ? last.distance[0] : last.skew[0], 'f', 1) + " levels");
            EXPECT_EQ(r.LegendNames().back(), "Each scan");
            EXPECT_TRUE(r.TextsOnMarks().empty()) << r.TextsOnMarks().front().toStdString();
        }
    }
    op.Verify();
}

}  // namespace
