/*
 * Runs loopback passes from a dialog and opens the scanner link they need. LoopbackTest opens the
 * connection, shows the dialog and closes the connection afterwards. RunOrStop starts the runner
 * on the worker, which sends a report for each pass and a closing one after the last; Show turns
 * these into list lines, timeline ticks and error text. The run control is what both sides share:
 * the dialog requests a stop there and the runner looks at it between passes. The buttons return
 * to their idle state only when the closing report arrives.
 */
#include "utilities/loopback/LoopbackDialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <optional>

#include "winkit/ui/FormatMessageBox.h"
#include "utilities/loopback/LoopbackTimeline.h"
#include "utilities/core/ScannerConnection.h"
#include "winkit/ui/TabStopList.h"
#include "winkit/ui/WindowFit.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityStrings.h"

// The links are moved into the runner, so whatever they refer to must outlive the dialog. Show
// touches widgets, which Qt permits only in the GUI thread.
LoopbackDialog::LoopbackDialog(QWidget* owner, LoopbackRunner::LinkFor links, int mode, uint32_t passLimit)
    : QDialog(owner),
      runner(std::move(links), mode),
      passLimit(passLimit),
      worker(this, [this](const LoopbackReport& r) { Show(r); }) {
    setObjectName(QStringLiteral("LOOPBACKTEST"));
    setWindowTitle(QString::fromUtf8(LoopbackCaption(mode)));

    auto* notes = new QGroupBox(QStringLiteral("Test Notes:"), this);
    auto* note = new QLabel(QString::fromUtf8(LoopbackNote(mode)), notes);
    note->setWordWrap(true);
    (new QVBoxLayout(notes))->addWidget(note);

    auto* elapsedLabel = new QLabel(QStringLiteral("Elapsed Time"), this);
    elapsed = new QLabel(this);
    elapsed->setObjectName(QStringLiteral("elapsed"));
    elapsed->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Room for the longest time shown, "99:59:59.9".
    elapsed->setMinimumWidth(elapsed->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.0 ")) +
                             2 * elapsed->frameWidth() + elapsed->fontMetrics().averageCharWidth());

    list = new TabStopList(this);
    list->setObjectName(QStringLiteral("passes"));
    // Five stops serve six columns, since the first starts at the left edge; LoopbackPassLine
    // writes the matching five tabs.
    list->SetTabStops({40, 70, 100, 130, 160});
    list->setMinimumHeight(ListHeightFor(*list, 8));
    QWidget* titles =
        list->MakeColumnTitles({QStringLiteral("Pass#"), QStringLiteral("Bed"), QStringLiteral("Top"),
                                QStringLiteral("Bottom"), QStringLiteral("Printer"), QStringLiteral("#Fails")},
                               this);

    timeline = new LoopbackTimeline(this);

    auto* errorBox = new QGroupBox(QStringLiteral("Last Error Message:"), this);
    lastError = new QLabel(QStringLiteral("None."), errorBox);
    lastError->setObjectName(QStringLiteral("lastError"));
    lastError->setWordWrap(true);
    // A pass yields at most one message per channel, so four text lines are reserved.
    lastError->setMinimumHeight(4 * lastError->fontMetrics().height());
    lastError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    (new QVBoxLayout(errorBox))->addWidget(lastError);

    runButton = new QPushButton(QStringLiteral("&Run"), this);
    runButton->setObjectName(QStringLiteral("run"));
    runButton->setDefault(true);
    closeButton = new QPushButton(QStringLiteral("&Close"), this);
    closeButton->setObjectName(QStringLiteral("close"));
    // An auto-default button would take over Enter when focused; this leaves Enter with the run
    // button.
    closeButton->setAutoDefault(false);

    auto* time = new QHBoxLayout;
    time->addWidget(elapsedLabel);
    time->addWidget(elapsed);
    time->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(runButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(notes);
    layout->addLayout(time);
    layout->addWidget(titles);
    layout->addWidget(list, 1);
    layout->addWidget(timeline);
    layout->addWidget(errorBox);
    layout->addLayout(buttons);

    clock = new QTimer(this);
    clock->setInterval(LoopbackClockMs);
    connect(clock, &QTimer::timeout, this, &LoopbackDialog::Tick);
    connect(runButton, &QPushButton::clicked, this, &LoopbackDialog::RunOrStop);
    // Close leaves through accept, which has no check for a running worker; RunOrStop therefore
    // disables the button for the length of a run.
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

LoopbackDialog::~LoopbackDialog() = default;

void LoopbackDialog::RunOrStop() {
    // During a run the same button only asks for the stop. The current pass still finishes, and
    // Show resets the buttons when the end is reported.
    if (worker.Busy()) {
        runButton->setText(QStringLiteral("Stopping..."));
        worker.Control().RequestStop();
        return;
    }
    start = std::chrono::steady_clock::now();
    elapsed->clear();
    lastError->clear();
    // Pass numbers start again at 1 in each run, so old ticks must go before new ones are added.
    // The list keeps its earlier lines.
    timeline->Clear();
    runButton->setText(QStringLiteral("&Stop"));
    closeButton->setEnabled(false);
    // Running before the worker starts, so a stop asked for at once is kept.
    worker.Control().Set(RunMode::Running);
    worker.Start([this](ReportLine<LoopbackReport>& line) {
        runner.Run(
            worker.Control(),
            [&line](const LoopbackPass& p) {
                // The report holds its own copy of the pass, as p is only a reference into the
                // running loop.
                line.Tell({false, p});
            },
            passLimit);
        // Sent after Run has returned, so no pass can follow it; its pass part stays at the
        // defaults and Show ignores it.
        line.Post({true, {}});
    });
    clock->start();
}

void LoopbackDialog::Show(const LoopbackReport& report) {
    if (!report.end) {
        list->addItem(QString::fromStdString(LoopbackPassLine(report.pass)));
        list->setCurrentRow(list->count() - 1);
        // A good pass has no text and leaves the field alone, so the last failure stays readable
        // while later passes succeed.
        if (!report.pass.errorText.empty()) lastError->setText(QString::fromStdString(report.pass.errorText));
        timeline->Add(report.pass.pass, report.pass.failed);
        return;
    }
    // The field shows the run's whole time, also for a run shorter than one tick of the clock.
    Tick();
    clock->stop();
    runButton->setText(QStringLiteral("&Run"));
    closeButton->setEnabled(true);
    worker.Control().Set(RunMode::Idle);
    // Joined before the dialog may end below, so no worker thread is left when it closes.
    worker.Join();
    // The base version is called directly: the stop asked for in reject has now been carried out.
    if (closeWhenDone) QDialog::reject();
}

void LoopbackDialog::Tick() {
    // A steady clock keeps the elapsed time right when the system time is changed during a run.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    elapsed->setText(QString::fromStdString(LoopbackElapsedText(static_cast<uint64_t>(ms.count()))));
}

// Escape and the title-bar close do what "&Stop" does while a run lasts; the dialog ends when
// the worker has reported its end.
void LoopbackDialog::reject() {
    if (!worker.Busy()) return QDialog::reject();
    // Only noted here; Show closes the dialog once the end report is in.
    closeWhenDone = true;
    runButton->setText(QStringLiteral("Stopping..."));
    worker.Control().RequestStop();
}

// Returns false only when the connection could not be opened. Failed channels are shown in the
// dialog and do not change the result.
bool LoopbackTest(UtilityContext& context, int mode, bool) {
    std::optional<ScannerConnection> connection;
    try {
        // The optional lets the connection be built inside the try block and still live after it.
        connection.emplace(context, false, false);
    } catch (const OMRScanner::Error& e) {
        FormatMessageBox(context.parent, MessageKind::IconWarning, QString::fromUtf8(LoopbackStartTitle),
                         "Error opening scanner ports: %s", static_cast<const char*>(e.message));
        return false;
    } catch (...) {
        FormatMessageBox(context.parent, MessageKind::IconError, QString::fromStdString(context.programTitle),
                         unsigned{Msg::UnexpectedError});
        return false;
    }
    {
        // The inner block destroys the dialog, with its runner and links, before the connection
        // they refer to is closed.
        ScannerConnection& open = *connection;
        LoopbackDialog dialog(
            context.parent, [&open](int i) -> ScannerController& { return open.Controller(i); }, mode);
        RunDialog(dialog);
    }
    connection->Close();
    return true;
}
