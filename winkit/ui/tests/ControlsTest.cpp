/*
 * Exercises the pop-up tip, the progress clock, the wait cursor and the wait dialog as live
 * widgets, so a QApplication must exist first. Slides and timers advance only while the event loop
 * turns, which the tests do with qWait and the QTRY macros; checks made without such a wait see
 * the state directly after a call. The override cursor is shared by the whole application, so the
 * tests that touch it must leave it unset for those that follow.
 */
#include "winkit/ui/PopUpTip.h"
#include "winkit/ui/ProgressClock.h"
#include "winkit/ui/WaitDialog.h"

#include "winkit/ui/DialogText.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PopUpTipTest, SlidesInOnFirstShowAndNotWhenShownAgainSoon) {
    QWidget host;
    host.show();
    PopUpTip tip;
    tip.Create(&host);
    tip.SetReshowWindow(300);
    // Setting the text does not show the tip; the first SetPosition below does.
    tip.FormatText("%04X", 0x1230);
    EXPECT_EQ(tip.Text(), "1230");
    EXPECT_FALSE(tip.isVisible());

    tip.SetPosition(50, 60);
    EXPECT_TRUE(tip.isVisible());
    EXPECT_EQ(tip.pos(), QPoint(50, 60));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tip));
    tip.repaint();
    EXPECT_TRUE(tip.Sliding());
    EXPECT_LT(tip.SlideOffset(), 0);
    // Waiting for the slide to finish matters for the next step, because only a tip that was fully
    // shown may reappear without sliding.
    QTRY_COMPARE_WITH_TIMEOUT(tip.SlideOffset(), 0, 3000);
    EXPECT_FALSE(tip.Sliding());

    // No event loop turns between the two calls, so the gap stays far below the 300 ms window.
    tip.Show(false);
    tip.Show(true);  // within the re-show window: at once
    tip.repaint();
    EXPECT_EQ(tip.SlideOffset(), 0);
    EXPECT_FALSE(tip.Sliding());

    tip.Show(false);
    // 400 ms leaves 100 ms of margin over the window set above.
    QTest::qWait(400);  // past the re-show window: slides again
    tip.Show(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tip));
    tip.repaint();
    EXPECT_TRUE(tip.Sliding());
}

// The counterpart of the quick re-show: the tip is hidden in mid-slide, so the immediate second
// Show must start again from a negative offset.
TEST(PopUpTipTest, HiddenBeforeFullyShownSlidesAgain) {
    PopUpTip tip;
    tip.Create(nullptr);
    tip.SetText("x");
    tip.SetPosition(0, 0);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tip));
    tip.repaint();
    ASSERT_TRUE(tip.Sliding());
    tip.Show(false);
    tip.Show(true);  // never fully shown: no quick re-show
    EXPECT_LT(tip.SlideOffset(), 0);
    // Either state will do: the new slide may still be under way or may already have ended when
    // this is polled.
    QTRY_VERIFY_WITH_TIMEOUT(tip.Sliding() || tip.SlideOffset() == 0, 3000);
}

TEST(PopUpTipTest, NoSlideStyleAndTextLimit) {
    PopUpTip tip;
    tip.Create(nullptr, PopUpTipStyle::NoSlide);
    tip.SetText(QString(400, QLatin1Char('w')));
    // The 400 characters given are cut to 255.
    EXPECT_EQ(tip.Text().size(), 255);
    tip.SetPosition(0, 0);
    tip.repaint();
    EXPECT_FALSE(tip.Sliding());
    EXPECT_EQ(tip.SlideOffset(), 0);
    const int wide = tip.width();
    tip.SetText("w");
    EXPECT_LT(tip.width(), wide);  // resized to fit
}

TEST(ProgressClockTest, HandAdvancesByThirtyDegrees) {
    ProgressClock clock;
    EXPECT_EQ(clock.Angle(), 0);
    clock.Advance();
    EXPECT_EQ(clock.Angle(), 30);
    // One step was made above, so eleven more complete the circle: 12 * 30 = 360, which wraps to
    // 0.
    for (int i = 0; i < 11; ++i) clock.Advance();
    EXPECT_EQ(clock.Angle(), 0);
}

TEST(ProgressClockTest, TimerStartsAndStops) {
    ProgressClock idle;
    EXPECT_FALSE(idle.Running());
    ProgressClock running(nullptr, ProgressClockStyle::Run);
    EXPECT_TRUE(running.Running());
    // An interval of 0 stops the clock.
    running.StartTimer(0);
    EXPECT_FALSE(running.Running());
    idle.StartTimer(5);
    // 60 degrees takes two steps, and Advance is not called here, so they must come from the
    // timer.
    QTRY_VERIFY_WITH_TIMEOUT(idle.Angle() >= 60, 3000);
    idle.StartTimer(0);
    const int stopped = idle.Angle();
    QTest::qWait(30);
    EXPECT_EQ(idle.Angle(), stopped);
}

TEST(ProgressClockTest, PointsUseTheFaceFormula) {
    struct Case {
        double angle, d;
    };
    for (Case c : {Case{0, 10}, Case{90, 10}, Case{180, 20}, Case{270, 5}, Case{330, 7}}) {
        const QPointF p = ProgressClock::PointAt(c.angle, c.d);
        // Uses 6.28 rather than two pi, as the expected values must match to within a few units in
        // the last place. At 180 degrees a is -1.57, which leaves x slightly off zero, so the
        // direction checks below compare with 9.9 and not 10. The sine is negated because y grows
        // downwards in a widget.
        const double a = (90 - c.angle) * 6.28 / 360;
        EXPECT_DOUBLE_EQ(p.x(), c.d * std::cos(a)) << c.angle;
        EXPECT_DOUBLE_EQ(p.y(), -c.d * std::sin(a)) << c.angle;
    }
    // Clockwise from the top: 90 degrees points right, 180 down.
    EXPECT_GT(ProgressClock::PointAt(90, 10).x(), 9.9);
    EXPECT_GT(ProgressClock::PointAt(180, 10).y(), 9.9);
}

TEST(ProgressClockTest, PaintsARedHand) {
    ProgressClock clock;
    clock.resize(64, 64);
    const QImage img = clock.grab().toImage();
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The thresholds also take in blended edge pixels; the single-pixel checks below want
            // pure red.
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
        }
    EXPECT_GT(red, 10);
    // The hand points up at angle 0: red above the centre, not below it beyond 30 %.
    EXPECT_EQ(img.pixelColor(32, 12), QColor(255, 0, 0));
    // The centre is (32, 32), so this point lies 18 pixels below it, where a hand pointing up must
    // not reach. The coordinates assume a device pixel ratio of 1, since grab() returns device
    // pixels.
    EXPECT_NE(img.pixelColor(32, 50), QColor(255, 0, 0));
    clock.Advance();
    clock.Advance();
    clock.Advance();  // 90 degrees: right of the centre
    const QImage turned = clock.grab().toImage();
    EXPECT_EQ(turned.pixelColor(50, 32), QColor(255, 0, 0));
    EXPECT_NE(turned.pixelColor(32, 12), QColor(255, 0, 0));
}

TEST(WaitCursorTest, RestoresThePreviousCursor) {
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    {
        WaitCursor outer;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QApplication::setOverrideCursor(Qt::CrossCursor);
        {
            WaitCursor inner;
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
        // Removes the cross cursor pushed by hand above. Left in place, it would keep an extra
        // entry on Qt's cursor stack and the final check for null would fail.
        QApplication::restoreOverrideCursor();
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(WaitDialogTest, ShowsTheTextOverTheParentWhileItLives) {
    QWidget parent;
    parent.setGeometry(100, 100, 600, 400);
    parent.show();
    // A QPointer clears itself when the dialog is destroyed. It is checked right after the scope
    // with no event loop turn between, so the dialog must be deleted at once and not through
    // deleteLater.
    QPointer<QDialog> shown;
    {
        WaitDialog wait(&parent, "Downloading...");
        shown = wait.dialog();
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->objectName(), "WAIT");
        EXPECT_FALSE(shown->isModal());
        EXPECT_EQ(GetWindowText(GetDlgItem(shown, 1000)), "Downloading...");
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        // Only the dialog's centre has to lie within the parent's frame, so its exact size and
        // placement are left open.
        EXPECT_TRUE(parent.frameGeometry().contains(shown->geometry().center()));
    }
    EXPECT_TRUE(shown.isNull());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
