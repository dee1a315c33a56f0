/*
 * Puts the template creation procedure on screen. The setup dialog works on its own copy of the
 * settings and changes it after path, sheet count and overwrite question have all passed; the
 * operator class copies it back to the caller on acceptance. During a scan the operator owns one
 * progress window, made by BeginProgress and destroyed by EndProgress, and the calls between them
 * do nothing without it.
 */
#include "vetra/templatecreation/TemplateCreationDialogs.h"

#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "winkit/ui/DialogControls.h"
#include "winkit/ui/NumberField.h"
#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/PathBrowse.h"
#include "vetra/core/ProgramTitle.h"
#include "vetra/core/ScanningDialogs.h"

TemplateCreationSetupDialog::TemplateCreationSetupDialog(QWidget* owner, const TemplateCreationSettings& initial)
    : QDialog(owner), settings(initial) {
    setObjectName("CREATETEMPLATESETUP");
    setWindowTitle("Create Template Setup");
    auto* fileGroup = new QGroupBox("Template &File", this);
    path = new QLineEdit(fileGroup);
    path->setObjectName("4600");
    // 259 one-byte characters and the terminating null fill the 260-byte buffer in Scan, so the
    // two sizes belong together.
    path->setMaxLength(259);
    path->setText(QString::fromStdString(settings.templatePath));
    auto* browse = DialogButton(fileGroup, "&Browse...", 4601);
    auto* fileRow = new QHBoxLayout(fileGroup);
    fileRow->addWidget(path, 1);
    fileRow->addWidget(browse);

    // The field and its arrows are one control: 4603 is the spin part, 4602 its edit.
    sheets = new NumberField(this, 1, TemplateCreationMaxSheets, 2);
    sheets->setObjectName("4603");
    sheets->Edit()->setObjectName("4602");
    sheets->SetValue(settings.sheets);
    auto* sheetsLabel = new QLabel("&Number of Sheets", this);
    // The buddy lets the label's Alt+N shortcut move the focus to the number field.
    sheetsLabel->setBuddy(sheets);
    auto* sheetsRow = new QHBoxLayout;
    sheetsRow->addWidget(sheetsLabel);
    sheetsRow->addWidget(sheets);
    sheetsRow->addStretch(1);

    // ScanCancelRow sets this pointer, so the row has to be built before the button is connected
    // below.
    QPushButton* scan = nullptr;
    QHBoxLayout* buttons = ScanCancelRow(this, scan);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(fileGroup);
    layout->addLayout(sheetsRow);
    layout->addWidget(new QLabel("Note: Face-up and face-down are separate sheets.", this));
    layout->addLayout(buttons);

    connect(browse, &QPushButton::clicked, this, &TemplateCreationSetupDialog::Browse);
    // The button leads to Scan and not straight to accept(), so the dialog cannot be accepted with
    // unchecked input.
    connect(scan, &QPushButton::clicked, this, &TemplateCreationSetupDialog::Scan);
}

// No overwrite question here, because a path can also be typed in; Scan asks for both ways of
// entering it.
void TemplateCreationSetupDialog::Browse() {
    PathBrowse how;
    how.request.owner = this;
    how.request.caption = "Browse For Template File";
    how.request.filter = "Template Files (*.tpl)";
    how.request.defaultSuffix = "tpl";
    how.request.confirmOverwrite = false;  // asked on "&Scan"
    how.save = true;
    BrowseForPath(*path, how);
}

// Each failed check returns with the dialog still open and the settings unchanged.
void TemplateCreationSetupDialog::Scan() {
    char text[260];
    if (!ReadTextField(path, text, sizeof text)) return;
    uint32_t count = 0;
    if (!ReadNumberField(sheets->Edit(), count, 1, TemplateCreationMaxSheets)) return;
    const std::string chosen = text;
    // The question comes up just for an existing file. On "no" the path is selected, ready to be
    // typed over.
    if (IsExistingFile(chosen) &&
        !AskYesNo(this, "Template file \"" + chosen + "\"already exists.  Overwrite it?", CreateTemplateCaption)) {
        path->selectAll();
        path->setFocus();
        return;
    }
    settings.templatePath = chosen;
    settings.sheets = count;
    accept();
}

QtTemplateCreationOperator::QtTemplateCreationOperator(QWidget* owner) : owner(owner) {}
// Defined here because the header merely forward-declares ScanningProgress, and unique_ptr needs
// the complete type to delete it.
QtTemplateCreationOperator::~QtTemplateCreationOperator() = default;

// On Cancel the caller's settings stay as they were passed in.
bool QtTemplateCreationOperator::Setup(TemplateCreationSettings& settings) {
    TemplateCreationSetupDialog dialog(owner, settings);
    if (RunDialog(dialog) != QDialog::Accepted) return false;
    settings = dialog.Settings();
    return true;
}

// The leading :: picks the free function; without it the member's name would hide it and the call
// would not compile.
void QtTemplateCreationOperator::ShowError(const std::string& text) { ::ShowError(owner, text, CreateTemplateCaption); }

void QtTemplateCreationOperator::ShowInformation(const std::string& text) {
    ShowMessage(owner, MessageKind::Ok, CreateTemplateCaption, QString::fromStdString(text));
}

void QtTemplateCreationOperator::BeginProgress(uint32_t total) {
    progress = std::make_unique<ScanningProgress>(owner, total);
}

void QtTemplateCreationOperator::ShowProgress(uint32_t index) {
    if (progress) progress->Update(index);
}

bool QtTemplateCreationOperator::StopRequested() { return progress && progress->Poll(); }

// Calling this with no window open does nothing, so a second call does no harm.
void QtTemplateCreationOperator::EndProgress() {
    if (progress) progress->Complete();
    progress.reset();
}
