// "Read Head Helper": gain, scans in the heads' test modes and the raw values per cell, as text
// and as bars. A view over ReadHeadRoutines.h; the continuous scan runs on a DialogWorker.
#pragma once

#include <QDialog>
#include <atomic>
#include <string>

#include "utilities/worker/DialogWorker.h"
#include "utilities/helpers/HelperViews.h"
#include "utilities/helpers/ReadHeadRoutines.h"
#include "utilities/core/UtilitySettings.h"

class QButtonGroup;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class OMRScanner;
struct UtilityContext;

inline constexpr const char* ReadHeadHelperTitle = "Read Head Helper";

// A scan to show, or the end of a scan run with its message number (0: none) and the line
// naming the controller that failed.
struct ScanReport {
    bool done = false;
    ScanValues scan;
    unsigned message = 0;
    std::string detail;
};

class ReadHeadHelperDialog : public QDialog {
public:
    ReadHeadHelperDialog(QWidget* owner, OMRScanner& driver, const UtilitySettings& settings);
    ~ReadHeadHelperDialog() override;

    QString Text() const;
    bool Busy() const { return worker.Busy(); }

protected:
    void reject() override;  // Escape or "Cl&ose" while scanning: stop, end after the report
    void closeEvent(QCloseEvent* e) override;

private:
    HeadPair Heads();
    // Runs a button's action; a failure is shown and the following "&Read Gain" skipped.
    bool Act(const std::function<void()>& action);
    void ReadGainAndShow();
    void OnScan();
    void OnScanContinuous();
    void Reported(const ScanReport& r);
    void EnableButtons(bool enabled);

    OMRScanner& driver;
    UtilitySettings settings;
    std::atomic<int> scanMode{0};  // written by the radio buttons, read by the scan
    bool closeWhenDone = false;
    QPlainTextEdit* text;
    HeadBars* bars;
    QGroupBox* modes;
    QButtonGroup* modeButtons;
    QPushButton *closeButton, *setGain, *calibrateGain, *readGain, *scan, *scanContinuous, *scan1, *scan2;
    DialogWorker<ScanReport> worker;  // last: joined before the rest goes
};

bool ReadHeadHelper(UtilityContext& context, int argument, bool fromCommandLine);
