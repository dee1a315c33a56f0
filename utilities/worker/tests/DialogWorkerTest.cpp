#include "utilities/worker/DialogWorker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "utilities_worker_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

struct Report {
    bool done = false;
    int value = 0;
    std::string text;
};

// Runs the event loop until pred holds (or 10 s pass).
bool RunUntil(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred() && std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return pred();
}

// A continuous run: every display update is handled on the dialog's thread before the worker goes
// on (the worker reads what the view wrote, with no lock of its own), a stop request ends it after
// the current cycle, the completion comes last and the thread is joined from its handler.
TEST(DialogWorker, ContinuousRunTellsSynchronouslyStopsAndCompletesOnTheDialogThread) {
    App();
    QObject dialog;
    std::vector<int> shown;  // the view's own state: touched only on the dialog's thread
    int drawnByView = 0;     // written by the view, read by the worker after each Tell
    bool completed = false;
    int cyclesAtCompletion = -1;
    DialogWorker<Report>* self = nullptr;
    DialogWorker<Report> worker(&dialog, [&](const Report& r) {
        EXPECT_EQ(QThread::currentThread(), dialog.thread());
        if (r.done) {
            completed = true;
            cyclesAtCompletion = r.value;
            self->Join();  // the worker posted its completion last: it is not in a Tell
            return;
        }
        shown.push_back(r.value);
        drawnByView = r.value;
        if (r.value == 5) self->Control().RequestStop();  // as "&Stop" would
    });
    self = &worker;
    worker.Control().Set(RunMode::Running);
    std::vector<int> seenByWorker;
    worker.Start([&](ReportLine<Report>& line) {
        int cycle = 0;
        while (worker.Control().KeepRunning()) {
            ++cycle;
            line.Tell({false, cycle, "cycle"});
            seenByWorker.push_back(drawnByView);
        }
        line.Post({true, cycle, ""});
    });
    ASSERT_TRUE(RunUntil([&] { return completed; }));
    EXPECT_FALSE(worker.Busy());
    EXPECT_FALSE(worker.Started()) << "joined in the completion handler";
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(seenByWorker, shown) << "each Tell returned only after the view had drawn it";
    EXPECT_EQ(cyclesAtCompletion, 5) << "the stop took effect after the current cycle";
    EXPECT_EQ(worker.Control().Mode(), RunMode::StopRequested);
}

// A single run from a button handler runs on the dialog's own thread: its synchronous reports
// and its completion reach the view at once, without an event loop (a queued blocking call would
// never return here).
TEST(DialogWorker, SingleRunOnTheDialogThreadCallsTheViewDirectly) {
    App();
    QObject dialog;
    std::vector<std::string> order;
    DialogWorker<Report> worker(&dialog, [&](const Report& r) { order.push_back(r.done ? "done" : r.text); });
    worker.RunHere([&](ReportLine<Report>& line) {
        line.Tell({false, 1, "scan"});
        order.push_back("after tell");
        line.Post({true, 0, ""});
        order.push_back("after post");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"scan", "after tell", "done", "after post"}));
    EXPECT_FALSE(worker.Started());
}

// The dialog goes away while its worker is blocked in a synchronous report that no event loop
// will deliver: the destructor releases it, the worker sees the stop, its later reports are
// dropped and the view is never called again.
TEST(DialogWorker, DestroyedWhileTheWorkerWaitsInATellReleasesAndJoinsIt) {
    App();
    int viewCalls = 0;
    std::atomic<bool> inTell{false};
    std::atomic<bool> routineEnded{false};
    std::atomic<int> cyclesAfterRelease{0};
    {
        QObject dialog;
        auto worker = std::make_unique<DialogWorker<Report>>(&dialog, [&](const Report&) { ++viewCalls; });
        worker->Control().Set(RunMode::Running);
        auto* control = &worker->Control();
        worker->Start([&, control](ReportLine<Report>& line) {
            while (control->KeepRunning()) {
                inTell = true;
                line.Tell({false, 1, "value"});  // nobody runs the event loop
                ++cyclesAfterRelease;
            }
            line.Post({true, 0, ""});
            routineEnded = true;
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!inTell && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(inTell);
        worker.reset();  // must not hang
        EXPECT_TRUE(routineEnded);
        EXPECT_EQ(cyclesAfterRelease, 1) << "the released worker ended at the top of its next cycle";
        QCoreApplication::processEvents();  // the queued report is still in the dialog's queue
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(viewCalls, 0) << "a report queued before the close was dropped";
}

// The stop request only turns a continuous run into a stopping one.
TEST(DialogWorker, StopRequestActsOnlyOnARunningMode) {
    const std::pair<RunMode, RunMode> cases[] = {{RunMode::Idle, RunMode::Idle},
                                                 {RunMode::Running, RunMode::StopRequested},
                                                 {RunMode::StopRequested, RunMode::StopRequested}};
    for (const auto& [before, after] : cases) {
        RunControl control;
        control.Set(before);
        control.RequestStop();
        EXPECT_EQ(control.Mode(), after) << static_cast<int>(before);
    }
}

// Many quick reports from the worker, mixed: each Tell waits for its own delivery, the posted
// ones arrive in order after the Tells before them.
TEST(DialogWorker, ReportsArriveInOrderAcrossManyCycles) {
    App();
    QObject dialog;
    std::vector<int> received;
    bool completed = false;
    DialogWorker<Report> worker(&dialog, [&](const Report& r) {
        if (r.done) completed = true;
        received.push_back(r.value);
    });
    worker.Start([&](ReportLine<Report>& line) {
        for (int i = 1; i <= 200; ++i) {
            if (i % 3 == 0)
                line.Post({false, i, ""});
            else
                line.Tell({false, i, ""});
        }
        line.Post({true, 201, ""});
    });
    ASSERT_TRUE(RunUntil([&] { return completed; }));
    worker.Join();
    ASSERT_EQ(received.size(), 201u);
    for (int i = 0; i < 201; ++i) EXPECT_EQ(received[i], i + 1);
}

}  // namespace
