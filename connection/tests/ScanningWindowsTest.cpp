// The scanning windows of the connection library, on their own: the ready watcher behind
// "Scanning Error", the window itself, "Scanning..." and "Waiting for sheet...".
#include <gtest/gtest.h>

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "testsupport/RecordingDriver.h"
#include "connection/ScanningWindows.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// Waits (bounded) for a flag set from another thread.
class Signal {
public:
    void Set() {
        {
            std::lock_guard lock(mutex);
            set = true;
        }
        cv.notify_all();
    }
    bool WaitFor(int ms) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return set; });
    }

private:
    std::mutex mutex;
    std::condition_variable cv;
    bool set = false;
};

// IsReady answers from a script, then repeats its last answer; -1 throws.
class ScriptedReadiness : public OMRScanner {
public:
    explicit ScriptedReadiness(std::vector<int> answers) : answers(std::move(answers)) {}
    bool IsReady() override {
        std::lock_guard lock(mutex);
        const int a = answers[std::min(next, answers.size() - 1)];
        ++next;
        called.notify_all();
        if (a < 0) throw OMRScanner::DeviceReadTimeout("/dev/ttyS9");
        return a != 0;
    }
    size_t Calls() {
        std::lock_guard lock(mutex);
        return next;
    }
    bool WaitForCalls(size_t count, int ms) {
        std::unique_lock lock(mutex);
        return called.wait_for(lock, std::chrono::milliseconds(ms), [&] { return next >= count; });
    }

private:
    std::mutex mutex;
    std::condition_variable called;
    std::vector<int> answers;
    size_t next = 0;
};

}  // namespace

TEST(ReadyWatcher, ReportsOnlyNotReadyThenReady) {
    const struct {
        const char* name;
        std::vector<int> answers;
        bool reports;
    } cases[] = {
        {"ReadyAllAlong", {1}, false},
        {"StaysNotReady", {0}, false},
        {"NotReadyThenReady", {1, 1, 0, 0, 1}, true},
        {"ErrorsAreIgnored", {-1, -1, 0, -1, 1}, true},
        {"ErrorsAloneNeverReport", {-1, 1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedReadiness driver(c.answers);
        Signal reported;
        int reports = 0;
        ReadyWatcher watcher(
            driver,
            [&] {
                ++reports;
                reported.Set();
            },
            5);
        if (c.reports) {
            EXPECT_TRUE(reported.WaitFor(5000));
            // The watcher ends by itself after reporting. (A set Signal returns at once, so the
            // pause between looks is a wait on one that is never set.)
            Signal pause;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!watcher.HasEnded() && std::chrono::steady_clock::now() < deadline) pause.WaitFor(5);
            EXPECT_TRUE(watcher.HasEnded());
        } else {
            // Let the watcher work through the whole script and look once more at the last
            // answer (so it has acted on it) before deciding that it reported nothing.
            EXPECT_TRUE(driver.WaitForCalls(c.answers.size() + 1, 5000));
            EXPECT_FALSE(reported.WaitFor(0));
        }
        watcher.Stop();
        EXPECT_TRUE(watcher.HasEnded());
        const size_t calls = driver.Calls();
        EXPECT_GT(calls, 0u);
        EXPECT_EQ(c.reports ? 1 : 0, reports);
        // Once stopped, the driver is never touched again.
        Signal never;
        never.WaitFor(30);
        EXPECT_EQ(calls, driver.Calls());
    }
}

TEST(ScanningErrorWindow, ShowsTheLinesEndsAsRetryWhenReadiedAndKeepsItsPlace) {
    EnsureTestApplication();
    RecordingDriver driver;
    const std::vector<std::string> lines = {"Command = 01", "      Feed failed because the scanner is not ready"};
    ScriptedOperator op;
    QStringList shown;
    op.ExpectDialog("SCANNINGERROR").Do([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Scanning Error");
        auto* list = d.findChild<QListWidget*>("list");
        for (int i = 0; list && i < list->count(); ++i) shown << list->item(i)->text();
        // The operator takes the scanner off line, clears the jam and readies it again.
        driver.ready = false;
        QTimer::singleShot(150, &d, [&] { driver.ready = true; });
    });
    QRect frame(40, 50, 0, 0);  // empty: never placed yet
    EXPECT_EQ(RunScanningErrorWindow(nullptr, driver, lines, frame), ScanningErrorRetry);
    EXPECT_EQ(shown, (QStringList{"Command = 01", "      Feed failed because the scanner is not ready"}));
    EXPECT_GT(driver.isReadyCalls.load(), 0);
    ASSERT_FALSE(frame.isEmpty()) << "the window's place was not handed back";

    // Where it stood last time, it stands again; each button ends it with its own choice.
    const QRect placed(frame.left() + 30, frame.top() + 20, frame.width(), frame.height());
    const struct {
        const char* button;
        ScanningErrorChoice choice;
    } buttons[] = {{"retry", ScanningErrorRetry}, {"ignore", ScanningErrorIgnore}, {"abort", ScanningErrorAbort}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button);
        QPoint at;
        op.ExpectDialog("SCANNINGERROR").Do([&](QDialog& d) {
            at = d.frameGeometry().topLeft();
            d.findChild<QPushButton*>(b.button)->click();
        });
        frame = placed;
        EXPECT_EQ(RunScanningErrorWindow(nullptr, driver, lines, frame), b.choice);
        EXPECT_EQ(at, placed.topLeft());
        EXPECT_EQ(frame.topLeft(), placed.topLeft());
    }
    op.Verify();
}

TEST(ScanningProgress, TextAndBar) {
    EnsureTestApplication();
    const struct {
        uint32_t index, total;
        const char* text;
        int bar;
    } cases[] = {{0, 5, "Scanning sheet 1 of 5...", 0},
                 {2, 5, "Scanning sheet 3 of 5...", 2},
                 {7, 5, "Scanning sheet 5 of 5...", 5},
                 {0, 0, "Scanning sheet 1 of 0...", 0}};
    for (const auto& c : cases) {
        ScanningProgress progress(nullptr, c.total);
        progress.Update(c.index);
        EXPECT_EQ(c.text, progress.Text());
        EXPECT_EQ(c.bar, progress.BarValue());
    }
    ScanningProgress progress(nullptr, 5);
    EXPECT_FALSE(progress.Poll());
    progress.Dialog()->findChild<QPushButton*>("stop")->click();
    EXPECT_TRUE(progress.Poll());
    EXPECT_FALSE(progress.Dialog()->isVisible());
    ScanningProgress done(nullptr, 4);
    done.Update(1);
    done.Complete();
    EXPECT_EQ(4, done.BarValue());
    EXPECT_FALSE(done.Dialog()->isVisible());
}

TEST(WaitingForSheet, DialogLivesFromBeginToEndAndCancelStopsWaiting) {
    EnsureTestApplication();
    int32_t state = WaitBegins;
    EXPECT_TRUE(WaitingForSheet::Callback(&state));
    ASSERT_NE(nullptr, WaitingForSheet::Dialog());
    EXPECT_TRUE(WaitingForSheet::Dialog()->isVisible());
    state = WaitGoesOn;
    EXPECT_TRUE(WaitingForSheet::Callback(&state));
    WaitingForSheet::Dialog()->findChild<QPushButton*>("cancel")->click();
    EXPECT_FALSE(WaitingForSheet::Callback(&state));
    state = WaitEnds;
    EXPECT_TRUE(WaitingForSheet::Callback(&state));
    EXPECT_EQ(nullptr, WaitingForSheet::Dialog());
    // A new wait starts with the cancel flag cleared.
    state = WaitBegins;
    WaitingForSheet::Callback(&state);
    state = WaitGoesOn;
    EXPECT_TRUE(WaitingForSheet::Callback(&state));
    state = WaitEnds;
    WaitingForSheet::Callback(&state);
}

// Escape and the title bar's close are the windows' Stop and Cancel: the run or the wait they
// show ends, rather than the window going while the work goes on unseen.
TEST(ScanningWindows, EscapeAndTheCloseBoxPressStopAndCancel) {
    EnsureTestApplication();
    for (const bool escape : {true, false}) {
        ScanningProgress progress(nullptr, 5);
        progress.Dialog()->show();
        if (escape)
            QTest::keyClick(progress.Dialog(), Qt::Key_Escape);
        else
            progress.Dialog()->close();
        EXPECT_TRUE(progress.Dialog()->isVisible()) << escape << ": shown until the run has ended";
        EXPECT_TRUE(progress.Poll()) << escape;
        EXPECT_FALSE(progress.Dialog()->isVisible()) << escape;

        int32_t state = WaitBegins;
        ASSERT_TRUE(WaitingForSheet::Callback(&state));
        QDialog* waiting = WaitingForSheet::Dialog();
        ASSERT_NE(nullptr, waiting);
        if (escape)
            QTest::keyClick(waiting, Qt::Key_Escape);
        else
            waiting->close();
        state = WaitGoesOn;
        EXPECT_FALSE(WaitingForSheet::Callback(&state)) << escape << ": the driver gives up waiting";
        state = WaitEnds;
        EXPECT_TRUE(WaitingForSheet::Callback(&state));
        EXPECT_EQ(nullptr, WaitingForSheet::Dialog());
    }
}
