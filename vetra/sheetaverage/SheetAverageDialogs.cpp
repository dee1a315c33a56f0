/*
 * Builds the operator's windows for averaging calibration sheets and passes the work itself on to
 * a SheetAverageRun. Setup yields checked settings; the main window then scans, loads, saves and
 * views a reference and a sample record, and offers the comparison once both groups have one.
 * Loading and saving share one file dialog and one remembered path, and viewing goes through one
 * helper that lends the image view a copy of the record. QtSheetAverageViews turns the run's
 * questions and results into message boxes and the errors window. Controls carry numbers as object
 * names, by which the main window finds its buttons again.
 */
#include "vetra/sheetaverage/SheetAverageDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "vetra/core/Configuration.h"
#include "winkit/ui/DialogControls.h"
#include "winkit/ui/NumberField.h"
#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/PathBrowse.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/core/ProgramTitle.h"
#include "vetra/sheetimage/SheetImage.h"
#include "winkit/ui/TabStopList.h"

namespace {

// A group's four buttons are numbered upwards from here in the order Scan, Load, Save, View: 4300
// to 4303 for the reference, 4304 to 4307 for the sample.
int GroupBase(SheetGroup group) { return group == SheetGroup::Reference ? 4300 : 4304; }

// Shows a record in the sheet image view with a kept view state; the view gets a copy.
void ShowRecord(ProcedureContext& context, QWidget* owner, const QString& suffix, const SheetRecord& record,
                const SheetRecord* overlay, SheetViewState& kept, const HeadLayout& layout) {
    // The copy lives until this function returns, while the kept state lives on; that is why both
    // pointers in it are cleared again after the view has been shown.
    auto shown = std::make_unique<SheetRecord>(record);
    kept.record = shown.get();
    kept.overlay = overlay;
    kept.side = SheetRecord::Front;
    kept.frontCells = layout.cells[0];
    // A layout with one side reports no back cells, whatever its second entry holds.
    kept.backCells = layout.sides > 1 ? layout.cells[1] : 0;
    ShowSheetImage(context, owner, suffix, kept, nullptr);
    kept.record = nullptr;
    kept.overlay = nullptr;
}

}  // namespace

// ---- Setup ---------------------------------------------------------------------------------

SheetAverageSetupDialog::SheetAverageSetupDialog(QWidget* owner, const SheetAverageSettings& initial)
    : QDialog(owner), settings(initial) {
    setObjectName("CALIBRATIONSHEETAVERAGESETUP");
    setWindowTitle("Calibration Sheet Average Setup");
    headType = new QComboBox(this);
    headType->setObjectName("4200");
    // The entries are added in table order, so an entry's index is the head type's number and can
    // be stored in the settings as it is.
    for (const ReadHeadType& t : ReadHeadTypes) headType->addItem(t.name);
    headType->setCurrentIndex(settings.readHeadType);
    delta = new NumberField(this, 0, 15, 2);
    delta->setObjectName("4201");
    delta->SetValue(settings.maxDelta);
    sheets = new NumberField(this, 1, 9999, 4);
    sheets->setObjectName("4202");
    sheets->SetValue(settings.sheets);
    tms = new NumberField(this, 1, 256, 3);
    tms->setObjectName("4205");
    tms->SetValue(settings.tms);
    validate = new QCheckBox("&Validate Scanned Samples", this);
    validate->setObjectName("4207");
    // Settings with validation on but another TM count start unticked, the same rule that
    // TMsChanged keeps while the operator types.
    validate->setChecked(settings.validate && settings.tms == 27);
    validate->setEnabled(settings.tms == 27);

    auto* grid = new QGridLayout;
    const struct {
        const char* text;
        QWidget* field;
    } rows[] = {{"Read &Head Type", headType},
                {"Maximum Compare &Delta", delta},
                {"Number of &Sheets (per sample)", sheets},
                {"Number of &TMs (per sheet side)", tms}};
    int r = 0;
    for (const auto& row : rows) {
        auto* label = new QLabel(row.text, this);
        label->setBuddy(row.field);
        grid->addWidget(label, r, 0);
        grid->addWidget(row.field, r++, 1);
    }
    // The four fields take grid rows 0 to 3, which leaves r at 4 for the check box; it spans both
    // columns.
    grid->addWidget(validate, r, 0, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    // Connected last, so that filling the fields cannot run TMsChanged, which needs the check box
    // to exist and would tick it again over a choice kept from the last setup.
    connect(tms, &NumberField::TextChanged, this, &SheetAverageSetupDialog::TMsChanged);
}

// Works on the field's text as it is typed, so a half-typed "2" already clears and disables the
// box. Reaching "27" ticks it again, even if the operator had cleared it before.
void SheetAverageSetupDialog::TMsChanged() {
    // The validation table knows calibration sheets only: 27 TMs.
    const bool calibration = tms->Text() == "27";
    validate->setChecked(calibration);
    validate->setEnabled(calibration);
}

void SheetAverageSetupDialog::accept() {
    // The values go into a copy that replaces the settings only when all three numbers have
    // passed. The first one refused leaves the dialog open and Settings() unchanged.
    SheetAverageSettings s = settings;
    if (!ReadNumberField(delta->Edit(), s.maxDelta, 0, 15)) return;
    if (!ReadNumberField(sheets->Edit(), s.sheets, 1, 9999)) return;
    if (!ReadNumberField(tms->Edit(), s.tms, 1, 256)) return;
    s.readHeadType = headType->currentIndex();
    s.validate = validate->isChecked();
    settings = s;
    QDialog::accept();
}

// ---- Main dialog ---------------------------------------------------------------------------

SheetAverageDialog::SheetAverageDialog(ProcedureContext& context, SheetAverageRun& run)
    : QDialog(context.parent), context(context), run(run) {
    setObjectName("CALIBRATIONSHEETAVERAGE");
    setWindowTitle(SheetAverageCaption);
    auto* groups = new QHBoxLayout;
    // Builds the two groups alike; only the title and the number base differ.
    for (SheetGroup group : {SheetGroup::Reference, SheetGroup::Sample}) {
        auto* box = new QGroupBox(group == SheetGroup::Reference ? "Reference" : "Sample", this);
        auto* column = new QVBoxLayout(box);
        const int base = GroupBase(group);
        const char* texts[4] = {"Scan...", "Load...", "Save...", "View..."};
        QPushButton* buttons[4];
        for (int i = 0; i < 4; ++i) {
            buttons[i] = DialogButton(box, texts[i], base + i);
            column->addWidget(buttons[i]);
        }
        // The handlers take the group by value, since the loop variable is gone by the time a
        // button is clicked.
        connect(buttons[0], &QPushButton::clicked, this, [this, group] { Scan(group); });
        connect(buttons[1], &QPushButton::clicked, this, [this, group] { Load(group); });
        connect(buttons[2], &QPushButton::clicked, this, [this, group] { Save(group); });
        connect(buttons[3], &QPushButton::clicked, this, [this, group] { View(group); });
        // There is nothing to save or view until a scan or load succeeds; Offer enables these two
        // buttons then.
        buttons[2]->setEnabled(false);
        buttons[3]->setEnabled(false);
        groups->addWidget(box);
    }
    auto* compare = DialogButton(this, "< C&ompare >", 4308);
    compare->setEnabled(false);
    auto* close = DialogButton(this, "&Close", 2);
    // Goes through the member, because the constructor's parameter of the same name is not
    // captured.
    connect(compare, &QPushButton::clicked, this, [this] { this->run.Compare(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(compare);
    bottom->addStretch(1);
    bottom->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(bottom);
}

// Called after a scan or load has succeeded. It only ever enables, so a later attempt that fails
// leaves the group's buttons as they were.
void SheetAverageDialog::Offer(SheetGroup group) {
    // The lookup goes by object name, so a button's name must stay the number given to
    // DialogButton: 4302 for saving the reference, 4306 for the sample. The result is used
    // unchecked, and renumbering a button means changing these lookups too.
    findChild<QPushButton*>(QString::number(GroupBase(group) + 2))->setEnabled(true);
    findChild<QPushButton*>(QString::number(GroupBase(group) + 3))->setEnabled(true);
    UpdateCompare();
}

void SheetAverageDialog::UpdateCompare() {
    // An enabled Save button stands for "this group has a record"; no separate flag is kept.
    const bool both = findChild<QPushButton*>("4302")->isEnabled() && findChild<QPushButton*>("4306")->isEnabled();
    findChild<QPushButton*>("4308")->setEnabled(both);
}

void SheetAverageDialog::Scan(SheetGroup group) {
    if (scanning) return;  // a click that arrives while the sheets are read
    // The flag is needed because events can still be handled while run.Scan works, which would
    // otherwise let a second scan start inside the first.
    scanning = true;
    if (run.Scan(group)) Offer(group);
    scanning = false;
}

void SheetAverageDialog::Load(SheetGroup group) {
    // The file dialog does the loading through this callback and reports failures itself, so true
    // here means that the record is in place.
    if (LoadOrSaveSheet(this, true, run.Keep(), [this, group](const std::string& p) { return run.Load(group, p); }))
        Offer(group);
}

void SheetAverageDialog::Save(SheetGroup group) {
    // Only reachable once Offer has enabled the button. The reference is used while the modal
    // dialog runs, inside this call.
    const SheetRecord& record = run.Record(group);
    LoadOrSaveSheet(this, false, run.Keep(),
                    [&record](const std::string& p) { return SheetAverageRun::Save(record, p); });
}

void SheetAverageDialog::View(SheetGroup group) {
    // Both groups use the same kept view state, separate from the one the errors window uses.
    ShowRecord(context, this, group == SheetGroup::Reference ? "Reference" : "Sample", run.Record(group), nullptr,
               run.Keep().groupView, run.Layout());
}

// ---- Load and save -------------------------------------------------------------------------

SheetFileDialog::SheetFileDialog(QWidget* owner, bool load, std::string& path,
                                 std::function<std::string(const std::string&)> act)
    : QDialog(owner), load(load), path(path), act(std::move(act)) {
    setObjectName("CALIBRATIONSHEETAVERAGESERIALNUMBER");
    setWindowTitle(load ? "Load Sheet" : "Save Sheet");
    auto* box = new QGroupBox("Sheet &File", this);
    edit = new QLineEdit(box);
    edit->setObjectName("4500");
    // Starts with the path used last, whether that was for loading or saving.
    edit->setText(QString::fromStdString(path));
    auto* browse = DialogButton(box, "&Browse...", 4501);
    auto* row = new QHBoxLayout(box);
    row->addWidget(edit, 1);
    row->addWidget(browse);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &SheetFileDialog::Browse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(buttons);
    edit->setMinimumWidth(320);
}

void SheetFileDialog::Browse() {
    PathBrowse how;
    how.request.owner = this;
    how.request.caption = "Browse For Sheet File";
    how.request.directory = ".";
    how.request.filter = "Sheet Files (*.sht)";
    how.request.defaultSuffix = "sht";
    // Loading takes an existing file; saving may name a new one and asks about overwriting on OK.
    how.request.confirmOverwrite = false;
    // One dialog serves both directions; the load flag decides here between choosing an existing
    // file and naming one to write.
    how.save = !load;
    how.start = PathBrowse::Start::RequestsDirectory;
    how.propose = PathBrowse::Propose::FieldText;
    how.selectChosen = false;
    BrowseForPath(*edit, how);
}

// Checks the path, asks before overwriting and then does the work, closing only when that
// succeeded. Each early return keeps the dialog open with the typed path still in its field.
void SheetFileDialog::accept() {
    char text[260];
    if (!ReadTextField(edit, text, sizeof text)) return;
    const std::string chosen = text;
    // Remembered before the question and the attempt, so that a path that was declined or failed
    // is offered again next time.
    path = chosen;
    // Asked here and not while browsing, so a typed path gets the same question as a chosen one,
    // and the operator is asked once.
    if (!load && IsExistingFile(chosen)) {
        const std::string question = "Sheet file " + chosen + " already exists.  Overwrite it?";
        if (ShowMessage(this, MessageKind::YesNo, SheetAverageCaption, QString::fromStdString(question)) != Button::Yes)
            return;
    }
    // An empty message means success; other text is shown to the operator as it is.
    const std::string failure = act(chosen);
    if (!failure.empty()) {
        ShowMessage(this, MessageKind::Ok | MessageKind::IconError, SheetAverageCaption,
                    QString::fromStdString(failure));
        // With the whole path selected and focused, typing replaces it at once.
        edit->selectAll();
        edit->setFocus();
        return;
    }
    QDialog::accept();
}

bool LoadOrSaveSheet(QWidget* owner, bool load, SheetAverageKeep& keep,
                     std::function<std::string(const std::string&)> act) {
    // The dialog keeps a reference to the path in keep, so what it writes there outlasts the
    // dialog and is shared by both groups and the errors window.
    SheetFileDialog dialog(owner, load, keep.sheetFilePath, std::move(act));
    return RunDialog(dialog) == QDialog::Accepted;
}

// ---- Errors --------------------------------------------------------------------------------

SheetAverageErrorsDialog::SheetAverageErrorsDialog(ProcedureContext& context, SheetAverageRun& run)
    : QDialog(context.parent) {
    setObjectName("CALIBRATIONSHEETAVERAGEERRORS");
    setWindowTitle("Calibration Sheet Average Errors");
    auto* list = new TabStopList(this);
    list->setObjectName("4400");
    list->SetTabStops({30, 60, 90, 120, 150, 180});
    // The six titles match the six tab-separated fields of a line from ErrorLines; a change to one
    // needs the same change in the other and in the tab stops.
    QWidget* titles = list->MakeColumnTitles({"Side", "TM", "Cell", "Ref", "Sample", "Delta"}, this);
    for (const std::string& line : run.Comparison().ErrorLines()) list->addItem(QString::fromStdString(line));
    list->setMinimumWidth(static_cast<int>(DialogUnitsX(this, 220)));
    auto* save = DialogButton(this, "&Save...", 4401);
    auto* view = DialogButton(this, "&View...", 4402);
    auto* close = DialogButton(this, "&Close", 2);
    // Enter closes the window instead of starting a save.
    close->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(view);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titles);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Capturing the run by reference relies on the run outliving this window, which holds because
    // ShowErrors runs it to its end before returning.
    connect(save, &QPushButton::clicked, this, [this, &run] {
        const SheetRecord& difference = run.Comparison().Difference();
        LoadOrSaveSheet(this, false, run.Keep(),
                        [&difference](const std::string& p) { return SheetAverageRun::Save(difference, p); });
    });
    connect(view, &QPushButton::clicked, this, [this, &context, &run] {
        SheetViewState& kept = run.Keep().errorsView;
        // The range starts at the smallest difference that counts as an error: a maximum delta of
        // 3 gives 4. A delta of 15 would give 16, so the value is held at 15, the highest level.
        kept.rangeLow = static_cast<int>(std::min<uint32_t>(run.Settings().maxDelta + 1, 15));
        ShowRecord(context, this, "Errors", run.Comparison().Difference(), &run.Comparison().Overlay(), kept,
                   run.Layout());
    });
}

// True only for OK; Cancel or any other way of closing the question counts as a refusal.
bool QtSheetAverageViews::AskPlacement(uint32_t sheets, int side) {
    return ShowMessage(context.parent, MessageKind::OkCancel, SheetAverageCaption,
                       QString::fromStdString(PlacementQuestion(sheets, side))) == Button::Ok;
}

ValidationChoice QtSheetAverageViews::AskValidationFailed() {
    switch (
        ShowMessage(context.parent, MessageKind::AbortRetryIgnore, SheetAverageCaption, "Image validation failed.")) {
    case Button::Retry: return ValidationChoice::Retry;
    case Button::Ignore: return ValidationChoice::Ignore;
    // Anything but Retry and Ignore ends in Abort, so closing the box can never pass a failed
    // image.
    default: return ValidationChoice::Abort;
    }
}

void QtSheetAverageViews::ShowNoErrors() {
    ShowMessage(context.parent, MessageKind::Ok, SheetAverageCaption, "No errors encountered.");
}

void QtSheetAverageViews::ShowErrors(SheetAverageRun& run) {
    // Runs until the operator closes the window, so the comparison must stay unchanged during this
    // call.
    SheetAverageErrorsDialog dialog(context, run);
    RunDialog(dialog);
}
