// The loopback dialog with its worker against the virtual scanner: a run stopped by "&Stop",
// Escape and the title-bar close during a run, the timeline picture, an unopenable scanner.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "utilities/loopback/LoopbackDialog.h"
#include "utilities/loopback/LoopbackTimeline.h"
#include "winkit/ui/testing/ChartPictures.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "testsupport/SimulatedUSBRig.h"
#include "winkit/ui/TabStopList.h"
#include "utilities/core/UtilityStrings.h"

namespace {

// Copies the row texts in list order, so index i of the result is row i and can be compared with
// pass i + 1.
QStringList Lines(TabStopList& list) {
    QStringList out;
    for (int i = 0; i < list.count(); ++i) out << list.item(i)->text();
    return out;
}

class LoopbackWindow : public ::testing::Test {
protected:
    void SetUp() override { RegisterUtilityStrings(); }
};

TEST_F(LoopbackWindow, RunAndStopShowPassLinesTheTimeAndGiveTheButtonsBack) {
    SimulatedUSBRig rig("loop-dialog-run");
    ScriptedOperator op;
    // The script is laid down before LoopbackTest is called, because that call returns only after
    // the dialog has ended; the clicks and checks below happen inside it.
    op.ExpectDialog("LOOPBACKTEST").Within(60000).Do([](QDialog& d) {
        auto& dialog = static_cast<LoopbackDialog&>(d);
        EXPECT_EQ(d.windowTitle(), "Controller Loopback Test (Firmware)");
        EXPECT_EQ(dialog.LastError().text(), "None.");
        QTest::mouseClick(&dialog.RunButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.RunButton().text(), "&Stop");
        EXPECT_FALSE(dialog.CloseButton().isEnabled());
        // The wait keeps processing events. Reports sent through a DialogWorker are delivered by
        // this thread's event loop, so a plain sleep here would hold the worker up in its Tell and
        // no line would appear.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.List().count() >= 3, 30000);
        QTest::mouseClick(&dialog.RunButton(), Qt::LeftButton);
        // The same button now only shows that the stop was asked for; "&Run" comes back once the
        // pass in progress has ended, which the next line waits for.
        EXPECT_EQ(dialog.RunButton().text(), "Stopping...");
        QTRY_COMPARE_WITH_TIMEOUT(dialog.RunButton().text(), QStringLiteral("&Run"), 30000);
        EXPECT_TRUE(dialog.CloseButton().isEnabled());
        EXPECT_FALSE(dialog.Running());
        const QStringList lines = Lines(dialog.List());
        // How many passes fit in before the stop depends on timing, so the expected text is built
        // from the row: row 0 must read 1, four times Pass, and a failure count of 0.
        for (int i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i], QStringLiteral("%1\tPass\tPass\tPass\tPass\t0").arg(i + 1));
        EXPECT_EQ(dialog.List().currentRow(), lines.size() - 1);
        EXPECT_EQ(dialog.LastError().text(), "") << "cleared by Run, no pass had an error";
        // Only the shape can be checked, since the duration varies: hours, minutes, seconds, one
        // decimal and a trailing space, as in "00:00:03.4 ".
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d $"))
                        .match(dialog.Elapsed().text())
                        .hasMatch())
            << dialog.Elapsed().text().toStdString();
        EXPECT_EQ(dialog.Timeline().Count(), static_cast<size_t>(lines.size()));
        QTest::mouseClick(&dialog.CloseButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(LoopbackTest(rig.context, ControllerFirmware, false));
    op.Verify();
    EXPECT_EQ(op.Count(DialogKind::Message), 0) << op.Describe().toStdString();
}

// Escape and the title-bar close during a run ask for the stop; the dialog ends after the worker's
// end report, and only then does the connection close.
TEST_F(LoopbackWindow, EscapeOrCloseDuringARunStopsItAndEndsTheDialogAfterTheWorker) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "title-bar close");
        SimulatedUSBRig rig(escape ? "loop-dialog-esc" : "loop-dialog-close");
        rig.Sim().SetFiberLoopback(true);
        ScriptedOperator op;
        // Declared outside the script and captured by reference, because it is checked after the
        // dialog is gone.
        bool stayedOpen = false;
        op.ExpectDialog("LOOPBACKTEST").Within(60000).Do([&](QDialog& d) {
            auto& dialog = static_cast<LoopbackDialog&>(d);
            QTest::mouseClick(&dialog.RunButton(), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(dialog.List().count() >= 1, 30000);
            // QDialog turns Escape into reject(), while close() sends a close event; the two reach
            // the dialog by different routes, so both are tried.
            if (escape)
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                d.close();
            // Read straight after the request, before the worker's end report is waited for. The
            // script closes nothing itself: LoopbackTest can return only if the dialog ends on its
            // own.
            stayedOpen = d.isVisible() && dialog.RunButton().text() == "Stopping...";
        });
        EXPECT_TRUE(LoopbackTest(rig.context, FiberOptic, false));
        op.Verify();
        EXPECT_TRUE(stayedOpen) << "the dialog waits for the worker's end";
        EXPECT_FALSE(rig.Sim().IsHostOpen(USBSimulator::Bed)) << "the connection is closed once the dialog is gone";
    }
}

TEST_F(LoopbackWindow, TheTimelineShowsAnIntermittentCableAsAPattern) {
    USBSimulatorOptions o;
    o.fiberLoopback = true;
    SimulatedUSBRig rig("loop-dialog-picture", ModelCorvan15USB, o);
    USBFiberFault flip;
    flip.kind = USBFiberFault::FlipBits;
    flip.from = USBSimulator::Bed;
    flip.byte = 100;
    // With 2, the first, third, fifth burst and so on are spoiled. The bed sends one block per
    // pass, so its odd passes fail and its even ones pass.
    flip.everyNth = 2;
    rig.Sim().SetFiberFault(flip);
    ScriptedOperator op;
    op.ExpectDialog("LOOPBACKTEST").Within(60000).Do([](QDialog& d) {
        auto& dialog = static_cast<LoopbackDialog&>(d);
        d.resize(700, d.height());
        QTest::mouseClick(&dialog.RunButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.List().count() >= 4, 30000);
        QTest::mouseClick(&dialog.RunButton(), Qt::LeftButton);
        // The picture is taken only after the run has ended, so no further pass can shift the
        // ticks between the grab and the TickCentre calls.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), 30000);
        QTest::qWait(50);
        // The run may end on a good pass, for instance pass 4 after the bad pass 3; the text of
        // the last error must still stand then.
        EXPECT_EQ(dialog.LastError().text(), "Block Compare Error - Bed");

        LoopbackTimeline& timeline = dialog.Timeline();
        const QImage picture = timeline.grab().toImage();
        for (uint32_t pass = 1; pass <= 4; ++pass) {
            for (int channel = 0; channel < 4; ++channel) {
                const QPoint at = timeline.TickCentre(pass, channel);
                // A negative x means that the pass lies outside the shown range, where there would
                // be no pixel to compare.
                ASSERT_GE(at.x(), 0) << "pass " << pass << " is shown";
                const bool fails = channel == 0 && pass % 2 == 1;
                EXPECT_EQ(picture.pixelColor(at),
                          fails ? LoopbackTimeline::FailColour() : LoopbackTimeline::PassColour())
                    << "pass " << pass << " channel " << channel;
            }
        }
        // Pictures are written only when the variable names a directory; otherwise the test leaves
        // no image files.
        if (const char* dir = std::getenv("CORVAN_PICTURE_DIR")) {
            picture.save(QString::fromUtf8(dir) + "/loopback-timeline.png");
            d.grab().save(QString::fromUtf8(dir) + "/loopback-dialog.png");
        }
        d.accept();
    });
    EXPECT_TRUE(LoopbackTest(rig.context, FiberOptic, false));
    op.Verify();
}

TEST_F(LoopbackWindow, AnUnopenableScannerGivesTheStartWarningAndNoDialog) {
    SimulatedUSBRig rig("loop-dialog-open");
    // Unplugged before LoopbackTest opens the connection; one missing controller out of four is
    // enough to refuse the start.
    rig.Sim().Unplug(USBSimulator::BottomHead);
    ScriptedOperator op;
    op.ExpectMessage()
        .Caption(QString::fromUtf8(LoopbackStartTitle))
        .Icon(MessageIcon::Warning)
        .TextContains("Error opening scanner ports: ");
    EXPECT_FALSE(LoopbackTest(rig.context, FiberOptic, false));
    op.Verify();
    EXPECT_EQ(op.Count(DialogKind::Dialog), 0);
}

}  // namespace

namespace {

// From fixed passes: the channels named from the top, the passes numbered, the newest pass
// written out with the channels that failed, the colours named.
TEST(LoopbackTimelineChart, NamesTheChannelsAndTheNewestPass) {
    for (const double scale : {1.0, 1.5}) {
        LoopbackTimeline timeline;
        QFont font = timeline.font();
        font.setPointSizeF(font.pointSizeF() * scale);
        timeline.setFont(font);
        // The size is asked for after the font is set, so that the hint can allow for the larger
        // text.
        timeline.resize(timeline.sizeHint());
        // Bed fails in odd passes, Top in none, Bottom in multiples of 7, Printer only in pass 60.
        // As 60 is even and 60 % 7 is 4, Printer is the only channel named for the newest pass.
        for (uint32_t pass = 1; pass <= 60; ++pass)
            timeline.Add(pass, {pass % 2 == 1, false, pass % 7 == 0, pass == 60});
        KeepChartPicture(timeline.Picture(), scale > 1 ? "loopback-timeline-large" : "loopback-timeline");
        const ChartRecord& r = timeline.Drawn().at(0);
        EXPECT_EQ(r.TickTexts(true), (std::vector<QString>{"Bed", "Top", "Bottom", "Printer"}));
        EXPECT_EQ(r.x.caption, "Pass");
        // Half a pass before pass 1, so the axis starts at the very first tick and nothing has
        // scrolled out.
        EXPECT_EQ(r.x.low, 0.5) << "all 60 passes fit";
        EXPECT_EQ(r.LegendNames(), (std::vector<QString>{"Passed", "Failed"}));
        EXPECT_NE(r.Find("Pass 60: Printer failed"), nullptr);
        EXPECT_EQ(r.bars.size(), 4u * 60u);
        const QImage picture = timeline.Picture();
        EXPECT_EQ(picture.pixelColor(timeline.TickCentre(59, 0)), LoopbackTimeline::FailColour());
        EXPECT_EQ(picture.pixelColor(timeline.TickCentre(58, 0)), LoopbackTimeline::PassColour());
        // 56 is 8 times 7, so channel 2, Bottom, failed there.
        EXPECT_EQ(picture.pixelColor(timeline.TickCentre(56, 2)), LoopbackTimeline::FailColour());
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(r.TextsOnMarks().empty()) << r.TextsOnMarks().front().toStdString();
        const auto inTheWay = r.TextsInEachOthersWay(QRectF(timeline.rect()));
        EXPECT_TRUE(inTheWay.empty()) << inTheWay.front().toStdString();
    }
}

}  // namespace
