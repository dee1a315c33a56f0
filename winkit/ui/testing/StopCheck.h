#pragma once
// The stop check over the windows that run until stopped (a continuous scan, a run of sheets, a
// poll, a worker): each entry of a program's table opens its window on a simulated scanner and
// starts the run; the check stops it one way (Escape, as a key from the window system to whatever
// holds the keyboard focus, or the window's own stop button) and fails when the run does not end
// promptly, when more work is done once it has ended while the event loop turns on, or when the
// window does not end as it must (closed, or back to its idle state and still open).
//
//   {"Thickness Test, continuous", StopEnd::Closes, StopEnd::Closes, [](StopWay, StopProbe& probe) {
//        ... op.ExpectDialog("THICKNESSTESTSETUP").Do([&](QDialog& d) {
//                start the run; probe.Watch({&d, sheetsRead, {}, "2"}); probe.WaitDone(); });
//        RunThicknessTest(context); }}

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <vector>

enum class StopWay { Escape, Button };
enum class StopEnd { Closes, Idle };
const char* ToString(StopWay way);

// A window whose run goes on, as an entry hands it to the check.
struct RunningWindow {
    QWidget* window = nullptr;
    std::function<size_t()> work;   // sheets read, commands sent: counted at the simulated scanner
    std::function<bool()> running;  // the window shows a run going on (needed for StopEnd::Idle)
    QString stopButton;             // object name of the button that ends the run
    // Work that may still be done after the stop: a worker's sheet in hand, the stop's own
    // commands. A window that reads on its own thread between events has none in hand.
    size_t inHand = 0;
    int endBoundMs = 0;  // how long the work in hand may take to end; 0: EndBoundMs
};

// Drives one window through one way of stopping, from a timer in whatever event loop turns (a
// dialog's own, or a procedure's between sheets), so a run that only goes on while its loop
// turns is never held up by the check.
class StopProbe {
public:
    StopProbe(QString window, StopWay way, StopEnd end);
    ~StopProbe();
    StopProbe(const StopProbe&) = delete;
    StopProbe& operator=(const StopProbe&) = delete;

    // The window runs: the probe waits for it to do work, stops it, and watches what follows.
    void Watch(const RunningWindow& w);
    // Turns the event loop until the probe is done (bounded). Call it while the scene (the
    // simulated scanner the work is counted at) still stands.
    void WaitDone();
    bool Done() const { return state == State::Done; }
    bool Watched() const { return watched; }
    const std::vector<QString>& Failures() const { return failures; }
    // Where Escape went (the focused widget's class and name), for the report.
    const QString& EscapeTarget() const { return escapeTarget; }

    static constexpr int StartBoundMs = 15000;
    static constexpr int EndBoundMs = 3000;
    static constexpr int SettleMs = 300;

private:
    enum class State { Idle, Starting, Ending, Settling, Done };
    void Tick();
    void Press();
    void Fail(const QString& what);

    QString name;
    StopWay way;
    StopEnd end;
    RunningWindow w;
    QPointer<QWidget> window;
    State state = State::Idle;
    bool watched = false;
    size_t first = 0, pressed = 0, atEnd = 0;
    QElapsedTimer clock;
    std::unique_ptr<QTimer> timer;
    std::vector<QString> failures;
    QString escapeTarget;
};

struct StopCase {
    QString name;  // "Optical Character Reader Test Progress, continuous"
    StopEnd onEscape = StopEnd::Closes;
    StopEnd onButton = StopEnd::Closes;
    // Sets up the scene, opens the window, starts its run, hands it to probe.Watch and calls
    // probe.WaitDone() before the scene goes. Called once for each way.
    std::function<void(StopWay way, StopProbe& probe)> open;
};

struct StopFailure {
    QString window;
    StopWay way = StopWay::Escape;
    QString what;
    QString Describe() const;
};

struct StopReport {
    int runs = 0;  // window and way pairs checked
    std::vector<StopFailure> failures;
};

// Runs every case both ways; prints one line per pair and "N runs stopped".
StopReport RunStopCheck(const std::vector<StopCase>& cases, std::ostream& out);
