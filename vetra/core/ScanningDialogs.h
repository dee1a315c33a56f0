// The dialogs of a scanner connection: "Scanning Error" (with its watcher of the scanner's
// ready state), "Scanning..." progress, and "Waiting for sheet..." for manual feed.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Configuration.h"
#include "OMRScanner.h"
#include "ProcedureContext.h"

class QWidget;
class QDialog;
class QLabel;
class QProgressBar;

// Polls the driver's IsReady on a thread of its own while the "Scanning Error" dialog is open.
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

// Moves a rectangle's top-left corner back into the work area (position only): a left edge
// left of it or a right edge beyond it shifts horizontally by the difference at that edge; the
// same vertically. Returns the new top-left corner.
void ShiftIntoWorkArea(const ConfigRect& workArea, ConfigRect& rect);

// The modal "Scanning Error" dialog for a failed read: the decoded status, the data-lost counts
// and the thickness in a list; "&Abort", "&Retry" (default), "&Ignore". The watcher ends it as
// Retry when the operator clears the fault and readies the scanner. Its rectangle is kept in
// the configuration.
ScanningErrorChoice RunScanningErrorDialog(QWidget* owner, OMRScanner& driver, const SheetRecord& record,
                                           Configuration& configuration);

// The list lines the dialog shows for this driver and record (status read included).
std::vector<std::string> ScanningErrorDialogLines(OMRScanner& driver, int model, const SheetRecord& record);

// The "Scanning..." dialog of multi-sheet procedures.
class ScanningProgress {
public:
    ScanningProgress(QWidget* owner, uint32_t total);
    ~ScanningProgress();
    ScanningProgress(const ScanningProgress&) = delete;
    ScanningProgress& operator=(const ScanningProgress&) = delete;

    // index: the sheet now being scanned, counted from 0.
    void Update(uint32_t index);
    void Complete();
    // True once the operator pressed "Stop" (the dialog is then hidden).
    bool Poll();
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

// "Scanning sheet %u of %u..." for the sheet at index (counted from 0), clamped to 1..total.
std::string ScanningProgressText(uint32_t index, uint32_t total);

// The driver's wait callback while a manually fed sheet is awaited: a modeless "Waiting for
// sheet..." dialog over `owner` with a "Cancel" button.
class WaitingForSheet {
public:
    static void SetOwner(QWidget* owner);
    static bool Callback(int32_t* state);
    static QDialog* Dialog();
    static void PressCancel();
};
