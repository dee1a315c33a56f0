// The windows of a scanner connection, shared by both programs: "Scanning Error" (with its
// watcher of the scanner's ready state), the "Scanning..." progress window and "Waiting for
// sheet..." for a hand-fed sheet. The windows that stay up while sheets are read are
// application-modal: events are still processed (nothing blocks the code), but no other window
// of the program takes a click until they close.
#pragma once

#include <QRect>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/interface/OMRScanner.h"

class QDialog;
class QLabel;
class QProgressBar;
class QWidget;

// Outcome of the "Scanning Error" window.
enum ScanningErrorChoice : int { ScanningErrorAbort = -1, ScanningErrorIgnore = 0, ScanningErrorRetry = 1 };

// Polls the driver's IsReady on a thread of its own while the "Scanning Error" window is open.
// Once it has seen the scanner not ready, the first call that finds it ready again reports
// `readyAgain` (once) and the watcher ends. IsReady errors are ignored.
//
// Stop() asks the thread to end and joins it: nobody may use the driver again while the thread
// might still be inside IsReady. Its wait is bounded by the driver's own read timeouts.
class ReadyWatcher {
public:
    ReadyWatcher(OMRScanner& driver, std::function<void()> readyAgain, int pauseMs = 50);
    ~ReadyWatcher();  // Stop()
    ReadyWatcher(const ReadyWatcher&) = delete;
    ReadyWatcher& operator=(const ReadyWatcher&) = delete;
    void Stop();
    bool HasEnded() const { return ended.load(); }

private:
    void Run();

    OMRScanner& driver;
    std::function<void()> readyAgain;
    int pauseMs;
    std::atomic<bool> watch{true};
    std::atomic<bool> ended{false};
    std::mutex mutex;
    std::condition_variable wake;
    std::thread thread;
};

// The modal "Scanning Error" window for a failed read: `lines` in a list; "&Abort", "&Retry"
// (default), "&Ignore". The watcher ends it as Retry when the operator clears the fault and
// readies the scanner. `frame`: in, where it stood last time (an empty rectangle: nowhere yet;
// the position is first shifted into the work area); out, where it stood when it closed.
ScanningErrorChoice RunScanningErrorWindow(QWidget* owner, OMRScanner& driver, const std::vector<std::string>& lines,
                                           QRect& frame);

// "Scanning sheet %u of %u..." for the sheet at index (counted from 0), clamped to 1..total.
std::string ScanningProgressText(uint32_t index, uint32_t total);

// The "Scanning..." window of multi-sheet procedures, the same in both programs: a text line,
// a progress bar and "Stop". Application-modal while it is shown.
class ScanningProgress {
public:
    ScanningProgress(QWidget* owner, uint32_t total);
    ~ScanningProgress();
    ScanningProgress(const ScanningProgress&) = delete;
    ScanningProgress& operator=(const ScanningProgress&) = delete;

    // index: the sheet now being scanned, counted from 0.
    void Update(uint32_t index);
    // Moves the bar to the end, waits 100 ms and hides the window.
    void Complete();
    // Processes events; true once the operator pressed "Stop" (the window is then hidden).
    bool Poll();
    // True once "Stop" was pressed (without processing events).
    bool Stopped() const { return stop; }
    QDialog* Dialog() const;
    std::string Text() const;
    int BarValue() const;
    // What "Stop" does; for tests.
    void PressStop() { stop = true; }

private:
    std::unique_ptr<QDialog> dialog;
    QLabel* text = nullptr;
    QProgressBar* bar = nullptr;
    uint32_t total;
    bool stop = false;
};

// The driver's wait callback while a hand-fed sheet is awaited: the "Waiting for sheet..."
// window (an icon, the text and "Cancel") over the owner, captioned with the program's title.
// One wait at a time in the program, so the state is program-wide.
class WaitingForSheet {
public:
    static void SetOwner(QWidget* owner, const QString& title);
    static bool Callback(int32_t* state);
    static QDialog* Dialog();
    static void PressCancel();
    // Closes the window if it is up: a read that ends with an error never reports WaitEnds.
    static void Close();
    // How often a driver has been told to go on waiting, in this run of the program: a wait that
    // was called off must not go on, nor a new one start, until the operator asks again.
    static size_t WaitsGoneOn();

    // Closes the window when the read that installed the callback ends, however it ends.
    class Scope {
    public:
        Scope() = default;
        ~Scope() { Close(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };
};
