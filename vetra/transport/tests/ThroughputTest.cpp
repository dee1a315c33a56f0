// The throughput test's dialog and worker against the simulated scanner behind the real driver.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QThread>

#include "vetra/core/Scanner.h"
#include "vetra/core/ScanningDialogs.h"
#include "vetra/transport/ThroughputTestDialog.h"
#include "vetra/transport/tests/TransportRig.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// The application object lives on the GUI thread, so its thread is the one to compare with.
bool OnGuiThread() { return QThread::currentThread() == QApplication::instance()->thread(); }

// Counts the dialog's signals from construction on. The totals run on over several runs of one
// dialog: three sheets and then two give sheets 5 and finished 2. The connected functions hold
// this object's address, so it must stay where it was built.
struct Counted {
    explicit Counted(ThroughputTestDialog& d) {
        QObject::connect(&d, &ThroughputTestDialog::SheetCounted, [this] { ++sheets; });
        QObject::connect(&d, &ThroughputTestDialog::Finished, [this] { ++finished; });
    }
    int sheets = 0;
    int finished = 0;
};

// Retry carries the run past a jam, then Escape stops it. The error is raised by a read on the
// worker but has to be shown on the GUI thread, so the test waits by processing events; a blocking
// wait would leave the error unshown.
TEST(ThroughputRun, JamInTheMiddleShowsScanningErrorOnTheGuiThreadThenStop) {
    ScriptedOperator op;
    TransportRig rig;
    // 400 sheets at 5 ms each take at least two seconds, so the run is ended by the stop and not
    // by an empty hopper.
    auto deck = MakeDemoDeck(400, 2, 2);
    // Index 4 is the fifth sheet; reaching twelve counted sheets therefore proves that the run got
    // past it.
    deck[4].fault = SheetFault::Jam;
    rig.sim->Deck().Set(deck);
    rig.sim->SetFeedInterval(5);
    int errors = 0;
    bool errorOnGui = false;
    rig.context.scanningError = [&](QWidget* owner, OMRScanner*, const SheetRecord&) {
        ++errors;
        errorOnGui = OnGuiThread();
        EXPECT_NE(owner, nullptr);
        return ScanningErrorRetry;
    };

    Scanner scanner(rig.context);
    ASSERT_TRUE(scanner.Open(nullptr));
    {
        // The block takes the dialog, and its worker with it, away before the scanner is closed
        // below.
        ThroughputTestDialog dialog(nullptr, scanner);
        Counted counted(dialog);
        dialog.show();
        EXPECT_EQ(dialog.RunButton()->text(), "&Run");
        QTest::mouseClick(dialog.RunButton(), Qt::LeftButton);
        ASSERT_TRUE(ProcessEventsUntil([&] { return counted.sheets >= 12; })) << counted.sheets;
        EXPECT_EQ(dialog.State(), ThroughputState::Running);
        EXPECT_EQ(dialog.RunButton()->text(), "&Stop");
        EXPECT_FALSE(dialog.CloseButton()->isEnabled());
        EXPECT_EQ(errors, 1);
        EXPECT_TRUE(errorOnGui) << "the Scanning Error dialog ran on the worker thread";

        // Escape during a run is Stop: the dialog stays.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(dialog.isVisible());
        // Stopping is only a request: the button keeps this text until the worker has returned,
        // and sheets may still be counted up to Finished. That is why the fields are compared
        // after it.
        EXPECT_EQ(dialog.RunButton()->text(), "Stopping...");
        ASSERT_TRUE(ProcessEventsUntil([&] { return counted.finished == 1; }));
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.State(), ThroughputState::Idle);
        EXPECT_EQ(dialog.RunButton()->text(), "&Run");
        EXPECT_TRUE(dialog.CloseButton()->isEnabled());

        // The count field shows the sheets before the last; the rate is a whole number.
        EXPECT_EQ(dialog.Field(4701), QString::number(counted.sheets - 1) + " ");
        bool isNumber = false;
        EXPECT_GT(dialog.Field(4702).trimmed().toULongLong(&isNumber), 0u);
        EXPECT_TRUE(isNumber) << dialog.Field(4702).toStdString();
        EXPECT_TRUE(dialog.Field(4700).endsWith(' '));
        EXPECT_EQ(dialog.Field(4700).size(), 11) << dialog.Field(4700).toStdString();

        // The close box when idle closes it.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
    }
    scanner.Close();
    // One sheet read per sheet notice, plus the jammed one.
    const SimulatorLog log = rig.sim->Log();
    int fed = 0;
    for (const auto& e : log.events) fed += e.kind == SimulatorEvent::Kind::Fed;
    // At least twelve sheets counted plus the jammed one, which was fed but not counted. It is a
    // lower bound because more sheets can pass before the stop takes effect.
    EXPECT_GE(fed, 12 + 1);
}

// While the dialog lasts the connection's messages belong to it; when it goes they belong to
// the window they belonged to before.
TEST(ThroughputRun, TheReadsWindowsBelongToTheDialogWhileItLasts) {
    TransportRig rig;
    Scanner scanner(rig.context);
    ASSERT_TRUE(scanner.Open(nullptr));
    QWidget before;
    scanner.SetMessageOwner(&before);
    {
        // Creating the dialog is enough to take the messages over, without showing it or starting
        // a run; its destructor hands them back at the end of the block.
        ThroughputTestDialog dialog(nullptr, scanner);
        EXPECT_EQ(scanner.MessageOwner(), &dialog);
    }
    EXPECT_EQ(scanner.MessageOwner(), &before);
}

// Three good sheets, then the empty hopper raises an error. Abort makes the read fail, and that
// ends the worker's loop without a stop.
TEST(ThroughputRun, FailedReadEndsTheRunAndTheDialogReturnsToIdle) {
    ScriptedOperator op;
    TransportRig rig;
    rig.sim->Deck().Set(MakeDemoDeck(3, 2, 2));
    bool errorOnGui = false;
    rig.context.scanningError = [&](QWidget*, OMRScanner*, const SheetRecord&) {
        errorOnGui = OnGuiThread();
        return ScanningErrorAbort;  // the empty hopper: Abort
    };
    Scanner scanner(rig.context);
    ASSERT_TRUE(scanner.Open(nullptr));
    ThroughputTestDialog dialog(nullptr, scanner);
    Counted counted(dialog);
    dialog.show();
    QTest::mouseClick(dialog.RunButton(), Qt::LeftButton);
    ASSERT_TRUE(ProcessEventsUntil([&] { return counted.finished == 1; }));
    EXPECT_EQ(counted.sheets, 3);
    EXPECT_TRUE(errorOnGui);
    EXPECT_EQ(dialog.Field(4701), "2 ");
    EXPECT_EQ(dialog.State(), ThroughputState::Idle);
    // A second run starts again from the beginning.
    rig.sim->Deck().Set(MakeDemoDeck(2, 2, 2));
    QTest::mouseClick(dialog.RunButton(), Qt::LeftButton);
    ASSERT_TRUE(ProcessEventsUntil([&] { return counted.finished == 2; }));
    // Counted adds the two runs, 3 + 2, while the dialog's own field starts afresh and shows one
    // less than the second run's two sheets.
    EXPECT_EQ(counted.sheets, 5);
    EXPECT_EQ(dialog.Field(4701), "1 ");
}

// Here the failure comes as a message box and not through the scanning error window, and it too
// must cross from the worker to the GUI thread.
TEST(ThroughputRun, MessageBoxOfAFailedReadRunsOnTheGuiThread) {
    ScriptedOperator op;
    bool messageOnGui = false;
    op.ExpectMessage()
        .TextContains("ReadSheet Scanner")
        .OnShow([&](const Interaction&) { messageOnGui = OnGuiThread(); })
        .Answer(Button::Ok);
    TransportRig rig;
    rig.sim->Deck().Set(MakeDemoDeck(2, 2, 2));
    rig.sim->SetFeedInterval(5);
    Scanner scanner(rig.context);
    ASSERT_TRUE(scanner.Open(nullptr));
    ThroughputTestDialog dialog(nullptr, scanner);
    Counted counted(dialog);
    dialog.show();
    QTest::mouseClick(dialog.RunButton(), Qt::LeftButton);
    ASSERT_TRUE(ProcessEventsUntil([&] { return counted.sheets >= 2; }));
    rig.sim->SetStandingFault(SheetFault::Silence);  // the scanner stops answering
    // The wait may last up to a minute, because the read has to give up on the silent scanner
    // before the message can appear.
    ASSERT_TRUE(ProcessEventsUntil([&] { return counted.finished == 1; }, 60000));
    EXPECT_TRUE(op.Done());
    EXPECT_TRUE(messageOnGui) << "the message box ran on the worker thread";
    // Lifted while the connection is still open, so that closing it at the end of the test does
    // not meet a silent scanner.
    rig.sim->SetStandingFault(SheetFault::None);
}

// No third sheet ever comes, so the run can only finish if Stop itself breaks the wait. A stopped
// wait must also close its window and raise no error.
TEST(ThroughputRun, StopEndsAManualFeedWait) {
    ScriptedOperator op;
    TransportRig rig(ModelCorvanLucen2);  // fed by hand
    rig.configuration.CurrentModelSettings().feedMode = 1;
    rig.sim->Deck().Set(MakeDemoDeck(2, 2, 2));
    int errors = 0;
    rig.context.scanningError = [&](QWidget*, OMRScanner*, const SheetRecord&) {
        ++errors;
        return ScanningErrorAbort;
    };
    Scanner scanner(rig.context);
    ASSERT_TRUE(scanner.Open(nullptr));
    ThroughputTestDialog dialog(nullptr, scanner);
    Counted counted(dialog);
    dialog.show();
    QTest::mouseClick(dialog.RunButton(), Qt::LeftButton);
    // Two sheets, then the scanner waits for a third to be put in by hand.
    ASSERT_TRUE(ProcessEventsUntil([&] { return counted.sheets == 2 && WaitingForSheet::Dialog() != nullptr; }));
    // The read that waits runs on the worker, but the window it brings up has to live on the GUI
    // thread.
    EXPECT_EQ(WaitingForSheet::Dialog()->thread(), QApplication::instance()->thread());
    QTest::mouseClick(dialog.RunButton(), Qt::LeftButton);  // "&Stop"
    ASSERT_TRUE(ProcessEventsUntil([&] { return counted.finished == 1; }));
    EXPECT_EQ(errors, 0) << "a stopped wait is no scanning error";
    EXPECT_EQ(WaitingForSheet::Dialog(), nullptr);
    EXPECT_EQ(dialog.State(), ThroughputState::Idle);
}

// Rows of the chart's plot holding its line colour in the given share of the plot's width
// [from, to): the topmost, or -1.
int TopOfLine(const QImage& image, const QRectF& plot, double from, double to) {
    // Turns the shares into pixel columns: in a plot 300 wide, 0.8 to 1.0 covers the columns from
    // 240 up to 300 right of its left edge.
    const int left = static_cast<int>(plot.left() + from * plot.width());
    const int right = static_cast<int>(plot.left() + to * plot.width());
    // Rows are searched from the top, so the first hit is the highest point. The search starts 4
    // rows above the plot, but never above the image, so that a line running out over the top is
    // found too.
    for (int y = std::max(0, static_cast<int>(plot.top()) - 4); y < image.height(); ++y)
        for (int x = left; x < right; ++x)
            if (image.pixelColor(x, y) == QColor(30, 90, 200)) return y;
    return -1;
}

// An event filter that counts paint events. Returning false passes each one on, so the watched
// widget still paints.
struct PaintCounter : QObject {
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint;
        return false;
    }
    int count = 0;
};

// The chart reads the caller's vector itself: rates changed after its construction show in the
// next picture, with nothing handed over again.
TEST(ThroughputChart, DrawsTheRatesOldestLeftOnAScaleThatHoldsThem) {
    std::vector<double> rates;
    ThroughputRateChart chart(nullptr, rates);
    chart.resize(400, 200);
    // Evaluated at each use, so that measurements go with the picture taken last.
    const auto plot = [&] { return chart.Drawn().at(0).plot; };
    QImage image = chart.Picture();
    EXPECT_EQ(-1, TopOfLine(image, plot(), 0, 1)) << "no line before the second sheet";
    // Rising from 1000 to 9000 an hour: the newest point is the highest, and inside the picture.
    for (int i = 1; i <= 9; ++i) rates.push_back(1000.0 * i);
    image = chart.Picture();
    const int oldest = TopOfLine(image, plot(), 0, 0.2), newest = TopOfLine(image, plot(), 0.8, 1.0);
    ASSERT_NE(-1, oldest);
    ASSERT_NE(-1, newest);
    // Rows count downwards, so higher means a smaller value. The left fifth's topmost row is where
    // the line leaves it, about 2600 if nine points span the width; 9000 is then 0.64 of the scale
    // above it, which clears the 0.5 asked for.
    EXPECT_LT(newest, oldest - plot().height() * 0.5) << "9000 sits far above 1000 on a 0..10000 scale";
    EXPECT_GT(newest, plot().top() + 5) << "the scale's top lies above the highest rate";
    EXPECT_EQ(chart.Drawn()[0].y.high, 10000);
    // Rates beyond the scale of the first picture still fit: the scale grows with them.
    rates.assign(5, 3.6e6);
    image = chart.Picture();
    const int flat = TopOfLine(image, plot(), 0, 1);
    EXPECT_GT(flat, plot().top() + 5);
    // Above the centre on a scale from zero means that its top is less than twice the 3.6 million;
    // the check before it keeps the line clear of the top.
    EXPECT_LT(flat, plot().center().y());
}

// The chart's window is opened in mid-run. The click on its button returns only when the window is
// closed, while the worker goes on reading and the sheets are counted inside the callback.
TEST(ThroughputChart, OpensDuringARunAndFollowsIt) {
    ScriptedOperator op;
    TransportRig rig;
    rig.sim->Deck().Set(MakeDemoDeck(400, 2, 2));
    rig.sim->SetFeedInterval(20);  // at most 180000 sheets an hour
    Scanner scanner(rig.context);
    ASSERT_TRUE(scanner.Open(nullptr));
    ThroughputTestDialog dialog(nullptr, scanner);
    Counted counted(dialog);
    dialog.show();
    auto* chartButton = dialog.findChild<QPushButton*>("chart");
    ASSERT_NE(nullptr, chartButton);
    EXPECT_EQ("Rate C&hart...", chartButton->text());
    QTest::mouseClick(dialog.RunButton(), Qt::LeftButton);
    ASSERT_TRUE(ProcessEventsUntil([&] { return counted.sheets >= 5; }));
    op.ExpectDialog("THROUGHPUTCHART").Do([&](QDialog& window) {
        EXPECT_EQ("Sheets Per Hour Chart", window.windowTitle());
        auto* chart = window.findChild<ThroughputRateChart*>();
        ASSERT_NE(nullptr, chart);
        // Grabbing paints the widget too. This one comes before the filter is installed and the
        // second after the count is checked, so neither adds to the paints counted.
        const QImage before = chart->grab().toImage();
        PaintCounter paints;
        chart->installEventFilter(&paints);
        const int seen = counted.sheets;
        ASSERT_TRUE(ProcessEventsUntil([&] { return counted.sheets >= seen + 10; })) << "the run went on";
        QApplication::processEvents();
        // Qt merges repaint requests that come close together, so ten sheets need not give ten
        // paints.
        EXPECT_GE(paints.count, 2) << "the open chart is repainted as sheets come";
        EXPECT_NE(before, chart->grab().toImage()) << "the chart follows the run";
        ASSERT_FALSE(dialog.RecentRates().empty());
        EXPECT_GT(dialog.RecentRates().back(), 0.0);
        // 3600000 ms an hour at 20 ms a sheet make 180000; the 5 percent on top, up to 189000,
        // allows for uneven timing.
        EXPECT_LE(dialog.RecentRates().back(), 180000.0 * 1.05) << "no faster than the scanner's pace";
        window.reject();
    });
    QTest::mouseClick(chartButton, Qt::LeftButton);
    op.Verify();
    // Closing the chart leaves the run going, so it still has to be stopped here.
    EXPECT_EQ(ThroughputState::Running, dialog.State());
    QTest::mouseClick(dialog.RunButton(), Qt::LeftButton);  // "&Stop"
    ASSERT_TRUE(ProcessEventsUntil([&] { return counted.finished == 1; }));
}

}  // namespace
