// "Throughput Test": sheets per hour, read on a worker thread. The worker makes every scanner
// call of a run; every window a read raises runs on the user-interface thread while the worker
// waits for it. Escape and the close box stop a run instead of closing the dialog.
#pragma once

#include <QDialog>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "vetra/transport/TransportCharts.h"
#include "winkit/ui/ThreadHandOff.h"  // RunOnThreadOf
#include "vetra/transport/TransportRules.h"
#include "vetra/transport/TransportRuns.h"

class QLabel;
class QPushButton;
class QTimer;
class RunStopButtons;
class SheetSource;

enum class ThroughputState : int { Idle, Starting, Running, Stopping };

class ThroughputTestDialog : public QDialog {
    Q_OBJECT
public:
    // The source (an open scanner) must outlive the dialog; while the dialog lasts the windows
    // of its reads belong to it and run on its thread. clock gives milliseconds.
    ThroughputTestDialog(QWidget* owner, SheetSource& source, MonotonicClock clock = SteadyClockMilliseconds());
    ~ThroughputTestDialog() override;

    ThroughputState State() const { return state.load(std::memory_order_acquire); }
    QString Field(int id) const;
    QPushButton* RunButton() const { return run; }
    QPushButton* CloseButton() const { return close; }
    // Sheets per hour over a rolling window of sheets (the rate chart's points), newest last.
    const std::vector<double>& RecentRates() const { return rolling.Rates(); }

signals:
    void SheetCounted();
    void Finished();

protected:
    void reject() override;

private:
    void RunPressed();
    void Worker();
    void OnStarted();
    void OnSheet();
    void OnFinished();
    void OnTimer();
    void JoinWorker();
    void ShowChart();

    SheetSource& source;
    QWidget* previousMessageOwner = nullptr;
    ThroughputMeter meter;
    MonotonicClock clock;
    std::atomic<ThroughputState> state{ThroughputState::Idle};
    std::thread worker;
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    bool workerDone = true;
    std::map<int, QLabel*> fields;
    std::unique_ptr<RunStopButtons> buttons;
    QPushButton* run;
    QPushButton* close;
    QTimer* timer;
    RollingRate rolling;
};
