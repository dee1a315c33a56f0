// "Bed Helper" with its two displays, "Display A/D Values" and "Display Bed Status". The dialogs
// are views: the routines are in BedRoutines.h, the thread and reports in DialogWorker.h.
#pragma once

#include <QCloseEvent>
#include <QDialog>
#include <atomic>
#include <functional>
#include <optional>
#include <utility>

#include "utilities/helpers/BedRoutines.h"
#include "utilities/worker/DialogWorker.h"
#include "utilities/core/FailureReport.h"
#include "utilities/helpers/HelperViews.h"
#include "utilities/core/UtilitySettings.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
struct UtilityContext;

inline constexpr const char* BedHelperTitle = "Bed Helper";
inline constexpr const char* AdValuesTitle = "Display A/D Values";
inline constexpr const char* BedStatusTitle = "Display Bed Status";

// Opening and closing failures: factory 2, device open 3, setup 4, device 5, any other driver
// error its own text, else 1.
const FailureTable& BedHelperFailureTable();

// Completion of a motor run or a feed: the message number to show (0: none) and the line
// naming the controller that failed.
struct BedCompletion {
    unsigned message = 0;
    std::string detail;
};

class BedHelperDialog : public QDialog {
public:
    BedHelperDialog(QWidget* owner, OMRScanner& driver, const UtilitySettings& settings);
    ~BedHelperDialog() override;

    bool Busy() const { return worker.Busy(); }

protected:
    void reject() override;  // Escape: as "&Stop" while a run goes on; the dialog ends after it
    void closeEvent(QCloseEvent* e) override;

private:
    void OnRun();
    void OnFeed();
    void OnFeedContinuous();
    void OnDisplay(bool adValues);
    void StartWorker(QPushButton* button, bool motor);
    void Completed(const BedCompletion& c);
    void EnableAll(bool enabled);

    OMRScanner& driver;
    UtilitySettings settings;
    FeedOptions options;
    bool closeWhenDone = false;
    QPushButton* runningButton = nullptr;
    QGroupBox *setup, *motor, *feed;
    QPushButton *status, *adValues, *run, *feedOnce, *feedContinuous, *closeButton;
    QCheckBox *prePick, *print, *folded;
    DialogWorker<BedCompletion> worker;  // last: joined before the rest goes
};

// What both displays share: a poll on a worker thread from the first show until the dialog
// closes. "&Close", Escape and the title bar stop the poll, and the dialog ends on the poll's
// completion report, keeping the failure the poll ended with. A display keeps it as its last
// member (joined before the rest goes) and hands its showEvent, reject and closeEvent to it.
template <typename Value>
class DisplayPoll {
public:
    // Made on the worker thread: each call of the cycle it returns gives a changed value or
    // nothing.
    using Cycle = std::function<std::optional<Value>()>;

    DisplayPoll(QDialog* dialog, std::function<void(const Value&)> show)
        : dialog(dialog), show(std::move(show)), worker(dialog, [this](const Report& r) { Received(r); }) {}
    ~DisplayPoll() { running.store(false); }

    // From showEvent: starts the poll at the first show.
    void Start(std::function<Cycle()> makeCycle) {
        if (worker.Started() || running.load()) return;
        running.store(true);
        worker.Start([this, makeCycle = std::move(makeCycle)](ReportLine<Report>& line) {
            Report end;
            end.done = true;
            try {
                Cycle cycle = makeCycle();
                PollWhile(running, PollFloor, [&] {
                    if (auto value = cycle()) line.Tell({false, std::move(*value), {}});
                });
            } catch (...) {
                end.failure = MapWorkerFailure(std::current_exception());
            }
            line.Post(end);
        });
    }
    // From reject: true when a poll was running and is now asked to stop (the dialog then ends
    // on its report); false when the dialog may end at once.
    bool Stop() {
        if (!worker.Busy()) return false;
        running.store(false);
        return true;
    }
    // From closeEvent: true when the close was turned into a stop.
    bool StopInsteadOfClose(QCloseEvent* e) {
        if (!Stop()) return false;
        e->ignore();
        return true;
    }
    const WorkerFailure& Failure() const { return failure; }

private:
    struct Report {
        bool done = false;
        Value value{};
        WorkerFailure failure;
    };

    void Received(const Report& r) {
        if (!r.done) return show(r.value);
        worker.Join();
        running.store(false);
        failure = r.failure;
        dialog->done(failure.id ? QDialog::Rejected : QDialog::Accepted);
    }

    QDialog* dialog;
    std::function<void(const Value&)> show;
    std::atomic<bool> running{false};
    WorkerFailure failure;
    DialogWorker<Report> worker;  // last: joined before the rest goes
};

// Both displays: besides the readings, "&Feed" feeds one sheet with the Bed Helper's choices
// (pre-pick, print, folded) while the poll goes on showing every change the sheet makes on its way.
class AdValuesDialog : public QDialog {
public:
    AdValuesDialog(QWidget* owner, OMRScanner& driver, Model model, const FeedOptions* options = nullptr,
                   AdStripChart::Clock clock = {});

    // After the dialog has ended: the failure its poll ended with (id 0: none).
    const WorkerFailure& Failure() const { return poll.Failure(); }

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;  // "&Close", Escape, title bar: stop the poll; the dialog ends on its report
    void closeEvent(QCloseEvent* e) override;

private:
    void Shown(const AdReport& report);

    OMRScanner& driver;
    Model model;
    const FeedOptions* options;
    std::atomic<bool> solenoid{false};
    std::atomic<bool> feedRequest{false};  // read by the poll at the top of its next cycle
    std::optional<AdValues> lastShown;
    QLabel* values;
    QCheckBox *alert, *solenoidBox;
    QPushButton* feedButton;
    AdStripChart* chart;
    DisplayPoll<AdReport> poll;
};

class BedStatusDialog : public QDialog {
public:
    BedStatusDialog(QWidget* owner, OMRScanner& driver, Model model, const FeedOptions* options = nullptr);
    const WorkerFailure& Failure() const { return poll.Failure(); }

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Shown(const BedStatusReport& report);

    OMRScanner& driver;
    Model model;
    const FeedOptions* options;
    std::atomic<bool> feedRequest{false};  // read by the poll at the top of its next cycle
    std::optional<BedStatus> lastShown;
    QListWidget* list;
    QCheckBox* alert;
    QPushButton* feedButton;
    BedStatusGrid* grid;
    DisplayPoll<BedStatusReport> poll;
};

// Runs a display to its end and shows its failure (caption "%s - %s" of title and error text);
// the A/D display then turns the solenoid off on models that have one.
void RunAdValuesDisplay(QWidget* owner, OMRScanner& driver, Model model, const FeedOptions* options = nullptr);
void RunBedStatusDisplay(QWidget* owner, OMRScanner& driver, Model model, const FeedOptions* options = nullptr);

// The menu operation.
bool BedHelper(UtilityContext& context, int argument, bool fromCommandLine);
