/*
 * Puts the read verification run in front of the operator as Qt dialogs. QtVerificationOperator is
 * what the run talks to: Setup edits a copy of the settings and hands it back only when accepted,
 * and RunProgress keeps the progress dialog open while its timer drives the run one Tick() at a
 * time. Buttons in that dialog only leave requests with the run, which decides by the result of
 * Tick() when the dialog closes. While it is open, the operator's progress pointer names it, so
 * that its figures can be refreshed and the identification, error and image windows can open on
 * top of it.
 */
#include "vetra/verification/ReadVerificationDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "winkit/ui/WindowTick.h"
#include "winkit/ui/DialogControls.h"
#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/PathBrowse.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/core/ProgramTitle.h"
#include "vetra/sheetimage/SheetImage.h"
#include "winkit/ui/TabStopList.h"
#include "winkit/ui/WindowFit.h"

namespace {

// Offers the sixteen levels as hexadecimal digits in order, so that an entry's index is the level
// itself and Scan can read it back without a table. A level above 15 would have no entry and is
// shown as F.
void FillLevels(QComboBox* combo, uint32_t level) {
    for (int i = 0; i < 16; ++i) combo->addItem(QString(QChar("0123456789ABCDEF"[i])));
    combo->setCurrentIndex(static_cast<int>(level < 16 ? level : 15));
}

}  // namespace

// ---- Setup ---------------------------------------------------------------------------------

ReadVerificationSetupDialog::ReadVerificationSetupDialog(QWidget* owner, const ReadVerificationSettings& initial)
    : QDialog(owner), settings(initial) {
    setObjectName("READVERIFICATIONSETUP");
    setWindowTitle("Read Verification Setup");

    auto* fileGroup = new QGroupBox("Template &File", this);
    templatePath = new QLineEdit(fileGroup);
    templatePath->setObjectName("3000");
    // 259 characters and a terminator match the 260 bytes of the buffer in Scan, so the two sizes
    // have to change together.
    templatePath->setMaxLength(259);
    auto* browse = DialogButton(fileGroup, "&Browse...", 3001);
    auto* fileRow = new QHBoxLayout(fileGroup);
    fileRow->addWidget(templatePath, 1);
    fileRow->addWidget(browse);

    highestLow = new QComboBox(this);
    highestLow->setObjectName("3004");
    FillLevels(highestLow, settings.highestLow);
    lowestHigh = new QComboBox(this);
    lowestHigh->setObjectName("3002");
    FillLevels(lowestHigh, settings.lowestHigh);
    auto* lowLabel = new QLabel("Highest Acceptable &Low Level", this);
    // A label takes no focus itself; the buddy makes Alt+L go to the box beside it.
    lowLabel->setBuddy(highestLow);
    auto* highLabel = new QLabel("Lowest Acceptable &High Level", this);
    highLabel->setBuddy(lowestHigh);

    stopOnErrors = new QCheckBox("Stop On &Errors", this);
    stopOnErrors->setObjectName("3006");
    stopOnErrors->setChecked(settings.stopOnErrors);
    resume = new QCheckBox("&Resume Using Previous Statistics", this);
    resume->setObjectName("3007");
    resume->setChecked(settings.resume);
    reportToFile = new QCheckBox("Re&port To File", this);
    reportToFile->setObjectName("3008");
    reportToFile->setChecked(settings.reportToFile);
    reportPath = new QLineEdit(this);
    reportPath->setObjectName("3009");
    reportPath->setMaxLength(259);
    // This field has no label of its own, so a screen reader would otherwise have no name for it.
    reportPath->setAccessibleName("Report File");
    reportPath->setText(QString::fromStdString(settings.reportPath));
    browseReport = DialogButton(this, "Br&owse...", 3010);

    auto* scan = DialogButton(this, "&Scan", 1);
    scan->setDefault(true);
    auto* cancel = DialogButton(this, "Cancel", 2);

    auto* grid = new QGridLayout;
    grid->addWidget(lowLabel, 0, 0);
    grid->addWidget(highestLow, 0, 1);
    grid->addWidget(highLabel, 1, 0);
    grid->addWidget(lowestHigh, 1, 1);
    auto* reportRow = new QHBoxLayout;
    reportRow->addWidget(reportPath, 1);
    reportRow->addWidget(browseReport);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(scan);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileGroup);
    layout->addLayout(grid);
    layout->addWidget(stopOnErrors);
    layout->addWidget(resume);
    layout->addWidget(reportToFile);
    layout->addLayout(reportRow);
    layout->addLayout(buttons);

    // Connected before the template path is filled in below, so that filling it already runs the
    // check for its statistics file.
    connect(templatePath, &QLineEdit::textChanged, this, &ReadVerificationSetupDialog::TemplatePathChanged);
    connect(browse, &QPushButton::clicked, this, &ReadVerificationSetupDialog::BrowseTemplate);
    connect(reportToFile, &QCheckBox::toggled, this, &ReadVerificationSetupDialog::ReportToFileToggled);
    connect(browseReport, &QPushButton::clicked, this, &ReadVerificationSetupDialog::BrowseReport);
    connect(scan, &QPushButton::clicked, this, &ReadVerificationSetupDialog::Scan);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    templatePath->setText(QString::fromStdString(settings.templatePath));
    TemplatePathChanged();  // also when the text did not change from empty
    // Wide enough for the paths as they come in, and for the caption.
    templatePath->setMinimumWidth(FieldWidthFor(*templatePath, templatePath->text(), 48));
    reportPath->setMinimumWidth(FieldWidthFor(*reportPath, reportPath->text(), 48));
    FitCaption(*this);
    // The check of the template path may have cleared this box or disabled it. The wish to resume
    // is applied again only where the box can be used, because Scan reads the tick without asking
    // whether the box is enabled.
    resume->setChecked(settings.resume && resume->isEnabled());
    // The box got its tick before its signal was connected, so the path and its button have to be
    // brought in line by hand once.
    ReportToFileToggled();
}

// Runs at each change of the text, so while a path is being typed Resume follows what the field
// holds at that moment. Leaving a path that has statistics clears the tick, and coming back to it
// enables the box again without ticking it.
void ReadVerificationSetupDialog::TemplatePathChanged() {
    // Resuming needs the statistics file of the template named right now.
    const bool exists = StatisticsFileExists(templatePath->text().toStdString());
    resume->setEnabled(exists);
    if (!exists) resume->setChecked(false);
}

// Asks for a template to open. A change this makes to the field arrives through textChanged like
// typing does, so Resume needs no update here.
void ReadVerificationSetupDialog::BrowseTemplate() {
    PathBrowse how;
    how.request.owner = this;
    how.request.caption = "Browse For Template File";
    how.request.filter = "Template Files (*.tpl)";
    how.request.defaultSuffix = "tpl";
    BrowseForPath(*templatePath, how);
}

// Only the access is switched: the path stays in the field and is there again when the box is
// ticked once more.
void ReadVerificationSetupDialog::ReportToFileToggled() {
    reportPath->setEnabled(reportToFile->isChecked());
    browseReport->setEnabled(reportToFile->isChecked());
}

void ReadVerificationSetupDialog::BrowseReport() {
    // The report file need not exist yet: a save dialog, without its own overwrite question
    // (the setup asks that one when the run starts).
    PathBrowse how;
    how.request.owner = this;
    how.request.caption = "Browse For Report File";
    how.request.filter = "Report Files (*.txt)";
    how.request.defaultSuffix = "txt";
    how.request.confirmOverwrite = false;
    how.save = true;
    BrowseForPath(*reportPath, how);
}

// Takes the fields over into the settings and accepts the dialog only once all of them hold. A
// return on the way leaves the dialog open with its settings partly replaced, which does no harm
// because Setup copies them out only after an accept.
void ReadVerificationSetupDialog::Scan() {
    char text[260];
    if (!ReadTextField(templatePath, text, sizeof text)) return;
    // Copied out at once, since the same buffer serves for the report path further down.
    settings.templatePath = text;
    settings.highestLow = static_cast<uint32_t>(highestLow->currentIndex());
    settings.lowestHigh = static_cast<uint32_t>(lowestHigh->currentIndex());
    settings.stopOnErrors = stopOnErrors->isChecked();
    settings.resume = resume->isChecked();
    settings.reportToFile = reportToFile->isChecked();
    // With reporting off the path is not read at all, so an empty field does not hold up the scan
    // and the settings keep the earlier path.
    if (settings.reportToFile) {
        if (!ReadTextField(reportPath, text, sizeof text)) return;
        settings.reportPath = text;
        if (IsExistingFile(settings.reportPath)) {
            const QString question = QString("Report file \"%1\"already exists.  Overwrite it?")
                                         .arg(QString::fromStdString(settings.reportPath));
            // Any answer but Yes keeps the setup open with the whole path selected, ready to be
            // typed over.
            if (ShowMessage(this, MessageKind::YesNo, ReadVerificationCaption, question) != ::Button::Yes) {
                reportPath->selectAll();
                reportPath->setFocus();
                return;
            }
        }
    }
    accept();
}

// ---- Progress ------------------------------------------------------------------------------

ReadVerificationProgressDialog::ReadVerificationProgressDialog(QWidget* owner, ReadVerificationRun& run)
    : QDialog(owner), run(run), timer(new WindowTick(this, 1, true, [this] { OnTick(); })) {
    // The timer exists already but is started only at the very end, when the fields are built and
    // filled, so the first tick finds a complete dialog.
    setObjectName("READVERIFICATIONPROGRESS");
    setWindowTitle("Read Verification Progress");

    // Names (of the template and of the sheet) get room for a sheet name like "Desk Test Sheet 1
    // Face Down" and more; the numbers need less.
    auto group = [&](const char* title, std::initializer_list<std::pair<const char*, int>> rows) {
        auto* box = new QGroupBox(title, this);
        auto* grid = new QGridLayout(box);
        int r = 0;
        for (const auto& [label, id] : rows) {
            const bool name = id == 3100 || id == 3103;
            auto* value = ValueField(box, id, name ? 36 : 14);
            grid->addWidget(new QLabel(label, box), r, 0);
            grid->addWidget(value, r, 1);
            // Kept by number, which is how Refresh finds the field for each text the run reports.
            // A row whose number the run does not report would stay empty.
            fields[id] = value;
            ++r;
        }
        return box;
    };
    auto* setup = group("Setup", {{"Template Name", 3100}, {"Highest Low Level", 3101}, {"Lowest High Level", 3102}});
    auto* last = group("Last Sheet", {{"Name", 3103}, {"Front TMs", 3104}, {"Back TMs", 3105}});
    auto* stats = group("Statistics", {{"Sheets Scanned", 3106},
                                       {"Sheets in Error", 3109},
                                       {"Last TM in Error", 3107},
                                       {"Cells in Error", 3108},
                                       {"Worst Low Level", 3110},
                                       {"Worst High Level", 3111}});
    auto* image = DialogButton(this, "&Image...", 1);
    // Enter asks for the image, so an idle key press does not stop the run.
    image->setDefault(true);
    auto* stop = DialogButton(this, "&Stop", 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(image);
    buttons->addWidget(stop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(setup);
    layout->addWidget(last);
    layout->addWidget(stats);
    layout->addLayout(buttons);

    FitCaption(*this);

    // Both buttons only leave a request with the run and close nothing, so the run can deal with
    // it at a point of its own choosing. The this-> is needed because the constructor's parameter
    // has the same name as the member.
    connect(image, &QPushButton::clicked, this, [this] { this->run.RequestImage(); });
    connect(stop, &QPushButton::clicked, this, [this] { this->run.RequestStop(); });
    Refresh(run);
    timer->Start();
}

// Asks the run for its current texts and puts each into the field of the same number; a number
// without a field here is passed over.
void ReadVerificationProgressDialog::Refresh(const ReadVerificationRun& r) {
    for (const auto& field : r.Progress()) {
        const auto it = fields.find(field.id);
        if (it != fields.end()) it->second->setText(QString::fromStdString(field.text));
    }
}

// Escape and the window's close button end up here as well. They ask the run to stop and leave the
// dialog open, because closing it at once would end RunProgress while the run still has work to
// finish; OnTick closes it when the run is done.
void ReadVerificationProgressDialog::reject() { run.RequestStop(); }

// Does one step of the run and asks for the next tick only after that step has returned and wants
// to go on. Between the steps the event loop is free to handle the buttons. The result code
// carries no meaning, as RunProgress does not look at it.
void ReadVerificationProgressDialog::OnTick() {
    if (run.Tick())
        timer->Start();
    else
        done(QDialog::Accepted);
}

// ---- Errors --------------------------------------------------------------------------------

ReadVerificationErrorsDialog::ReadVerificationErrorsDialog(ProcedureContext& context, QWidget* owner,
                                                           const ReadVerificationRun& run, bool twoSided,
                                                           VerificationImageView& view)
    : QDialog(owner), context(context), run(run), twoSided(twoSided), view(view) {
    setObjectName("READVERIFICATIONERRORS");
    setWindowTitle("Read Verification Errors");
    auto* list = new TabStopList(this);
    list->setObjectName("3300");
    // Five stops for the tabs in the error lines. The titles are made by the list itself, so they
    // follow the same columns, and the width of 240 set below leaves room past the last stop at
    // 200.
    list->SetTabStops({40, 80, 120, 160, 200});
    QWidget* titles = list->MakeColumnTitles({"Side", "TM", "Cell", "Actual", "Expected"}, this);
    for (const std::string& line : run.ErrorLines()) list->addItem(QString::fromStdString(line));
    list->setMinimumWidth(static_cast<int>(DialogUnitsX(this, 240)));

    auto* resume = DialogButton(this, "&Resume", 1);
    resume->setDefault(true);
    auto* image = DialogButton(this, "&Image", 3301);
    auto* stop = DialogButton(this, "&Stop", 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(resume);
    buttons->addWidget(image);
    buttons->addWidget(stop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titles);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);

    // The result is the answer: ShowErrors turns an accept into Resume and anything else into
    // Stop, so closing the window with Escape stops the run.
    connect(resume, &QPushButton::clicked, this, &QDialog::accept);
    connect(stop, &QPushButton::clicked, this, &QDialog::reject);
    connect(image, &QPushButton::clicked, this, [this] {
        // The overlay lives only in this handler. That is enough, because the view's pointer to it
        // is cleared before ShowVerificationSheetImage returns. The errors dialog stays open, so
        // the image can be looked at before choosing Resume or Stop.
        const SheetRecord overlay = this->run.Engine().ErrorOverlay();
        ShowVerificationSheetImage(this->context, this, this->view, this->run.Record(), &overlay, "Errors",
                                   this->run.ImageRangeLow(), this->twoSided);
    });
}

// ---- Identification ------------------------------------------------------------------------

ReadVerificationIdentifyDialog::ReadVerificationIdentifyDialog(QWidget* owner) : QDialog(owner) {
    setObjectName("READVERIFICATIONIDENTIFYSHEET");
    setWindowTitle("Read Verification Form Identification");
    auto* icon = new QLabel(this);
    // The style decides the icon's size, so it matches that of the platform's message boxes.
    const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion, nullptr, this).pixmap(size, size));
    auto* text = new QLabel("Unable to identify last sheet.  Resume scanning?", this);
    text->setObjectName("text");
    auto* yes = DialogButton(this, "&Yes", Yes);
    yes->setDefault(true);
    auto* no = DialogButton(this, "&No", No);
    auto* image = DialogButton(this, "&Image...", Image);
    auto* top = new QHBoxLayout;
    top->addWidget(icon);
    top->addWidget(text, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(yes);
    buttons->addWidget(no);
    buttons->addWidget(image);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(buttons);
    // Three answers do not fit accept and reject, so each button ends the dialog with its own
    // code, which AskIdentify translates. Image closes the dialog too; showing the picture is left
    // to the caller.
    connect(yes, &QPushButton::clicked, this, [this] { done(Yes); });
    connect(no, &QPushButton::clicked, this, [this] { done(No); });
    connect(image, &QPushButton::clicked, this, [this] { done(Image); });
}

// ---- Image view ----------------------------------------------------------------------------

void ShowVerificationSheetImage(ProcedureContext& context, QWidget* owner, VerificationImageView& view,
                                const SheetRecord& record, const SheetRecord* overlay, const QString& titleSuffix,
                                int rangeLow, bool twoSided) {
    // The state belongs to the view and outlives this call. What is not set below stays as the
    // last showing left it.
    SheetViewState& state = view.state;
    // The sheet is copied into the view and the state points at that copy, so it does not depend
    // on the caller's record once this call is over.
    view.shown = record;
    state.record = &view.shown;
    state.overlay = overlay;
    state.side = SheetRecord::Front;
    state.frontCells = 47;
    // No cells on the back means there is no back to show: a scanner that reads one side gets 47
    // and 0, one that reads both gets 47 and 47.
    state.backCells = twoSided ? 47 : 0;
    state.rangeLow = rangeLow;
    ShowSheetImage(context, owner, titleSuffix, state, nullptr);
    state.overlay = nullptr;  // the caller's overlay does not outlive this call
}

// ---- The operator of the run ---------------------------------------------------------------

QtVerificationOperator::QtVerificationOperator(ProcedureContext& context, bool twoSided, VerificationImageView& view)
    : context(context), owner(context.parent), twoSided(twoSided), view(view) {}

// On a cancel the caller's settings stay untouched and the false tells the run not to start.
bool QtVerificationOperator::Setup(ReadVerificationSettings& settings) {
    ReadVerificationSetupDialog dialog(owner, settings);
    if (RunDialog(dialog) != QDialog::Accepted) return false;
    settings = dialog.Settings();
    return true;
}

// Without the leading :: the name would find this member instead of the free function.
void QtVerificationOperator::ShowError(const std::string& text) { ::ShowError(owner, text, ReadVerificationCaption); }

// Returns only when the dialog has closed, so the whole run of sheets happens inside this call.
// The pointer names a local dialog and is cleared right after, or a later refresh or question
// would use a window that is gone.
void QtVerificationOperator::RunProgress(ReadVerificationRun& run) {
    ReadVerificationProgressDialog dialog(owner, run);
    progress = &dialog;
    RunDialog(dialog);
    progress = nullptr;
}

// Does nothing while no progress dialog is open, so the run may call it at any time.
void QtVerificationOperator::RefreshProgress(const ReadVerificationRun& run) {
    if (progress) progress->Refresh(run);
}

IdentifyChoice QtVerificationOperator::AskIdentify() {
    // Opens over the progress dialog if there is one, otherwise over the program's window;
    // ShowErrors and ShowImage choose their owner in the same way.
    ReadVerificationIdentifyDialog dialog(progress ? static_cast<QWidget*>(progress) : owner);
    switch (RunDialog(dialog)) {
    case ReadVerificationIdentifyDialog::Yes: return IdentifyChoice::Yes;
    case ReadVerificationIdentifyDialog::Image: return IdentifyChoice::Image;
    // Whatever is neither Yes nor Image counts as No, so scanning goes on only after a clear
    // answer.
    default: return IdentifyChoice::No;
    }
}

ErrorsChoice QtVerificationOperator::ShowErrors(const ReadVerificationRun& run) {
    ReadVerificationErrorsDialog dialog(context, progress ? static_cast<QWidget*>(progress) : owner, run, twoSided,
                                        view);
    return RunDialog(dialog) == QDialog::Accepted ? ErrorsChoice::Resume : ErrorsChoice::Stop;
}

// The overlay may be null for a plain picture of the sheet. It has to stay valid only until this
// call returns.
void QtVerificationOperator::ShowImage(const SheetRecord& record, const SheetRecord* overlay,
                                       const std::string& titleSuffix, int rangeLow) {
    ShowVerificationSheetImage(context, progress ? static_cast<QWidget*>(progress) : owner, view, record, overlay,
                               QString::fromStdString(titleSuffix), rangeLow, twoSided);
}
