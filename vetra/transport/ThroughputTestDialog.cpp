/*
 * Runs a sheet-reading loop on a worker thread and shows elapsed time, count and hourly rate in
 * three fields. RunPressed starts the worker, which first has OnStarted clear the display, then
 * calls OnSheet after each read and at last posts OnFinished. These three run on the dialog's
 * thread, so widgets, meter and rolling window need no lock. Control passes between the threads
 * through the atomic state: Starting when the worker is launched, Running from OnStarted, Stopping
 * on request and Idle once the worker is joined.
 */
#include "vetra/transport/ThroughputTestDialog.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/ThreadHandOff.h"
#include "vetra/core/SheetSource.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/transport/RunStopButtons.h"
#include "drivers/interface/SheetRecord.h"

namespace {

// Each number serves twice, as the key in fields and as the label's object name.
constexpr int ElapsedField = 4700, CountField = 4701, RateField = 4702;

}  // namespace

// The meter and the clock member copy the same clock, so the rate field and the rate chart share
// one time base.
ThroughputTestDialog::ThroughputTestDialog(QWidget* owner, SheetSource& source, MonotonicClock clock)
    : QDialog(owner), source(source), meter(clock), clock(clock) {
    setObjectName("THROUGHPUTTEST");
    setWindowTitle("Throughput Test");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const std::pair<int, const char*> rows[] = {
        {ElapsedField, "Elapsed Time"}, {CountField, "Sheets Scanned"}, {RateField, "Sheets Per Hour"}};
    int r = 0;
    for (const auto& [id, caption] : rows) {
        grid->addWidget(new QLabel(caption, this), r, 0);
        auto* field = new QLabel(this);
        field->setObjectName(QString::number(id));
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setFrameShape(QFrame::Panel);
        field->setFrameShadow(QFrame::Sunken);
        field->setMinimumWidth(fontMetrics().averageCharWidth() * 14);
        grid->addWidget(field, r++, 1);
        fields[id] = field;
    }
    layout->addLayout(grid);
    buttons = std::make_unique<RunStopButtons>(this);
    run = buttons->run;
    close = buttons->close;
    auto* chart = new QPushButton("Rate C&hart...", this);  // the one control added to the dialog
    chart->setObjectName("chart");
    // Without this, Qt could make the chart button the one that Enter presses in a dialog.
    chart->setAutoDefault(false);
    buttons->Row()->insertWidget(0, chart);
    connect(chart, &QPushButton::clicked, this, &ThroughputTestDialog::ShowChart);
    layout->addLayout(buttons->Row());
    connect(run, &QPushButton::clicked, this, &ThroughputTestDialog::RunPressed);
    connect(close, &QPushButton::clicked, this, &ThroughputTestDialog::reject);
    timer = new QTimer(this);
    timer->setInterval(25);
    connect(timer, &QTimer::timeout, this, &ThroughputTestDialog::OnTimer);

    // The reads' messages belong to this window and run on its thread.
    previousMessageOwner = source.SetMessageOwner(this);
    // The second callback answers true whenever the state is not Running, so also as soon as a
    // stop has been asked for.
    source.RunWindowsThrough([this](const std::function<void()>& window) { RunOnThreadOf(this, window); },
                             [this] { return state.load(std::memory_order_acquire) != ThroughputState::Running; });
}

ThroughputTestDialog::~ThroughputTestDialog() {
    // Only reached with a run active when the dialog is torn down from outside its loop: stop
    // the worker and keep serving the windows it may wait in until it has ended.
    if (worker.joinable()) {
        state.store(ThroughputState::Stopping, std::memory_order_release);
        for (;;) {
            {
                std::unique_lock lock(doneMutex);
                if (doneChanged.wait_for(lock, std::chrono::milliseconds(20), [&] { return workerDone; })) break;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        worker.join();
    }
    // Both callbacks captured this dialog, and the source outlives it, so they are replaced by
    // empty ones before the earlier message owner is put back.
    source.RunWindowsThrough({}, {});
    source.SetMessageOwner(previousMessageOwner);
}

// An id without a field gives an empty string, the same as a field that has been cleared.
QString ThroughputTestDialog::Field(int id) const {
    auto it = fields.find(id);
    return it == fields.end() ? QString() : it->second->text();
}

void ThroughputTestDialog::reject() {
    switch (State()) {
    case ThroughputState::Idle: QDialog::reject(); break;
    case ThroughputState::Running:
        RunPressed();  // "&Stop"
        break;
    default: break;  // starting or stopping: the run ends by itself
    }
}

void ThroughputTestDialog::RunPressed() {
    switch (State()) {
    case ThroughputState::Idle: {
        JoinWorker();  // a worker of an earlier run has posted its end; it is gone or nearly
        // Leaving Idle before the thread exists makes a second press fall through to the default
        // case instead of starting another worker.
        state.store(ThroughputState::Starting, std::memory_order_release);
        {
            std::lock_guard lock(doneMutex);
            workerDone = false;
        }
        worker = std::thread([this] { Worker(); });
        break;
    }
    case ThroughputState::Running:
        // The button only asks for the stop: the worker sees the state before its next read, and
        // OnFinished restores the buttons.
        run->setText("Stopping...");
        state.store(ThroughputState::Stopping, std::memory_order_release);
        break;
    default: break;
    }
}

void ThroughputTestDialog::Worker() {
    // The loop below runs only while the state is Running, which OnStarted sets, so this call has
    // to be complete before the loop first looks.
    RunOnThreadOf(this, [this] { OnStarted(); });
    RunThroughputSheets(
        source, [this] { return state.load(std::memory_order_acquire) == ThroughputState::Running; },
        [this] { RunOnThreadOf(this, [this] { OnSheet(); }); });
    // Posted without waiting, because OnFinished joins this thread: if each waited for the other,
    // neither would end.
    PostToThreadOf(this, [this] { OnFinished(); });
    {
        std::lock_guard lock(doneMutex);
        workerDone = true;
    }
    doneChanged.notify_all();
}

void ThroughputTestDialog::OnStarted() {
    for (auto& [id, field] : fields) field->clear();
    buttons->ShowRunning(true);
    meter.Reset();
    rolling.Reset();
    // Stored last, so that no sheet is read before the meter and the rolling window are empty.
    state.store(ThroughputState::Running, std::memory_order_release);
}

void ThroughputTestDialog::OnSheet() {
    const ThroughputMeter::SheetTexts texts = meter.OnSheet();
    fields[CountField]->setText(QString::fromStdString(texts.count));
    // The elapsed time starts with the first sheet, not with the button, and the rate field stays
    // blank until the second.
    if (texts.first)
        timer->start();
    else
        fields[RateField]->setText(QString::fromStdString(texts.rate));
    rolling.OnSheet(clock());
    emit SheetCounted();
}

void ThroughputTestDialog::OnTimer() { fields[ElapsedField]->setText(QString::fromStdString(meter.Elapsed())); }

void ThroughputTestDialog::OnFinished() {
    timer->stop();
    // Brings the elapsed field up to the end of the run, since the last tick may be one interval
    // old. If no sheet was read the field stays blank.
    if (meter.Started()) OnTimer();
    buttons->ShowRunning(false);
    JoinWorker();  // the worker posted this as its last act: the join does not wait on it
    state.store(ThroughputState::Idle, std::memory_order_release);
    emit Finished();
}

void ThroughputTestDialog::JoinWorker() {
    // Joining a thread that was never started or is already joined throws, hence the test.
    if (worker.joinable()) worker.join();
}

// The chart refers to the rolling window's own list of rates, so a repaint is enough to show a new
// sheet.
void ThroughputTestDialog::ShowChart() {
    // Modal, but the run goes on under it: the worker's calls are served by this loop too.
    auto* chart = new ThroughputRateChart(nullptr, rolling.Rates());
    ChartWindow window(this, "THROUGHPUTCHART", "Sheets Per Hour Chart", chart);
    // With the chart as receiver, Qt drops the connection when the chart is destroyed, while the
    // run may continue.
    connect(this, &ThroughputTestDialog::SheetCounted, chart, qOverload<>(&QWidget::update));
    RunDialog(window);
}
