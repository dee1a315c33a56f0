/*
 * Shows the Bed Helper window and its two live displays over an open scanner, with motor runs,
 * feeds and polls on worker threads so that the windows keep drawing. A button starts a routine,
 * its result or failure comes back as a report, and the report's handler joins the thread,
 * restores the controls and shows the message. Stopping is a request: Escape and the title bar ask
 * a busy worker to end, and the dialog closes on the final report. The displays feed sheets with
 * the same choices as the main window. The scanner connection is opened before the main dialog
 * exists and closed after it is gone.
 */
#include "utilities/helpers/BedHelper.h"
#include "winkit/ui/WindowFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <thread>

#include "winkit/ui/ColumnHeads.h"
#include "winkit/ui/FormatMessageBox.h"
#include "markhub/OMRFactory.h"
#include "winkit/ui/OperatorInteraction.h"
#include "utilities/core/ScannerConnection.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityStrings.h"

namespace {

// Any other driver error: its own text is the message.
FailureRow OwnTextOfDriverErrors() {
    // Rethrowing is how the type behind an exception_ptr is found out. An empty result means that
    // this row does not apply to the error; number 0 goes with a message that brings its own text.
    return [](const std::exception_ptr& error, const std::string& title) -> std::optional<FailureMessage> {
        try {
            std::rethrow_exception(error);
        } catch (const OMRScanner::Error& e) {
            return FailureMessage{0, e.message, title, {}};
        } catch (...) {
            return std::nullopt;
        }
    };
}

// The column titles are placed by character position, so the pitch has to be fixed; the style hint
// asks for a typewriter face where Courier is not installed.
QFont DisplayFont() {
    QFont f(QStringLiteral("Courier"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(30);
    return FollowingProgramFont(f);
}

// The titles over the displays' values, "%02X" each with a blank between them; the values'
// font grows until each title fits over its column.
ColumnHeads* HeadsOver(QWidget* values, std::initializer_list<const char*> titles, QWidget* parent) {
    // Each value takes two digits and a blank, so the columns start at 0, 3, 6 and so on; the
    // tenth title of the bed status starts at 27.
    QList<ColumnHeads::Column> columns;
    QStringList texts;
    int start = 0;
    for (const char* title : titles) {
        columns.push_back({QString::fromUtf8(title), start, 2});
        texts << QString::fromUtf8(title);
        start += 3;
    }
    // This changes the font of the values widget itself. The caller must set the display font
    // before the call and measure text widths after it.
    values->setFont(ColumnHeads::FontForTitles(values->font(), texts, parent->font(), 3));
    auto* heads = new ColumnHeads(columns, values, parent);
    heads->setObjectName(QStringLiteral("heads"));
    return heads;
}

QPushButton* PushButton(const char* text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromUtf8(name));
    // Push buttons in a Qt dialog are auto-default unless told otherwise; with that off, Enter
    // does not start a motor or a feed by way of a default button.
    b->setAutoDefault(false);
    return b;
}

QCheckBox* Check(const char* text, const char* name, QWidget* parent) {
    auto* c = new QCheckBox(QString::fromUtf8(text), parent);
    c->setObjectName(QString::fromUtf8(name));
    return c;
}

// A motor run or a feed, with its failure turned into the message to show.
BedCompletion CompletionOf(const std::function<void()>& routine) {
    // The message number stays 0 when the routine returns normally. A failure is mapped inside the
    // handler, where the current exception is still at hand, so the caller has a completion to
    // post either way.
    BedCompletion c;
    try {
        routine();
    } catch (...) {
        const WorkerFailure failure = MapWorkerFailure(std::current_exception());
        c.message = failure.id;
        c.detail = failure.detail;
    }
    return c;
}

// A display's "&Feed": the feed runs on the poll's own thread, which takes the request at the top of
// its next cycle; the button is back once the display has seen the feed end.
QPushButton* FeedButton(QDialog* dialog, std::atomic<bool>& request) {
    auto* b = PushButton("&Feed", "feed", dialog);
    b->setEnabled(false);  // until the poll runs
    // The flag is held by reference and has to live as long as the button; both displays pass a
    // member of their own. The button is disabled on the click itself, without waiting for a
    // report, and Shown sets it again from each report.
    QObject::connect(b, &QPushButton::clicked, dialog, [b, &request] {
        b->setEnabled(false);
        request.store(true);
    });
    return b;
}

QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QWidget* b : buttons) row->addWidget(b);
    return row;
}

// Runs a display to its end, then shows the failure its poll ended with (caption "%s - %s" of
// title and error text).
template <typename Display, typename... Args>
void RunDisplay(QWidget* owner, const char* title, Args&... args) {
    // The failure is copied out because the dialog, with its poll thread, is destroyed at the end
    // of the block. The message then appears over the owner, after the display has gone.
    WorkerFailure failure;
    {
        Display dialog(owner, args...);
        RunDialog(dialog);
        failure = dialog.Failure();
    }
    if (failure.id) ShowFailure(owner, ComposedCaption(title, failure.text.c_str()), failure.id, failure.detail);
}

}  // namespace

const FailureTable& BedHelperFailureTable() {
    using S = OMRScanner;
    // The rows run from the particular to the general. OwnTextOfDriverErrors accepts every
    // OMRScanner::Error and AnyFailure takes the rest, so a row for a particular error belongs
    // above both.
    static const FailureTable table = {
        FailureOn<OMRFactory::Error>(Msg::ModuleMissing),
        FailureOn<S::DeviceOpenError>(Msg::DeviceOpen, CaptionKind::Title,
                                      [](const S::DeviceOpenError& e) { return std::tuple(e.device); }),
        FailureOn<S::DeviceSetupError>(Msg::DeviceSetup),
        FailureOnDevice(Msg::DeviceCommunication),
        OwnTextOfDriverErrors(),
        AnyFailure(),
    };
    return table;
}

// ---- Bed Helper ----
BedHelperDialog::BedHelperDialog(QWidget* owner, OMRScanner& driver, const UtilitySettings& settings)
    : QDialog(owner),
      driver(driver),
      settings(settings),
      worker(this, [this](const BedCompletion& c) { Completed(c); }) {
    setObjectName(QStringLiteral("BEDHELPER"));
    setWindowTitle(QString::fromUtf8(BedHelperTitle));
    setup = new QGroupBox(QStringLiteral("Setup"), this);
    status = PushButton("Bed &Status...", "bedStatus", setup);
    adValues = PushButton("&A/D Values...", "adValues", setup);
    auto* setupLayout = new QVBoxLayout(setup);
    setupLayout->addWidget(status);
    setupLayout->addWidget(adValues);
    motor = new QGroupBox(QStringLiteral("Motor"), this);
    run = PushButton("&Run", "run", motor);
    (new QVBoxLayout(motor))->addWidget(run);
    feed = new QGroupBox(QStringLiteral("Feed Sheet"), this);
    feedOnce = PushButton("&Feed", "feed", feed);
    feedContinuous = PushButton("Feed C&ontinuous", "feedContinuous", feed);
    prePick = Check("Pre-pic&k", "prePick", feed);
    print = Check("&Print", "print", feed);
    folded = Check("Fol&ded", "folded", feed);
    auto* feedLayout = new QVBoxLayout(feed);
    for (QWidget* w : std::initializer_list<QWidget*>{feedOnce, feedContinuous, prePick, print, folded})
        feedLayout->addWidget(w);
    closeButton = PushButton("&Close", "close", this);
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    left->addWidget(setup);
    left->addWidget(motor);
    left->addStretch();
    layout->addLayout(left);
    layout->addWidget(feed);
    auto* right = new QVBoxLayout;
    right->addWidget(closeButton);
    right->addStretch();
    layout->addLayout(right);

    connect(status, &QPushButton::clicked, this, [this] { OnDisplay(false); });
    connect(adValues, &QPushButton::clicked, this, [this] { OnDisplay(true); });
    connect(run, &QPushButton::clicked, this, [this] { OnRun(); });
    connect(feedOnce, &QPushButton::clicked, this, [this] { OnFeed(); });
    connect(feedContinuous, &QPushButton::clicked, this, [this] { OnFeedContinuous(); });
    connect(closeButton, &QPushButton::clicked, this, [this] { reject(); });
    // The choices are copied out of the check boxes at each change, so the routines on the worker
    // thread read `options` and do not touch widgets, which belong to the window's thread.
    connect(prePick, &QCheckBox::toggled, this, [this](bool on) { options.prePick.store(on); });
    connect(print, &QCheckBox::toggled, this, [this](bool on) { options.print.store(on); });
    connect(folded, &QCheckBox::toggled, this, [this](bool on) { options.folded.store(on); });
    EnableAll(true);
}

BedHelperDialog::~BedHelperDialog() = default;

// The last three boxes also depend on the hardware: on a model without pre-pick the box stays
// disabled after a run as well. "&Close" is disabled with the rest during a run, but Escape and
// the title bar still reach reject.
void BedHelperDialog::EnableAll(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{setup, status, adValues, motor, run, feed, feedOnce,
                                                      feedContinuous, closeButton})
        w->setEnabled(enabled);
    prePick->setEnabled(enabled && HasPrePick(settings.model));
    folded->setEnabled(enabled && settings.IsThicknessCapable());
    print->setEnabled(enabled && settings.transportPrinterInstalled);
}

void BedHelperDialog::StartWorker(QPushButton* button, bool motorRun) {
    // Everything is disabled one by one before the group is enabled again. A child of a disabled
    // group cannot be used, so the group has to come back, and its other controls stay off because
    // they were disabled themselves.
    EnableAll(false);
    button->parentWidget()->setEnabled(true);  // its group stays, with only the button itself
    button->setEnabled(true);
    button->setText(QStringLiteral("&Stop"));
    runningButton = button;
    // The mode is set before the thread starts: Completed leaves it at Idle, and setting it later
    // could overwrite a stop request.
    worker.Control().Set(RunMode::Running);
    const Model model = settings.model;
    worker.Start([this, motorRun, model](ReportLine<BedCompletion>& line) {
        // The routine has returned or thrown before Post is called, so the report is the last
        // thing the thread does and Completed can join it without a long wait.
        line.Post(CompletionOf([&] {
            if (motorRun)
                RunMotor(*driver.GetController(0), model, worker.Control(),
                         [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
            else
                FeedSheets(driver, model, options, worker.Control());
        }));
    });
}

void BedHelperDialog::OnRun() {
    // The button that started the worker is the one left enabled, now reading "&Stop", so a click
    // while the worker is busy means stop.
    if (worker.Busy()) return worker.Control().RequestStop();
    StartWorker(run, true);
}

void BedHelperDialog::OnFeedContinuous() {
    if (worker.Busy()) return worker.Control().RequestStop();
    StartWorker(feedContinuous, false);
}

// One sheet, on the worker as the other runs, so the window keeps drawing while the bed feeds (up
// to the feed's 5-second wait); the controls are disabled until its completion report.
void BedHelperDialog::OnFeed() {
    EnableAll(false);
    // The Idle mode is what sets this feed apart from the continuous one, which calls FeedSheets
    // with the same arguments under Running.
    worker.Control().Set(RunMode::Idle);
    const Model model = settings.model;
    worker.Start([this, model](ReportLine<BedCompletion>& line) {
        line.Post(CompletionOf([&] { FeedSheets(driver, model, options, worker.Control()); }));
    });
}

void BedHelperDialog::Completed(const BedCompletion& c) {
    worker.Join();  // the routine posted this last
    EnableAll(true);
    // Both captions are restored whichever routine ran, so a single feed, which changed neither,
    // needs no case of its own.
    run->setText(QStringLiteral("&Run"));
    feedContinuous->setText(QStringLiteral("Feed C&ontinuous"));
    runningButton = nullptr;
    worker.Control().Set(RunMode::Idle);
    // The message comes before the deferred close, so a failure is still shown over this window
    // when the operator has already asked to leave.
    if (c.message) ShowFailure(this, BedHelperTitle, c.message, c.detail);
    if (closeWhenDone) QDialog::reject();
}

// While the worker is busy the dialog must stay, since the routine uses its `options` and its run
// control. The wish to close is noted, and Completed carries it out.
void BedHelperDialog::reject() {
    if (worker.Busy()) {
        closeWhenDone = true;
        worker.Control().RequestStop();
        return;
    }
    QDialog::reject();
}

void BedHelperDialog::closeEvent(QCloseEvent* e) {
    if (worker.Busy()) {
        // Ignoring the event keeps the window open; reject then notes the close and asks the
        // routine to stop.
        e->ignore();
        reject();
        return;
    }
    QDialog::closeEvent(e);
}

void BedHelperDialog::OnDisplay(bool ad) {
    // The displays get a pointer to this dialog's choices, so their "&Feed" follows the check
    // boxes set here.
    if (ad)
        RunAdValuesDisplay(this, driver, settings.model, &options);
    else
        RunBedStatusDisplay(this, driver, settings.model, &options);
}

// ---- Display A/D Values ----
AdValuesDialog::AdValuesDialog(QWidget* owner, OMRScanner& driver, Model model, const FeedOptions* options,
                               AdStripChart::Clock clock)
    : QDialog(owner), driver(driver), model(model), options(options), poll(this, [this](const AdReport& r) {
          Shown(r);
      }) {
    setObjectName(QStringLiteral("ADVALUES"));
    setWindowTitle(QString::fromUtf8(AdValuesTitle));
    auto* layout = new QVBoxLayout(this);
    // The values at the left, the chart of the last minute beside them.
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    values = new QLabel(this);
    values->setObjectName(QStringLiteral("values"));
    values->setFont(DisplayFont());
    left->addWidget(HeadsOver(values, {"Input", "Output", "Thick"}, this));
    // Measured after HeadsOver, which may have enlarged the font: three values of two digits, each
    // followed by a blank.
    values->setMinimumWidth(QFontMetrics(values->font()).horizontalAdvance(QStringLiteral("00 00 00 ")));
    left->addWidget(values);
    left->addStretch(1);
    row->addLayout(left);
    chart = new AdStripChart(this, std::move(clock));
    row->addWidget(chart, 1);
    layout->addLayout(row, 1);
    alert = Check("Sound &Alert When Value Changes", "alert", this);
    solenoidBox = Check("Energize Thickness Roller &Solenoid", "solenoid", this);
    solenoidBox->setEnabled(HasThicknessSensor(model));
    // The box just sets a flag; the poll passes it to the poller on its next cycle, so the
    // window's thread does not talk to the controller while the poll does.
    connect(solenoidBox, &QCheckBox::toggled, this, [this](bool on) { solenoid.store(on); });
    layout->addWidget(alert);
    layout->addWidget(solenoidBox);
    feedButton = FeedButton(this, feedRequest);
    auto* closeButton = PushButton("&Close", "close", this);
    connect(closeButton, &QPushButton::clicked, this, [this] { reject(); });
    layout->addLayout(ButtonRow({feedButton, closeButton}));
}

void AdValuesDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The outer function runs on the worker thread, so the poller is made there and not in the
    // window's thread. It is held by shared_ptr because a std::function must be copyable.
    poll.Start([this]() -> DisplayPoll<AdReport>::Cycle {
        return [poller = std::make_shared<AdFeedPoller>(driver, model, options), this] {
            // exchange takes the request and clears it in one step, so one click gives one feed; a
            // separate load and store could wipe out a click made between them.
            return poller->Cycle(solenoid.load(), feedRequest.exchange(false));
        };
    });
}

void AdValuesDialog::Shown(const AdReport& r) {
    // The button is set before the early return, because a report may bring a change of the feed's
    // state alone. When a feed ends with the values unchanged, the button comes back without a new
    // chart point or a beep.
    feedButton->setEnabled(!r.feeding);
    // Before the first report `lastShown` is empty and equals no reading, so the first values are
    // shown in any case.
    if (lastShown == r.values) return;  // only the feed's state changed
    lastShown = r.values;
    values->setText(QString::fromStdString(AdText(r.values)));
    chart->Add(r.values);
    if (alert->isChecked()) QApplication::beep();
}

void AdValuesDialog::reject() {
    // With a poll running this just asks it to stop. The poll's last report then ends the dialog
    // through done(), which does not pass through here again.
    if (!poll.Stop()) QDialog::reject();
}

void AdValuesDialog::closeEvent(QCloseEvent* e) {
    if (!poll.StopInsteadOfClose(e)) QDialog::closeEvent(e);
}

void RunAdValuesDisplay(QWidget* owner, OMRScanner& driver, Model model, const FeedOptions* options) {
    RunDisplay<AdValuesDialog>(owner, AdValuesTitle, driver, model, options);
    // RunDisplay has returned, so the poll thread is joined and no longer uses the controller.
    // This step follows a poll that failed as well as one that was stopped, whatever the check box
    // said.
    AdPoller(*driver.GetController(0), model).SolenoidOff();
}

// ---- Display Bed Status ----
BedStatusDialog::BedStatusDialog(QWidget* owner, OMRScanner& driver, Model model, const FeedOptions* options)
    : QDialog(owner), driver(driver), model(model), options(options), poll(this, [this](const BedStatusReport& r) {
          Shown(r);
      }) {
    setObjectName(QStringLiteral("BEDSTATUS"));
    setWindowTitle(QString::fromUtf8(BedStatusTitle));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    list = new QListWidget(this);
    list->setObjectName(QStringLiteral("list"));
    list->setFont(DisplayFont());
    left->addWidget(
        HeadsOver(list, {"Cmd", "Bed", "Hop", "Pick", "Ds12", "Ds34", "Ds56", "Print", "Sel", "Thick"}, this));
    // Ten values of two digits with nine blanks between them make 29 characters; 31 leaves two to
    // spare.
    list->setMinimumWidth(QFontMetrics(list->font()).horizontalAdvance(QString(31, QLatin1Char('0'))));
    left->addWidget(list);
    row->addLayout(left);
    grid = new BedStatusGrid(this);
    row->addWidget(grid);
    layout->addLayout(row);
    alert = Check("Sound &Alert When Status Changes", "alert", this);
    // Unlike the A/D display, this one starts with the alert on, so the first status shown already
    // beeps.
    alert->setChecked(true);
    layout->addWidget(alert);
    feedButton = FeedButton(this, feedRequest);
    auto* closeButton = PushButton("&Close", "close", this);
    connect(closeButton, &QPushButton::clicked, this, [this] { reject(); });
    layout->addLayout(ButtonRow({feedButton, closeButton}));
    // A large font makes the list and the grid side by side wider than the screen: the grid
    // then stands under the list.
    const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    // The width is asked for while the two still stand side by side. On a screen with 1920 usable
    // pixels the limit is 1824.
    if (screen && layout->sizeHint().width() > screen->availableGeometry().width() * 95 / 100)
        row->setDirection(QBoxLayout::TopToBottom);
}

void BedStatusDialog::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // As in the A/D display, the poller is made on the worker thread and lives as long as the
    // cycle function that holds it.
    poll.Start([this]() -> DisplayPoll<BedStatusReport>::Cycle {
        return [poller = std::make_shared<BedStatusPoller>(driver, model, options), this] {
            return poller->Cycle(feedRequest.exchange(false));
        };
    });
}

void BedStatusDialog::Shown(const BedStatusReport& report) {
    feedButton->setEnabled(!report.feeding);
    if (lastShown == report.status) return;  // only the feed's state changed
    lastShown = report.status;
    // The list keeps a line for each change as a history, and selecting the last line keeps the
    // newest in view; the grid is given just the latest status.
    list->addItem(QString::fromStdString(BedStatusText(report.status)));
    list->setCurrentRow(list->count() - 1);
    grid->Show(report.status);
    if (alert->isChecked()) QApplication::beep();
}

void BedStatusDialog::reject() {
    if (!poll.Stop()) QDialog::reject();
}

void BedStatusDialog::closeEvent(QCloseEvent* e) {
    if (!poll.StopInsteadOfClose(e)) QDialog::closeEvent(e);
}

void RunBedStatusDisplay(QWidget* owner, OMRScanner& driver, Model model, const FeedOptions* options) {
    RunDisplay<BedStatusDialog>(owner, BedStatusTitle, driver, model, options);
}

// ---- The menu operation ----
bool BedHelper(UtilityContext& context, int, bool) {
    try {
        // The connection is made inside the try, so a scanner that cannot be opened is reported
        // through the failure table and no dialog appears.
        ScannerConnection connection(context, false, true);
        {
            // The inner block destroys the dialog, and with it joins its worker, before the
            // connection is closed under it.
            BedHelperDialog dialog(context.parent, connection.Driver(), context.settings);
            RunDialog(dialog);
        }
        // Closing here, and not leaving it to the destructor, lets a failure to close reach the
        // handler below.
        connection.Close();
    } catch (...) {
        // Failures of runs and feeds do not come this way, since Completed has shown them already;
        // the operation still returns true after one of those.
        ReportFailure(context.parent, BedHelperFailureTable(), std::current_exception(), BedHelperTitle);
        return false;
    }
    return true;
}
