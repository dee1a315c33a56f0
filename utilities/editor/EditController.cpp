#include "utilities/editor/EditController.h"
#include "winkit/ui/WindowFit.h"

#include <QButtonGroup>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

#include "utilities/core/FailureReport.h"
#include "winkit/ui/FormatMessageBox.h"
#include "drivers/interface/OMRScanner.h"
#include "utilities/core/ScannerConnection.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityStrings.h"
#include "winkit/ui/WaitDialog.h"

// One object for the whole program, handed out by reference: the dialog writes straight into it,
// so nothing has to be copied back when it closes.
EditorKeep& KeptEditorState() {
    static EditorKeep keep;
    return keep;
}

EditControllerDialog::EditControllerDialog(QWidget* owner, ControllerByteCache::LinkFor links, EditorKeep& keep,
                                           bool printerInstalled)
    : QDialog(owner), keep(keep) {
    setObjectName(QStringLiteral("EDITCONTROLLER"));
    setWindowTitle(QString::fromUtf8(EditControllerTitle));
    cache = std::make_unique<ControllerByteCache>(std::move(links), keep.controller, keep.space);

    editor = new DataEdit(this);
    editor->setObjectName(QStringLiteral("data"));
    editor->SetEditFont(ViewFixedFont());
    editor->SetOwner(this);

    auto* controllerBox = new QGroupBox(QStringLiteral("Controller"), this);
    auto* controllerLayout = new QVBoxLayout(controllerBox);
    auto* controllerGroup = new QButtonGroup(this);
    static const char* const controllerTexts[4] = {"Be&d", "&Top Read Head", "&Bottom Read Head", "&Printer"};
    static const char* const controllerNames[4] = {"bed", "top", "bottom", "printer"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(controllerTexts[i]), controllerBox);
        b->setObjectName(QString::fromUtf8(controllerNames[i]));
        controllerGroup->addButton(b, i);
        controllerLayout->addWidget(b);
        controllerButtons[i] = b;
    }
    controllerButtons[3]->setEnabled(printerInstalled);

    auto* spaceBox = new QGroupBox(QStringLiteral("Address Space"), this);
    auto* spaceLayout = new QVBoxLayout(spaceBox);
    auto* spaceGroup = new QButtonGroup(this);
    static const char* const spaceTexts[2] = {"&Registers", "&Memory"};
    static const char* const spaceNames[2] = {"registers", "memory"};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(QString::fromUtf8(spaceTexts[i]), spaceBox);
        b->setObjectName(QString::fromUtf8(spaceNames[i]));
        spaceGroup->addButton(b, i);
        spaceLayout->addWidget(b);
        spaceButtons[i] = b;
    }

    auto* refresh = new QPushButton(QStringLiteral("R&efresh"), this);
    refresh->setObjectName(QStringLiteral("refresh"));
    refresh->setAutoDefault(false);
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("close"));
    close->setDefault(true);

    auto* side = new QVBoxLayout;
    side->addWidget(controllerBox);
    side->addWidget(spaceBox);
    side->addStretch();
    side->addWidget(refresh);
    side->addWidget(close);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(editor, 1);
    layout->addLayout(side);

    // Opening: the kept view and selection, then the error check every second.
    editor->SetView(keep.views[keep.space]);
    controllerButtons[keep.controller]->setChecked(true);
    spaceButtons[keep.space]->setChecked(true);

    connect(controllerGroup, &QButtonGroup::idClicked, this, &EditControllerDialog::ControllerChosen);
    connect(spaceGroup, &QButtonGroup::idClicked, this, &EditControllerDialog::SpaceChosen);
    connect(refresh, &QPushButton::clicked, this, &EditControllerDialog::Refresh);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    errorTimer = new QTimer(this);
    errorTimer->setInterval(EditorErrorCheckMs);
    connect(errorTimer, &QTimer::timeout, this, &EditControllerDialog::CheckError);
    errorTimer->start();
}

EditControllerDialog::~EditControllerDialog() = default;

std::uint8_t EditControllerDialog::FetchByte(unsigned address) {
    // Only a miss talks to the controller, so the wait cursor is left out for bytes already held.
    if (cache->IsLoaded(address)) return cache->Fetch(address);
    WaitCursor busy;
    return cache->Fetch(address);
}

void EditControllerDialog::ByteTyped(unsigned address, std::uint8_t value) { cache->Write(address, value); }

// A byte being typed belongs to the controller and space it was typed for: it is finished
// before the selection changes.
void EditControllerDialog::ControllerChosen(int controller) {
    editor->FinishTyping();
    keep.controller = controller;
    cache->Select(controller, cache->AddressSpace());
    Redraw();
}

void EditControllerDialog::SpaceChosen(int space) {
    editor->FinishTyping();
    // The view is stored under the space the cache still holds, so this must come before Select.
    // Going from registers to memory saves views[0] here and then shows views[1].
    keep.views[cache->AddressSpace()] = editor->GetView();
    keep.space = space;
    cache->Select(cache->Controller(), space);
    editor->SetView(keep.views[space]);
    Redraw();
}

void EditControllerDialog::Refresh() {
    editor->FinishTyping();
    // Clearing drops the bytes but not the error flag, so a failure still waiting for its message
    // is reported after a refresh.
    cache->Clear();
    Redraw();
}

void EditControllerDialog::Redraw() {
    editor->FinishTyping();
    editor->update();
    editor->setFocus();
}

void EditControllerDialog::CheckError() {
    if (!cache->HasError()) return;
    errorTimer->stop();
    ShowFailure(this, EditControllerTitle, Msg::DeviceCommunication, cache->ErrorLine());
    cache->TakeError();
    errorTimer->start();
}

// Both accept and reject end up here, so the view is kept however the dialog is closed. Typing is
// finished first, since that may still write a byte and the view is read afterwards.
void EditControllerDialog::done(int result) {
    errorTimer->stop();
    editor->FinishTyping();
    keep.views[cache->AddressSpace()] = editor->GetView();
    QDialog::done(result);
}

bool EditController(UtilityContext& context, int, bool) {
    try {
        ScannerConnection connection(context, false, false);
        // The dialog is declared after the connection and so destroyed before it, which keeps the
        // reference captured by the lambda valid for as long as the cache can use it. A failure to
        // open, run or close lands in the handler below and gives false.
        EditControllerDialog dialog(
            context.parent, [&connection](int i) -> ScannerController& { return connection.Controller(i); },
            KeptEditorState(), context.settings.transportPrinterInstalled);
        RunDialog(dialog);
        connection.Close();
    } catch (...) {
        ReportFailure(context.parent, StandardFailureTable(), std::current_exception(), EditControllerTitle);
        return false;
    }
    return true;
}
