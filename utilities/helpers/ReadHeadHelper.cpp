/*
 * Shows both read heads' gain and scan values in one dialog and runs the buttons' actions on them.
 * Gain actions and test scans run directly in the button's handler, where a failure becomes a
 * message box. The other scans go through one scan routine, on the dialog's thread or on the
 * worker, which sends a report per scan and then an end report to Reported. That end report
 * restores the buttons and carries out a postponed close, so each run must send it. The operation
 * function keeps its connection open for as long as the dialog lives.
 */
#include "utilities/helpers/ReadHeadHelper.h"

#include "winkit/ui/WindowFit.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "utilities/helpers/BedRoutines.h"
#include "utilities/core/FailureReport.h"
#include "winkit/ui/FormatMessageBox.h"
#include "winkit/ui/OperatorInteraction.h"
#include "utilities/core/ScannerConnection.h"
#include "utilities/core/UtilityContext.h"

namespace {

QPushButton* PushButton(const char* text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromUtf8(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

ReadHeadHelperDialog::ReadHeadHelperDialog(QWidget* owner, OMRScanner& driver, const UtilitySettings& settings)
    : QDialog(owner), driver(driver), settings(settings), worker(this, [this](const ScanReport& r) { Reported(r); }) {
    setObjectName(QStringLiteral("READHEADHELPER"));
    setWindowTitle(QString::fromUtf8(ReadHeadHelperTitle));
    text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("text"));
    text->setReadOnly(true);
    // The digits line up under the ruler only in a fixed-width font.
    text->setFont(ViewFixedFont());
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setBackgroundRole(QPalette::Window);
    // Room for the larger of its two displays, both heads whole without scrolling.
    text->setMinimumSize(PlainTextViewSize(*text, QString::fromStdString(GainText({})))
                             .expandedTo(PlainTextViewSize(*text, QString::fromStdString(ScanText({})))));
    bars = new HeadBars(this);

    closeButton = PushButton("Cl&ose", "close", this);
    setGain = PushButton("S&et Gain", "setGain", this);
    calibrateGain = PushButton("&Calibrate Gain", "calibrateGain", this);
    readGain = PushButton("&Read Gain", "readGain", this);
    modes = new QGroupBox(QStringLiteral("Scan Mode"), this);
    modeButtons = new QButtonGroup(this);
    auto* modeLayout = new QVBoxLayout(modes);
    const char* const modeTexts[4] = {"Keep &All", "Keep &Lightest", "Keep &Darkest", "Dar&k Scan"};
    const char* const modeNames[4] = {"keepAll", "keepLightest", "keepDarkest", "darkScan"};
    // The index becomes the button's id and later a ScanMode, so both arrays must keep the enum's
    // order: id 2 is "keepDarkest" and KeepDarkest.
    for (int i = 0; i < 4; ++i) {
        auto* r = new QRadioButton(QString::fromUtf8(modeTexts[i]), modes);
        r->setObjectName(QString::fromUtf8(modeNames[i]));
        modeButtons->addButton(r, i);
        modeLayout->addWidget(r);
    }
    // Checked before the handler is connected, so nothing is stored; this agrees with scanMode's
    // initial 0.
    modeButtons->button(0)->setChecked(true);
    // A new choice toggles two buttons, one off and one on; only the one going on may set the
    // mode.
    connect(modeButtons, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on) scanMode.store(id);
    });
    modes->setEnabled(settings.HasLineReadHead());
    scan = PushButton("&Scan", "scan", this);
    scanContinuous = PushButton("Scan Con&tinuous", "scanContinuous", this);
    scan1 = PushButton("Scan &1   (T4)", "scan1", this);
    scan2 = PushButton("Scan &2   (T5)", "scan2", this);

    auto* buttons = new QVBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{closeButton, setGain, calibrateGain, readGain, modes, scan,
                                                      scanContinuous, scan1, scan2})
        buttons->addWidget(w);
    buttons->addStretch();
    auto* views = new QVBoxLayout;
    views->addWidget(text, 1);
    views->addWidget(bars);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(views, 1);
    layout->addLayout(buttons);

    connect(closeButton, &QPushButton::clicked, this, [this] { reject(); });
    connect(setGain, &QPushButton::clicked, this, [this] {
        if (Act([this] { SetGain(Heads()); })) ReadGainAndShow();
    });
    connect(calibrateGain, &QPushButton::clicked, this, [this] {
        if (Act([this] { CalibrateGain(Heads()); })) ReadGainAndShow();
    });
    connect(readGain, &QPushButton::clicked, this, [this] { ReadGainAndShow(); });
    connect(scan1, &QPushButton::clicked, this, [this] { Act([this] { TestScan(Heads(), CommandTestScan1); }); });
    connect(scan2, &QPushButton::clicked, this, [this] { Act([this] { TestScan(Heads(), CommandTestScan2); }); });
    connect(scan, &QPushButton::clicked, this, [this] { OnScan(); });
    connect(scanContinuous, &QPushButton::clicked, this, [this] { OnScanContinuous(); });
}

ReadHeadHelperDialog::~ReadHeadHelperDialog() = default;

QString ReadHeadHelperDialog::Text() const { return text->toPlainText(); }

HeadPair ReadHeadHelperDialog::Heads() {
    return {*driver.GetController(ScannerConnection::TopHead), *driver.GetController(ScannerConnection::BottomHead)};
}

// Catches everything, so that no exception leaves a Qt signal handler; the result tells the caller
// whether to go on.
bool ReadHeadHelperDialog::Act(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (...) {
        const WorkerFailure failure = MapWorkerFailure(std::current_exception());
        ShowFailure(this, ReadHeadHelperTitle, failure.id, failure.detail);
        return false;
    }
}

void ReadHeadHelperDialog::ReadGainAndShow() {
    GainValues gain;
    if (!Act([&] { gain = ReadGain(Heads()); })) return;
    text->setPlainText(QString::fromStdString(GainText(gain)));
    bars->Show(gain.top, gain.bottom);
}

// The continuous button is left out because it is "&Stop" during a run. The mode group is left out
// because the mode may change between scans, and enabling it here would also switch it on without
// a line read head.
void ReadHeadHelperDialog::EnableButtons(bool enabled) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{closeButton, setGain, calibrateGain, readGain, scan, scan1, scan2})
        w->setEnabled(enabled);
}

namespace {

// The scan routine: once, or while the run mode is Running; each scan shown before the next.
void ScanRoutine(HeadPair heads, const std::atomic<int>& mode, bool lineReadHead, const RunControl& control,
                 ReportLine<ScanReport>& line) {
    ScanReport end;
    end.done = true;
    try {
        // The body runs before the test, so an idle control gives exactly one scan. The mode is
        // loaded on each pass, so a radio button clicked during a run counts from the next scan.
        do {
            const uint8_t command = ScanModeCommand(static_cast<ScanMode>(mode.load()), lineReadHead);
            line.Tell({false, ScanHeads(heads, command), 0, {}});
        } while (control.KeepRunning());
    } catch (...) {
        const WorkerFailure failure = MapWorkerFailure(std::current_exception());
        end.message = failure.id;
        end.detail = failure.detail;
    }
    // Sent after a failure as well; without it the dialog would stay in its running state.
    line.Post(end);
}

}  // namespace

void ReadHeadHelperDialog::OnScan() {
    worker.Control().Set(RunMode::Idle);
    const bool lr = settings.HasLineReadHead();
    const HeadPair heads = Heads();
    worker.RunHere([&](ReportLine<ScanReport>& line) { ScanRoutine(heads, scanMode, lr, worker.Control(), line); });
}

void ReadHeadHelperDialog::OnScanContinuous() {
    if (worker.Busy()) return worker.Control().RequestStop();
    EnableButtons(false);
    scanContinuous->setText(QStringLiteral("&Stop"));
    // Set before the worker starts, since an idle control would end the routine after its first
    // scan.
    worker.Control().Set(RunMode::Running);
    const bool lr = settings.HasLineReadHead();
    const HeadPair heads = Heads();
    // The pair and the flag are captured by value because the run outlives this handler; the
    // copied pair still refers to the same controllers.
    worker.Start(
        [this, heads, lr](ReportLine<ScanReport>& line) { ScanRoutine(heads, scanMode, lr, worker.Control(), line); });
}

void ReadHeadHelperDialog::Reported(const ScanReport& r) {
    if (!r.done) {
        text->setPlainText(QString::fromStdString(ScanText(r.scan)));
        bars->Show(r.scan.top.cells, r.scan.bottom.cells);
        return;
    }
    // Join first, then make the dialog usable again. A postponed close comes last, after the
    // failure has been shown.
    worker.Join();
    scanContinuous->setText(QStringLiteral("Scan Con&tinuous"));
    EnableButtons(true);
    worker.Control().Set(RunMode::Idle);
    if (r.message) ShowFailure(this, ReadHeadHelperTitle, r.message, r.detail);
    if (closeWhenDone) QDialog::reject();
}

void ReadHeadHelperDialog::reject() {
    if (worker.Busy()) {
        // The worker still uses the heads and reports to this dialog, so the window stays until
        // Reported sees this flag.
        closeWhenDone = true;
        worker.Control().RequestStop();
        return;
    }
    QDialog::reject();
}

void ReadHeadHelperDialog::closeEvent(QCloseEvent* e) {
    if (worker.Busy()) {
        e->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(e);
}

bool ReadHeadHelper(UtilityContext& context, int, bool) {
    try {
        ScannerConnection connection(context, false, false);
        {
            // The inner block destroys the dialog, and with it the worker, before the connection
            // they use is closed.
            ReadHeadHelperDialog dialog(context.parent, connection.Driver(), context.settings);
            RunDialog(dialog);
        }
        connection.Close();
    } catch (...) {
        ReportFailure(context.parent, StandardFailureTable(), std::current_exception(), ReadHeadHelperTitle);
        return false;
    }
    return true;
}
