// The loopback test dialog: "&Run" starts the passes on the worker, "&Stop" ends them after the
// current pass; each pass is a line of the list and a tick of the timeline. Escape and the
// title-bar close during a run ask for the stop; the dialog ends once the worker has finished.
#pragma once

#include <QDialog>

#include <chrono>

#include "utilities/worker/DialogWorker.h"
#include "utilities/loopback/LoopbackTest.h"

class LoopbackTimeline;
class QLabel;
class QPushButton;
class QTimer;
class TabStopList;
struct UtilityContext;

inline constexpr const char* LoopbackStartTitle = "Error Starting Loopback Test";
inline constexpr int LoopbackClockMs = 100;

struct LoopbackReport {
    bool end = false;  // the run is over (posted last)
    LoopbackPass pass;
};

class LoopbackDialog : public QDialog {
    Q_OBJECT
public:
    LoopbackDialog(QWidget* owner, LoopbackRunner::LinkFor links, int mode, uint32_t passLimit = LoopbackPassLimit);
    ~LoopbackDialog() override;

    TabStopList& List() { return *list; }
    QLabel& LastError() { return *lastError; }
    QLabel& Elapsed() { return *elapsed; }
    QPushButton& RunButton() { return *runButton; }
    QPushButton& CloseButton() { return *closeButton; }
    LoopbackTimeline& Timeline() { return *timeline; }
    bool Running() const { return worker.Busy(); }

public slots:
    void reject() override;

private:
    void RunOrStop();
    void Show(const LoopbackReport& report);
    void Tick();

    LoopbackRunner runner;  // used by the worker thread only while a run lasts
    uint32_t passLimit;
    std::chrono::steady_clock::time_point start;
    bool closeWhenDone = false;
    TabStopList* list = nullptr;
    QLabel* lastError = nullptr;
    QLabel* elapsed = nullptr;
    QPushButton* runButton = nullptr;
    QPushButton* closeButton = nullptr;
    LoopbackTimeline* timeline = nullptr;
    QTimer* clock = nullptr;
    // Last: joined before the runner and the links it uses go away.
    DialogWorker<LoopbackReport> worker;
};

// The operation of the three menu items; argument is the mode.
bool LoopbackTest(UtilityContext& context, int mode, bool fromCommandLine);
