/*
 * Shows the results of a read QA run in Qt windows and passes the operator's answers back as
 * booleans. A failed check can lead to the errors dialog, which fills its list once from the
 * engine and opens the image or the plot from its buttons. Both read the run's composite and head
 * when the button is pressed, so the run must stay alive and unchanged while the dialog is open.
 */
#include "vetra/readqa/ReadQADialogs.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

#include "winkit/ui/DialogControls.h"
#include "winkit/ui/OperatorInteraction.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/readqa/QAPlot.h"
#include "vetra/sheetimage/SheetImage.h"
#include "winkit/ui/TabStopList.h"

ReadQAErrorsDialog::ReadQAErrorsDialog(ProcedureContext& context, QWidget* owner, const ReadQARun& run)
    : QDialog(owner), context(context), run(run) {
    setObjectName("READQAERRORS");
    setWindowTitle(QString("Read QA Errors - %1 Read Head").arg(run.Head() == ReadHead::Bottom ? "Bottom" : "Top"));
    auto* list = new TabStopList(this);
    list->setObjectName("2900");
    list->SetTabStops({40, 80, 120});
    QWidget* titles = list->MakeColumnTitles({"TM", "Cell", "Actual", "Expected"}, this);
    for (const std::string& line : run.Engine().ErrorLines()) list->addItem(QString::fromStdString(line));
    list->setMinimumWidth(static_cast<int>(DialogUnitsX(this, 170)));

    auto* image = DialogButton(this, "&Image", 1);
    image->setDefault(true);
    auto* plot = DialogButton(this, "&Plot...", 2901);
    auto* close = DialogButton(this, "&Close", 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(image);
    buttons->addWidget(plot);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(titles);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);

    connect(image, &QPushButton::clicked, this, [this] { ShowReadQAImage(this->context, this, this->run); });
    connect(plot, &QPushButton::clicked, this, [this] {
        // The head serves as the side index here, so it must be Top (0) or Bottom (1); None is -1
        // and would index outside the cell counts. ReadQARun asks for this dialog only after a
        // head was identified and failed its check.
        QAPlotDialog dialog(this, this->run.Composite(), this->run.Head(),
                            this->run.Engine().CellsOnSide(static_cast<int>(this->run.Head())));
        RunDialog(dialog);
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void ShowReadQAImage(ProcedureContext& context, QWidget* owner, const ReadQARun& run) {
    // The view may change the record it shows (it never scans here): it gets a copy.
    auto shown = std::make_unique<SheetRecord>(run.Composite());
    // The view state stores plain pointers to this overlay and to the copy above, and both are
    // gone when the function returns.
    const SheetRecord overlay = run.Engine().ErrorOverlay(run.Head());
    SheetViewState state;
    state.record = shown.get();
    state.overlay = &overlay;
    state.side = run.Head() == ReadHead::Bottom ? SheetRecord::Back : SheetRecord::Front;
    state.frontCells = run.Engine().CellsOnSide(0);
    state.backCells = run.Engine().CellsOnSide(1);
    state.rangeLow = 3;
    state.rangeHigh = 15;
    ShowSheetImage(context, owner, "Composite Calibration Sheet", state, nullptr);
}

// Any answer other than OK ends the loop in ReadQARun::Run.
bool QtReadQAViews::AskSetup() {
    return ShowMessage(context.parent, MessageKind::OkCancel | MessageKind::IconInformation, "Read QA Setup",
                       ReadQASetupText) == Button::Ok;
}

void QtReadQAViews::ShowUnidentified() {
    ShowMessage(context.parent, MessageKind::Ok | MessageKind::IconError, ReadQACaption, ReadQAUnidentifiedText);
}

void QtReadQAViews::ShowPassed(ReadHead head) {
    ShowMessage(context.parent, MessageKind::Ok, "Read QA Results", QString::fromStdString(QAPassedMessage(head)));
}

// Any answer other than Yes skips the errors dialog, and the run goes back to the setup question.
bool QtReadQAViews::AskToSeeErrors(ReadHead head, size_t errors) {
    return ShowMessage(context.parent, MessageKind::YesNo | MessageKind::IconWarning, "Read QA Results",
                       QString::fromStdString(QAFailedQuestion(head, errors))) == Button::Yes;
}

void QtReadQAViews::ShowErrors(const ReadQARun& run) {
    ReadQAErrorsDialog dialog(context, context.parent, run);
    RunDialog(dialog);
}
