#include "vetra/transport/DisplayTestDialog.h"

#include "winkit/ui/WindowFit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/WindowTick.h"
#include "vetra/core/ProgramTitle.h"
#include "vetra/core/SheetSource.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/transport/RunStopButtons.h"

DisplayTestDialog::DisplayTestDialog(QWidget* owner, SheetSource& scanner) : QDialog(owner), scanner(scanner) {
    setObjectName("DISPLAYTESTSETUP");
    setWindowTitle(DisplayTestCaption);
    auto* layout = new QVBoxLayout(this);
    auto* linesGroup = new QGroupBox("Message Lines", this);
    auto* grid = new QGridLayout(linesGroup);
    static const char* const initial[DisplayLineCount] = {"One", "Two", "Three", "Four"};
    for (int i = 0; i < DisplayLineCount; ++i) {
        labels[i] = new QLabel(QString::number(i + 1), linesGroup);
        labels[i]->setObjectName(QString::number(2500 + i));
        edits[i] = new QLineEdit(initial[i], linesGroup);
        edits[i]->setObjectName(QString::number(2504 + i));
        edits[i]->setMaxLength(DisplayLineLength);
        edits[i]->setMinimumWidth(fontMetrics().averageCharWidth() * (DisplayLineLength + 2));
        labels[i]->setBuddy(edits[i]);
        grid->addWidget(labels[i], i, 0);
        grid->addWidget(edits[i], i, 1);
        // Connected after the field has its initial text: UpdateRunEnabled uses run, which is not
        // created until further down. The call at the end of the constructor sets the first state.
        connect(edits[i], &QLineEdit::textChanged, this, &DisplayTestDialog::UpdateRunEnabled);
    }
    layout->addWidget(linesGroup);
    buttonGroup = new QGroupBox("Scanner Display Panel Buttons", this);
    buttonGroup->setObjectName("2508");
    auto* groupLayout = new QHBoxLayout(buttonGroup);
    buttonText = new QLabel("Left = Next Message Line        Right = Stop", buttonGroup);
    buttonText->setObjectName("2509");
    groupLayout->addWidget(buttonText);
    layout->addWidget(buttonGroup);
    buttonGroup->hide();
    buttons = std::make_unique<RunStopButtons>(this);
    run = buttons->run;
    close = buttons->close;
    layout->addLayout(buttons->Row());
    connect(run, &QPushButton::clicked, this, &DisplayTestDialog::RunPressed);
    connect(close, &QPushButton::clicked, this, &DisplayTestDialog::reject);
    // Tick never starts the timer again, so it relies on this one repeating until Stop.
    timer = new WindowTick(this, 100, false, [this] { Tick(); });
    UpdateRunEnabled();
}

// Defined here, where RunStopButtons is a complete type; the header just declares it, and
// unique_ptr needs the full type to delete it.
DisplayTestDialog::~DisplayTestDialog() = default;

DisplayLines DisplayTestDialog::Lines() const {
    DisplayLines lines;
    for (int i = 0; i < DisplayLineCount; ++i) lines[i] = edits[i]->text().toStdString();
    return lines;
}

void DisplayTestDialog::UpdateRunEnabled() { run->setEnabled(running || !edits[0]->text().isEmpty()); }

void DisplayTestDialog::reject() {
    if (running)
        Stop();  // Escape and the close box end the run; the dialog stays
    else
        QDialog::reject();
}

void DisplayTestDialog::RunPressed() {
    if (running)
        Stop();
    else
        Start();
}

void DisplayTestDialog::Start() {
    // Checked before anything changes: on a bad line the dialog stays editable with that line
    // selected.
    const int invalid = FirstInvalidDisplayLine(Lines());
    if (invalid >= 0) {
        ShowError(this, "Invalid character in display string.", DisplayTestCaption);
        edits[invalid]->setFocus();
        edits[invalid]->selectAll();
        return;
    }
    running = true;
    // With every label greyed, the one that ShowLine enables marks the line on the panel.
    for (int i = 0; i < DisplayLineCount; ++i) {
        labels[i]->setEnabled(false);
        edits[i]->setEnabled(false);
    }
    buttonGroup->show();
    buttons->ShowRunning(true);
    current = 0;
    ShowLine(current);
    timer->Start();
}

void DisplayTestDialog::ShowLine(int line) {
    const std::string text = DisplayPanelText(edits[line]->text().toStdString());
    scanner.Display(text.c_str(), static_cast<int>(text.size()));
    labels[line]->setEnabled(true);
}

void DisplayTestDialog::Tick() {
    if (scanner.IsDisplayButtonPressed(0)) {
        // Grey the old label while current still points to it.
        labels[current]->setEnabled(false);
        current = NextDisplayLine(Lines(), current);
        ShowLine(current);
        QThread::msleep(50);  // the panel's button is still down; let it come up
    }
    // Asked after the left button, so if both are down in one tick the line steps on and then the
    // run ends.
    if (running && scanner.IsDisplayButtonPressed(1)) Stop();
}

void DisplayTestDialog::Stop() {
    timer->Stop();
    running = false;
    for (int i = 0; i < DisplayLineCount; ++i) {
        labels[i]->setEnabled(true);
        edits[i]->setEnabled(true);
    }
    buttonGroup->hide();
    buttons->ShowRunning(false);
    FitHeightToContent(*this);  // the running part is gone: not its empty room either
    scanner.Display(nullptr, 0);
    // A disabled field cannot take the focus, so this comes after the fields are enabled again.
    edits[0]->setFocus();
    edits[0]->selectAll();
    UpdateRunEnabled();
}
