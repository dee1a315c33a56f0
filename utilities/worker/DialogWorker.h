// The worker of a maintenance dialog: a plain routine on a thread of its own, its shared state in
// atomics written by the dialog's handlers, its reports delivered by value to the dialog's thread.
//
// Reports: Tell waits until the view has handled the report (a display update), Post returns at
// once (completion). Called on the view's own thread (a single run from a button handler) both
// call the view directly: a blocking queued call to the same thread would deadlock.
//
// Lifetime: the dialog keeps the DialogWorker after its connection, so the worker is joined
// before the connection and the dialog's state go away. The destructor requests a stop, releases
// a Tell the worker may be blocked in (the report is dropped), and joins.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

class QObject;
class QThread;

// Run mode of a dialog: idle, running continuously, stop requested.
enum class RunMode : int { Idle = 0, Running = 2, StopRequested = 3 };

class RunControl {
public:
    RunMode Mode() const { return mode.load(std::memory_order_acquire); }
    void Set(RunMode m) { mode.store(m, std::memory_order_release); }
    // Running → StopRequested; any other mode stays.
    void RequestStop() {
        RunMode expected = RunMode::Running;
        mode.compare_exchange_strong(expected, RunMode::StopRequested, std::memory_order_acq_rel);
    }
    bool KeepRunning() const { return Mode() == RunMode::Running; }

private:
    std::atomic<RunMode> mode{RunMode::Idle};
};

namespace worker_detail {

// Calls handed from any thread to the receiver's thread. The calls and their order pass through
// the mailbox's own lock (not only through Qt's event queue), so everything the sender wrote
// before a call is seen by it, also by the race detector. Create and destroy it on the
// receiver's thread, after the senders have stopped.
class Mailbox {
public:
    explicit Mailbox(QObject* receiver);
    ~Mailbox();
    Mailbox(const Mailbox&) = delete;
    Mailbox& operator=(const Mailbox&) = delete;

    bool OnReceiverThread() const;
    // Queues fn; dropped when closed.
    void Post(std::function<void()> fn);
    // Queues fn and waits until it has run, or until the mailbox is closed (fn is then dropped).
    void Call(std::function<void()> fn);
    // Drops what is queued, refuses what comes, releases a waiting Call. Receiver's thread.
    void Close();
    bool Closed() const;

    struct State;

private:
    std::shared_ptr<State> state;
    QObject* box;  // lives on the receiver's thread, gets one event per queued call
    QThread* receiverThread;
};

}  // namespace worker_detail

template <typename Report>
class ReportLine {
public:
    using View = std::function<void(const Report&)>;

    ReportLine(QObject* receiver, View view) : mailbox(receiver), view(std::make_shared<View>(std::move(view))) {}
    ReportLine(const ReportLine&) = delete;
    ReportLine& operator=(const ReportLine&) = delete;

    // Returns after the view has handled the report, or when the line is closed.
    void Tell(Report report) {
        if (mailbox.OnReceiverThread()) return CallView(report);
        mailbox.Call([view = view, report = std::move(report)] { (*view)(report); });
    }

    // Queues the report and returns; on the view's thread the view handles it at once.
    void Post(Report report) {
        if (mailbox.OnReceiverThread()) return CallView(report);
        mailbox.Post([view = view, report = std::move(report)] { (*view)(report); });
    }

    // From now on reports are dropped and a waiting Tell returns. Call on the view's thread.
    void Close() { mailbox.Close(); }

private:
    void CallView(const Report& report) {
        if (!mailbox.Closed()) (*view)(report);
    }

    worker_detail::Mailbox mailbox;
    std::shared_ptr<View> view;
};

// One worker thread at most; the routine receives the dialog's report line.
template <typename Report>
class DialogWorker {
public:
    using Routine = std::function<void(ReportLine<Report>&)>;

    DialogWorker(QObject* receiver, typename ReportLine<Report>::View view) : line(receiver, std::move(view)) {}
    ~DialogWorker() {
        control.RequestStop();
        line.Close();
        Join();
    }
    DialogWorker(const DialogWorker&) = delete;
    DialogWorker& operator=(const DialogWorker&) = delete;

    RunControl& Control() { return control; }
    ReportLine<Report>& Line() { return line; }

    // Starts the routine on its own thread. A finished earlier thread is joined first; starting
    // while one runs is a caller error (its controls are disabled meanwhile).
    void Start(Routine routine) {
        Join();
        busy.store(true, std::memory_order_release);
        thread = std::thread([this, routine = std::move(routine)] {
            routine(line);
            busy.store(false, std::memory_order_release);
        });
    }
    // Runs the routine once here, on the dialog's thread: its reports call the view directly.
    void RunHere(const Routine& routine) { routine(line); }

    // True from Start until the routine has returned.
    bool Busy() const { return busy.load(std::memory_order_acquire); }
    bool Started() const { return thread.joinable(); }
    // Waits for the thread. Call it from the completion report's handler (the routine posts its
    // completion last, so it is no longer in a Tell), or after Close.
    void Join() {
        if (thread.joinable()) thread.join();
    }

private:
    RunControl control;
    ReportLine<Report> line;
    std::atomic<bool> busy{false};
    std::thread thread;
};
