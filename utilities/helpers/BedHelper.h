// "Bed Helper" with its two displays, "Display A/D Values" and "Display Bed Status". The dialogs
// are views: the routines are in BedRoutines.h, the thread and reports in DialogWorker.h.
#pragma once

#include <QDialog>
#include <atomic>
#include <optional>

#include "BedRoutines.h"
#include "DialogWorker.h"
#include "FailureReport.h"
#include "HelperViews.h"
#include "UtilitySettings.h"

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

// Completion of a motor run or a feed: the message number to show (0: none).
struct BedCompletion {
    unsigned message = 0;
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

// A display update or the completion of a display's poll.
struct AdReport {
    bool done = false;
    AdValues values;
    WorkerFailure failure;
};

class AdValuesDialog : public QDialog {
public:
    AdValuesDialog(QWidget* owner, ScannerController& bed, Model model, AdStripChart::Clock clock = {});
    ~AdValuesDialog() override;

    // After the dialog has ended: the failure its poll ended with (id 0: none).
    const WorkerFailure& Failure() const { return failure; }

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;  // "&Close", Escape, title bar: stop the poll; the dialog ends on its report
    void closeEvent(QCloseEvent* e) override;

private:
    void Shown(const AdReport& r);

    ScannerController& bed;
    Model model;
    std::atomic<bool> running{false};
    std::atomic<bool> solenoid{false};
    WorkerFailure failure;
    QLabel* values;
    QCheckBox *alert, *solenoidBox;
    AdStripChart* chart;
    DialogWorker<AdReport> worker;
};

struct StatusReport {
    bool done = false;
    BedStatus status{};
    WorkerFailure failure;
};

class BedStatusDialog : public QDialog {
public:
    BedStatusDialog(QWidget* owner, OMRScanner& driver, Model model);
    ~BedStatusDialog() override;
    const WorkerFailure& Failure() const { return failure; }

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Shown(const StatusReport& r);

    OMRScanner& driver;
    Model model;
    std::atomic<bool> running{false};
    WorkerFailure failure;
    QListWidget* list;
    QCheckBox* alert;
    BedStatusGrid* grid;
    DialogWorker<StatusReport> worker;
};

// Runs a display to its end and shows its failure (caption "%s - %s" of title and error text);
// the A/D display then turns the solenoid off on models that have one.
void RunAdValuesDisplay(QWidget* owner, ScannerController& bed, Model model);
void RunBedStatusDisplay(QWidget* owner, OMRScanner& driver, Model model);

// The menu operation.
bool BedHelper(UtilityContext& context, int argument, bool fromCommandLine);
