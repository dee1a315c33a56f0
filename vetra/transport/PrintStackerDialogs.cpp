/*
 * Lets the operator set up a print test or a select stacker test. Each dialog works on its own
 * copy of the settings it was given, fills its controls from that copy and writes them back when
 * Scan is pressed. A field that fails its check stops Scan and leaves the dialog open; otherwise
 * it is accepted and the caller takes the result from Settings().
 */
#include "vetra/transport/PrintStackerDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "vetra/core/Configuration.h"
#include "winkit/ui/DialogControls.h"
#include "winkit/ui/NumberField.h"
#include "winkit/ui/OperatorInteraction.h"
#include "vetra/core/ProgramTitle.h"
#include "vetra/core/Scanner.h"
#include "vetra/core/ScanningDialogs.h"
#include "vetra/core/ProcedureContext.h"

// ---- print ----

PrintTestSetupDialog::PrintTestSetupDialog(QWidget* owner, const PrintTestSettings& start)
    : QDialog(owner), settings(start) {
    setObjectName("PRINTTESTSETUP");
    setWindowTitle("Print Test Setup");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    auto* textLabel = new QLabel("S&tring", this);
    text = new QLineEdit(QString::fromStdString(settings.text), this);
    text->setObjectName("2300");
    text->setMaxLength(63);
    // Room for the 63 characters allowed and three to spare.
    text->setMinimumWidth(fontMetrics().averageCharWidth() * 66);
    textLabel->setBuddy(text);
    grid->addWidget(textLabel, 0, 0);
    grid->addWidget(text, 0, 1, 1, 3);
    usePosition = new QCheckBox("&Position", this);
    usePosition->setObjectName("2301");
    usePosition->setChecked(settings.usePosition);
    position = MakeNumberField(this, 2302, 1, 63, 2, settings.position);
    // The toggled signal reports changes only, and the box got its tick before the connection, so
    // the first state has to be set by hand.
    position->setEnabled(settings.usePosition);
    position->setAccessibleName("Position");
    connect(usePosition, &QCheckBox::toggled, position, &QWidget::setEnabled);
    grid->addWidget(usePosition, 1, 0);
    grid->addWidget(position, 1, 1);
    invert = new QCheckBox("&Invert", this);
    invert->setObjectName("2304");
    invert->setChecked(settings.invert);
    grid->addWidget(invert, 2, 0);
    auto* sheetsLabel = new QLabel("&Number of Sheets", this);
    sheets = MakeNumberField(this, 2305, 1, 9999, 4, settings.sheets);
    sheetsLabel->setBuddy(sheets);
    grid->addWidget(sheetsLabel, 3, 0);
    grid->addWidget(sheets, 3, 1);
    layout->addLayout(grid);
    QPushButton* scan;
    // ScanCancelRow creates the button and hands it back through scan, so the connection has to
    // come after it.
    layout->addLayout(ScanCancelRow(this, scan));
    connect(scan, &QPushButton::clicked, this, &PrintTestSetupDialog::Scan);
}

// Checks text, position and number of sheets in that order and stops at the first that fails, so
// the operator deals with one problem at a time.
void PrintTestSetupDialog::Scan() {
    char buffer[256];
    if (!ReadTextField(text, buffer, sizeof buffer)) return;
    std::string typed = buffer;
    // Also changes typed to upper case in place. The field is rewritten before the result is
    // looked at, so the operator sees upper case even when a character is refused.
    const PrintStringCheck check = CheckPrintString(typed);
    text->setText(QString::fromLatin1(typed.data(), static_cast<qsizetype>(typed.size())));  // upper case in place
    if (check == PrintStringCheck::InvalidCharacter) {
        ShowError(this, "Invalid character in print string.", PrintTestCaption);
        text->setFocus();
        text->selectAll();
        return;
    }
    // With the box unticked the field is not read: whatever stands in it cannot hold up the scan,
    // and the earlier position is kept. If that was 10, it is still 10 when the box is ticked
    // another time.
    uint32_t where = settings.position;
    if (usePosition->isChecked() && !ReadNumberField(position->Edit(), where, 1, 63)) return;
    uint32_t count = 0;
    if (!ReadNumberField(sheets->Edit(), count, 1, 9999)) return;
    // Stored after the last check, so a refused Scan leaves the earlier settings whole.
    settings.text = typed;
    settings.usePosition = usePosition->isChecked();
    settings.position = where;
    settings.invert = invert->isChecked();
    settings.sheets = count;
    accept();
}

// ---- select stacker ----

SelectStackerSetupDialog::SelectStackerSetupDialog(QWidget* owner, const SelectStackerSettings& start,
                                                   StackerAvailability available)
    : QDialog(owner), settings(start) {
    setObjectName("SELECTSTACKERTESTSETUP");
    setWindowTitle("Select Stacker Test Setup");
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox("Stack Sheets &To", this);
    auto* groupLayout = new QVBoxLayout(group);
    static const char* const names[3] = {"Main", "Select", "Secondary Select"};
    // These arrays share one order: index 0 is main, 1 select, 2 secondary. Changed and Scan rely
    // on it, as do the object names 2400 to 2402.
    const bool chosen[3] = {settings.stackers.main, settings.stackers.select, settings.stackers.secondary};
    const bool enabled[3] = {true, available.select, available.secondary};
    for (int i = 0; i < 3; ++i) {
        stacker[i] = new QCheckBox(names[i], group);
        stacker[i]->setObjectName(QString::number(2400 + i));
        stacker[i]->setChecked(chosen[i]);
        stacker[i]->setEnabled(enabled[i]);
        groupLayout->addWidget(stacker[i]);
        // Connected after setChecked, because Changed uses scan, which does not exist until
        // ScanCancelRow has run. The call at the end of the constructor makes up for the signals
        // not heard.
        connect(stacker[i], &QCheckBox::toggled, this, &SelectStackerSetupDialog::Changed);
    }
    layout->addWidget(group);
    print = new QCheckBox("&Print On Sheets", this);
    print->setObjectName("2403");
    print->setChecked(settings.print);
    // Without a printer the box is greyed, but it still shows the setting it was given.
    print->setEnabled(available.printer);
    layout->addWidget(print);
    auto* row = new QHBoxLayout;
    auto* sheetsLabel = new QLabel("&Number of Sheets", this);
    sheets = MakeNumberField(this, 2404, 1, 9999, 4, settings.sheets);
    sheetsLabel->setBuddy(sheets);
    row->addWidget(sheetsLabel);
    row->addWidget(sheets);
    row->addStretch();
    layout->addLayout(row);
    layout->addLayout(ScanCancelRow(this, scan));
    connect(scan, &QPushButton::clicked, this, &SelectStackerSetupDialog::Scan);
    Changed();
}

// Scan needs at least one ticked stacker. Keeping the button greyed otherwise means Scan() itself
// has no empty choice to refuse.
void SelectStackerSetupDialog::Changed() {
    scan->setEnabled(stacker[0]->isChecked() || stacker[1]->isChecked() || stacker[2]->isChecked());
}

void SelectStackerSetupDialog::Scan() {
    settings.print = print->isChecked();
    uint32_t count = 0;
    // Accepts 1 to 9999, the limits of the field; with 0 or 10000 the dialog stays open.
    if (!ReadNumberField(sheets->Edit(), count, 1, 9999)) return;
    settings.stackers = StackerChoice{stacker[0]->isChecked(), stacker[1]->isChecked(), stacker[2]->isChecked()};
    settings.sheets = count;
    accept();
}
