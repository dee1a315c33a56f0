/*
 * Shows the alignment results in a dialog that holds no results itself: text and button states
 * come from the AlignmentRun it refers to, which has to outlive it. Scan and ToggleDetails first
 * change the run and then call Rebuild, which refills the list. The first showing queues a scan,
 * later ones come from the button. During a scan the run asks its placement question back through
 * QtAlignmentViews.
 */
#include "vetra/alignment/AlignmentDialogs.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "vetra/alignment/AlignmentPlot.h"
#include "winkit/ui/DialogControls.h"
#include "winkit/ui/OperatorInteraction.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/sheetimage/SheetImage.h"
#include "winkit/ui/TabStopList.h"

AlignmentResultsDialog::AlignmentResultsDialog(ProcedureContext& context, AlignmentRun& run)
    : QDialog(context.parent), context(context), run(run) {
    setObjectName("LINEREADHEADALIGNMENTRESULTS");
    setWindowTitle("Line Read Head Alignment Results");
    list = new TabStopList(this);
    list->setObjectName("3400");
    // One stop for each of the up to four leading tabs that ResultLines puts before a line.
    list->SetTabStops({10, 20, 30, 40});
    list->setMinimumSize(static_cast<int>(DialogUnitsX(this, 220)), 300);
    auto* close = DialogButton(this, "&Close", 2);
    scan = DialogButton(this, "&Scan...", 3401);
    scan->setDefault(true);
    image = DialogButton(this, "&Image", 3402);
    details = DialogButton(this, "&Details >>", 3403);
    plot = DialogButton(this, "&Plot...", 3404);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(scan);
    buttons->addWidget(image);
    buttons->addWidget(details);
    buttons->addWidget(plot);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(scan, &QPushButton::clicked, this, &AlignmentResultsDialog::Scan);
    connect(image, &QPushButton::clicked, this, [this] { ShowAlignmentImage(this->context, this, this->run); });
    connect(details, &QPushButton::clicked, this, &AlignmentResultsDialog::ToggleDetails);
    connect(list, &QListWidget::itemDoubleClicked, this, [this] {
        if (this->run.HasResults()) ToggleDetails();
    });
    connect(plot, &QPushButton::clicked, this, [this] {
        AlignmentPlotDialog dialog(this, this->run);
        RunDialog(dialog);
    });
    Rebuild();
    scan->setFocus();
}

void AlignmentResultsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Show events can come again, so the flag is set before the timer is queued and a second
    // showing adds no scan.
    if (firstScanStarted) return;
    firstScanStarted = true;
    // After the window is up, so the placement question stands over it.
    QTimer::singleShot(0, this, [this] {
        Scan();
        firstScanDone = true;
    });
}

void AlignmentResultsDialog::Scan() {
    if (scanning) return;  // a click that arrives while the sheets are read
    scanning = true;
    // A refused question or an unfinished batch returns false with the results unchanged, so the
    // list can stay as it is.
    if (run.Scan()) Rebuild();
    scanning = false;
}

void AlignmentResultsDialog::ToggleDetails() {
    run.ToggleDetails();
    Rebuild();
}

void AlignmentResultsDialog::Rebuild() {
    list->clear();
    for (const std::string& line : run.Lines()) list->addItem(QString::fromStdString(line));
    details->setText(run.Details() ? "<< &Details" : "&Details >>");
    // The engine never drops an average once it has one, so the three buttons stay enabled after
    // the first completed scan.
    const bool results = run.HasResults();
    image->setEnabled(results);
    details->setEnabled(results);
    plot->setEnabled(results);
}

void ShowAlignmentImage(ProcedureContext& context, QWidget* owner, const AlignmentRun& run) {
    auto record = std::make_unique<SheetRecord>(run.Engine().ImageRecord());
    SheetViewState state;
    // The state takes a bare pointer; the local record owns the pixels' data until ShowSheetImage
    // returns.
    state.record = record.get();
    state.overlay = nullptr;
    state.side = SheetRecord::Front;
    state.frontCells = run.Engine().Cells(0);
    // The engine raises every cell count to at least 1, so Cells(1) would report a cell even for a
    // back that is not read.
    state.backCells = run.Engine().Sides() > 1 ? run.Engine().Cells(1) : 0;
    state.rangeLow = 0;
    state.rangeHigh = 15;
    ShowSheetImage(context, owner, "Composite Alignment Sheet", state, nullptr);
}

bool QtAlignmentViews::AskPlacement() {
    const QString text = QString("Place %1 \"Line Read Alignment Diagnostic\" sheets face up in the input hopper.")
                             .arg(AlignmentEngine::Sheets);
    // Any answer but Ok counts as a refusal, and AlignmentRun::Scan then stops before it clears a
    // sheet.
    return ShowMessage(owner, MessageKind::OkCancel | MessageKind::IconInformation, AlignmentCaption, text) ==
           Button::Ok;
}
