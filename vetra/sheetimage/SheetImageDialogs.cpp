/*
 * Shows a sheet record on screen and sends it to paper or a text file, through two dialogs built
 * on the small range, side and title functions at the top. The display dialog works directly on
 * the caller's view state: its controls write there first and then tell the image view, which
 * holds its own copies. Its scan and print actions are handed in as functions, so a scan fills the
 * caller's record and printing gets a copy of the state. The print dialog edits its own copy,
 * remembers the destination through a reference, and closes with OK when the output has gone
 * through.
 */
#include "vetra/sheetimage/SheetImageDialogs.h"

#include "winkit/ui/WindowFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "vetra/sheetimage/ImageView.h"
#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/PathBrowse.h"
#include "vetra/core/ProgramTitle.h"
#include "vetra/sheetimage/SheetImage.h"
#include "connection/WindowPlacement.h"

// The old low plays no part in the result. With 3 to 5, choosing low 9 gives 9 to 9; with 3 to 15
// it gives 9 to 15.
SheetRange ChooseRangeLow(SheetRange range, int low) { return {low, std::max(range.high, low)}; }

// Mirror of ChooseRangeLow: with 6 to 15, choosing high 4 gives 4 to 4, while high 10 gives 6 to
// 10.
SheetRange ChooseRangeHigh(SheetRange range, int high) { return {std::min(range.low, high), high}; }

QString SheetDialogTitle(const QString& title, const QString& suffix) {
    // Both values go in through one arg call, so a percent sequence inside the title or suffix is
    // not taken for a placeholder.
    return suffix.isEmpty() ? title : QStringLiteral("%1 - %2").arg(title, suffix);
}

// A cell count of 0 means the side is not there. Counts of 47 and 0 give Front, 0 and 47 give
// Back; two equal cases, both present or both 0, fall through to Both.
PrintSides InitialPrintSides(const SheetViewState& state) {
    if (state.frontCells != 0 && state.backCells == 0) return PrintSides::Front;
    if (state.frontCells == 0 && state.backCells != 0) return PrintSides::Back;
    return PrintSides::Both;
}

bool PrintSidesSelectable(const SheetViewState& state) { return state.frontCells != 0 && state.backCells != 0; }

// A side is left out by setting its cell count to 0, the same convention InitialPrintSides reads.
// This loses the count, so callers that may need it again must pass a copy. Both changes nothing.
void ApplyPrintSides(SheetViewState& state, PrintSides sides) {
    if (sides == PrintSides::Front) state.backCells = 0;
    if (sides == PrintSides::Back) state.frontCells = 0;
}

// CantCreate stands for a failed Open alone. After a failed Write the && skips Commit, so
// incomplete text is not put in place of an existing file.
SheetTextFileResult WriteSheetImageTextFile(const std::string& path, const std::string& text, AtomicFileWriter& file) {
    if (!file.Open(path)) return SheetTextFileResult::CantCreate;
    // The write, the flush, the sync and the rename all count.
    return file.Write(text) && file.Commit() ? SheetTextFileResult::Written : SheetTextFileResult::CantWrite;
}

namespace {

// Adds the levels in order, so a list index is the level itself; the handlers store and pass
// indexes on without converting. A selected level outside 0 to 15 is shown as the nearest end, for
// example 20 as F, while the caller's value stays as it is.
void FillLevels(QComboBox* list, int selected) {
    for (int level = 0; level < 16; ++level) list->addItem(QString(QChar("0123456789ABCDEF"[level])));
    list->setCurrentIndex(std::clamp(selected, 0, 15));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// "Display Sheet Image"

SheetImageDialog::SheetImageDialog(QWidget* owner, const QString& titleSuffix, SheetViewState& viewState,
                                   ScanAction scanAction, PrintAction printAction)
    : QDialog(owner),
      state(viewState),
      suffix(titleSuffix),
      scan(std::move(scanAction)),
      print(std::move(printAction)) {
    setObjectName(QStringLiteral("DISPLAYSHEETIMAGE"));
    setWindowTitle(SheetDialogTitle(QStringLiteral("Display Sheet Image"), suffix));
    setSizeGripEnabled(true);

    view = new ImageView(this);
    QFont level = ViewFixedFont();
    view->SetLevelFont(level);
    view->SetLabelFont(font());
    // Measured after both fonts are set, because the content width comes from the sheet's layout,
    // which depends on them.
    view->setMinimumSize(view->Sheet()->Layout().ContentWidth() + 24, 200);

    auto* thicknessLabel = new QLabel(QStringLiteral("Sheet Thickness"), this);
    thickness = new QLineEdit(this);
    thickness->setReadOnly(true);
    // Keeps the read-only field out of the tab order and stops a click from taking the focus from
    // the view.
    thickness->setFocusPolicy(Qt::NoFocus);
    thickness->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    thickness->setAlignment(Qt::AlignRight);
    thicknessLabel->setBuddy(thickness);
    scanButton = new QPushButton(QStringLiteral("&Scan"), this);
    sideButton = new QPushButton(QStringLiteral("S&ide"), this);
    auto* range = new QGroupBox(QStringLiteral("Display &Range"), this);
    low = new QComboBox(range);
    high = new QComboBox(range);
    auto* rangeLayout = new QHBoxLayout(range);
    rangeLayout->addWidget(low);
    rangeLayout->addWidget(new QLabel(QStringLiteral("to"), range));
    rangeLayout->addWidget(high);
    tmValue = new QCheckBox(QStringLiteral("Show TM &Value"), this);
    grayscale = new QCheckBox(QStringLiteral("Show &Grayscale"), this);
    printButton = new QPushButton(QStringLiteral("&Print..."), this);
    closeButton = new QPushButton(QStringLiteral("&Close"), this);
    // Push buttons in a QDialog are auto-default unless told otherwise. With this off for all
    // four, Enter does not press one of them by accident.
    closeButton->setAutoDefault(false);
    printButton->setAutoDefault(false);
    scanButton->setAutoDefault(false);
    sideButton->setAutoDefault(false);

    auto* thicknessBox = new QVBoxLayout;
    thicknessBox->addWidget(thicknessLabel);
    thicknessBox->addWidget(thickness);
    auto* checks = new QVBoxLayout;
    checks->addWidget(tmValue);
    checks->addWidget(grayscale);
    auto* controls = new QHBoxLayout;
    controls->addLayout(thicknessBox);
    controls->addWidget(scanButton);
    controls->addWidget(sideButton);
    controls->addWidget(range);
    controls->addLayout(checks);
    controls->addStretch(1);  // the extra width goes to the view; Print and Close move right
    controls->addWidget(printButton);
    controls->addWidget(closeButton);
    auto* main = new QVBoxLayout(this);
    main->addWidget(view, 1);
    main->addLayout(controls);

    // The controls take their values from the state before the signals are connected, so filling
    // them does not run the handlers.
    FillLevels(low, state.rangeLow);
    FillLevels(high, state.rangeHigh);
    tmValue->setChecked(state.showTMValue);
    grayscale->setChecked(state.showGrayscale);
    ShowThickness();
    view->SetRecords(state.record, state.overlay);
    view->SetSide(state.side, state.CellsOf(state.side));
    view->SetRange(state.rangeLow, state.rangeHigh);
    view->ShowTMValue(state.showTMValue);
    view->ShowGrayscale(state.showGrayscale);
    sideButton->setEnabled(state.backCells != 0);
    scanButton->setEnabled(static_cast<bool>(scan));

    connect(scanButton, &QPushButton::clicked, this, &SheetImageDialog::Scan);
    connect(sideButton, &QPushButton::clicked, this, &SheetImageDialog::SwitchSide);
    // A double click on the image does not pass through the Side button, so it has to repeat the
    // condition that enables the button.
    connect(view, &ImageView::DoubleClicked, this, [this] {
        if (state.backCells != 0) SwitchSide();
    });
    // activated is sent for a choice by the user, not for setCurrentIndex. LowChosen and
    // HighChosen can therefore move each other's list without calling each other in turn.
    connect(low, &QComboBox::activated, this, &SheetImageDialog::LowChosen);
    connect(high, &QComboBox::activated, this, &SheetImageDialog::HighChosen);
    // The state is the caller's own object, so the setting is still there after the dialog has
    // closed.
    connect(tmValue, &QCheckBox::toggled, this, [this](bool on) {
        state.showTMValue = on;
        view->ShowTMValue(on);
    });
    connect(grayscale, &QCheckBox::toggled, this, [this](bool on) {
        state.showGrayscale = on;
        view->ShowGrayscale(on);
    });
    connect(printButton, &QPushButton::clicked, this, &SheetImageDialog::Print);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::reject);

    // The natural size is the smallest; then 80 % of the work area tall, centred on it (again at
    // the first show, when the frame is known).
    layout()->activate();
    adjustSize();
    initialSize = size();
    setMinimumSize(initialSize);
    // Without a screen the dialog keeps its natural size. On a work area 1000 high it becomes 800
    // high, unless its natural height is more, say 900, which then stays.
    if (QScreen* screen = PlacementScreen(this)) {
        const QRect work = screen->availableGeometry();
        resize(initialSize.width(), std::max(initialSize.height(), work.height() * 8 / 10));
        move(CentredInWorkArea(work, QRect(pos(), size())));
    }
    view->setFocus();
}

SheetImageDialog::~SheetImageDialog() = default;

void SheetImageDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Qt can send further show events, for instance when the dialog is hidden and shown again. The
    // flag keeps a position the user has chosen and prevents a second automatic scan.
    if (placed) return;
    placed = true;
    // The middle of the work area of the parent's screen, the frame included.
    CentreInWorkArea(this);
    // An image of errors opens on the first of them.
    view->ShowFirstMark();
    view->setFocus();
    // The zero timer starts the scan from the event loop, after this show event has been handled,
    // so the scan does not run inside it with the dialog as owner of its windows.
    if (scan) QTimer::singleShot(0, this, &SheetImageDialog::Scan);
}

// The scan overwrites the caller's record in place. The view shows a copy, so it must be given the
// record again, and the thickness field is refreshed separately. The null overlay means the new
// sheet is drawn without marks.
void SheetImageDialog::Scan() {
    if (!scan || !state.record) return;
    scan(this, *state.record);
    view->SetRecords(state.record, nullptr);
    ShowThickness();
}

// The two sides can have different cell counts, so the count is passed along with the side. The
// scroll to the first mark comes after SetSide, so that it looks at the side now shown.
void SheetImageDialog::SwitchSide() {
    state.side = state.side == SheetRecord::Front ? SheetRecord::Back : SheetRecord::Front;
    view->SetSide(state.side, state.CellsOf(state.side));
    view->ShowFirstMark();
}

void SheetImageDialog::Print() {
    // The print action gets a copy, so what is chosen there for sides, range or TM value does not
    // come back into this dialog.
    SheetViewState copy = state;
    copy.showTMValue = tmValue->isChecked();
    if (print) print(this, suffix, copy);
}

void SheetImageDialog::LowChosen(int index) {
    // The state still holds the range from before the choice, although the list already shows the
    // new index. Both ends are stored, since either may have changed.
    const SheetRange range = ChooseRangeLow({state.rangeLow, state.rangeHigh}, index);
    state.rangeLow = range.low;
    state.rangeHigh = range.high;
    high->setCurrentIndex(range.high);
    view->SetRange(range.low, range.high);
}

void SheetImageDialog::HighChosen(int index) {
    const SheetRange range = ChooseRangeHigh({state.rangeLow, state.rangeHigh}, index);
    state.rangeLow = range.low;
    state.rangeHigh = range.high;
    low->setCurrentIndex(range.low);
    view->SetRange(range.low, range.high);
}

void SheetImageDialog::ShowThickness() {
    // The trailing space keeps the right-aligned number off the field's edge. Without a record the
    // field shows 0.
    thickness->setText(QStringLiteral("%1 ").arg(state.record ? state.record->thickness : 0u));
}

// ---------------------------------------------------------------------------------------------
// "Print Sheet Image"

PrintSheetImageDialog::PrintSheetImageDialog(QWidget* owner, const QString& titleSuffix, const SheetViewState& state,
                                             SheetPrintDestination& remembered)
    : QDialog(owner), copy(state), remembered(remembered) {
    setObjectName(QStringLiteral("PRINTSHEETIMAGE"));
    setWindowTitle(SheetDialogTitle(QStringLiteral("Print Sheet Image"), titleSuffix));

    // Radio buttons exclude each other among those with the same parent. Giving each group its own
    // box as parent keeps the destination and the sides independent.
    auto* destination = new QGroupBox(QStringLiteral("&Destination"), this);
    printerButton = new QRadioButton(QStringLiteral("Printer"), destination);
    fileButton = new QRadioButton(QStringLiteral("File"), destination);
    path = new QLineEdit(destination);
    // 259 one-byte characters and the terminating null just fill the 260-byte buffer that accept()
    // reads the path into.
    path->setMaxLength(259);
    path->setMinimumWidth(fontMetrics().averageCharWidth() * 40);
    browse = new QPushButton(QStringLiteral("&Browse..."), destination);
    browse->setAutoDefault(false);
    auto* destinationLayout = new QGridLayout(destination);
    destinationLayout->addWidget(printerButton, 0, 0);
    destinationLayout->addWidget(fileButton, 1, 0);
    destinationLayout->addWidget(path, 1, 1);
    destinationLayout->addWidget(browse, 1, 2);

    auto* sides = new QGroupBox(QStringLiteral("&Sides"), this);
    front = new QRadioButton(QStringLiteral("Front"), sides);
    back = new QRadioButton(QStringLiteral("Back"), sides);
    both = new QRadioButton(QStringLiteral("Both"), sides);
    auto* sidesLayout = new QVBoxLayout(sides);
    sidesLayout->addWidget(front);
    sidesLayout->addWidget(back);
    sidesLayout->addWidget(both);

    auto* range = new QGroupBox(QStringLiteral("Mark &Range"), this);
    from = new QComboBox(range);
    to = new QComboBox(range);
    auto* rangeLayout = new QGridLayout(range);
    rangeLayout->addWidget(new QLabel(QStringLiteral("From"), range), 0, 0);
    rangeLayout->addWidget(from, 0, 1);
    rangeLayout->addWidget(new QLabel(QStringLiteral("To"), range), 1, 0);
    rangeLayout->addWidget(to, 1, 1);

    tmValue = new QCheckBox(QStringLiteral("Show TM &Value"), this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto* middle = new QHBoxLayout;
    middle->addWidget(sides);
    middle->addWidget(range);
    auto* main = new QVBoxLayout(this);
    main->addWidget(destination);
    main->addLayout(middle);
    main->addWidget(tmValue);
    main->addWidget(buttons);

    (remembered.toFile ? fileButton : printerButton)->setChecked(true);
    path->setText(remembered.path);
    const PrintSides initial = InitialPrintSides(copy);
    SideButton(initial)->setChecked(true);
    // With one side present, or none, the choice made by InitialPrintSides is shown but cannot be
    // changed.
    const bool selectable = PrintSidesSelectable(copy);
    front->setEnabled(selectable);
    back->setEnabled(selectable);
    both->setEnabled(selectable);
    FillLevels(from, copy.rangeLow);
    FillLevels(to, copy.rangeHigh);
    tmValue->setChecked(copy.showTMValue);
    // Called by hand because the toggled signals are connected further down, so setting the
    // initial button has not enabled or disabled the path controls.
    DestinationChanged();
    if (remembered.toFile) {
        path->selectAll();
        path->setFocus();
    } else {
        printerButton->setFocus();
    }

    // A switch toggles both buttons and so calls the slot twice. That does no harm, as it just
    // derives the enabled states from the File button.
    connect(printerButton, &QRadioButton::toggled, this, &PrintSheetImageDialog::DestinationChanged);
    connect(fileButton, &QRadioButton::toggled, this, &PrintSheetImageDialog::DestinationChanged);
    connect(browse, &QPushButton::clicked, this, &PrintSheetImageDialog::Browse);
    connect(from, &QComboBox::activated, this, [this](int index) {
        // currentIndex() of the list just used is already the new choice; this works because the
        // choose functions ignore the old value of the end being set.
        const SheetRange r = ChooseRangeLow({from->currentIndex(), to->currentIndex()}, index);
        to->setCurrentIndex(r.high);
    });
    connect(to, &QComboBox::activated, this, [this](int index) {
        const SheetRange r = ChooseRangeHigh({from->currentIndex(), to->currentIndex()}, index);
        from->setCurrentIndex(r.low);
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &PrintSheetImageDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PrintSheetImageDialog::reject);
}

QRadioButton* PrintSheetImageDialog::SideButton(PrintSides sides) const {
    return sides == PrintSides::Front ? front : sides == PrintSides::Back ? back : both;
}

void PrintSheetImageDialog::DestinationChanged() {
    const bool toFile = fileButton->isChecked();
    path->setEnabled(toFile);
    browse->setEnabled(toFile);
}

void PrintSheetImageDialog::Browse() {
    PathBrowse how;
    how.request.owner = this;
    how.request.caption = QStringLiteral("Browse For Text File");
    how.request.filter = QStringLiteral("Text Files (*.txt)");
    how.request.defaultSuffix = QStringLiteral("txt");
    how.selectChosen = false;
    BrowseForPath(*path, how);
}

void PrintSheetImageDialog::accept() {
    // Stored before the output is tried, so the kind of destination is remembered even if the
    // operator then declines or the output fails. The path follows once it has been read from the
    // field.
    remembered.toFile = fileButton->isChecked();
    // Each attempt starts from the untouched copy. If an attempt with Front fails, a retry with
    // Both still has the back's cell count, because the zero was set in out.
    SheetViewState out = copy;
    ApplyPrintSides(out, front->isChecked()  ? PrintSides::Front
                         : back->isChecked() ? PrintSides::Back
                                             : PrintSides::Both);
    out.showTMValue = tmValue->isChecked();
    out.rangeLow = from->currentIndex();
    out.rangeHigh = to->currentIndex();
    const QString caption = windowTitle();

    // A named array is needed: constData() points into it, and the message calls below use that
    // pointer.
    const QByteArray caption8 = caption.toUtf8();
    if (remembered.toFile) {
        char buffer[260];
        // This return and the ones below leave the dialog open with its entries, so the operator
        // can correct them and press OK again.
        if (!ReadTextField(path, buffer, sizeof buffer)) return;
        const std::string file = buffer;
        remembered.path = QString::fromStdString(file);
        if (IsExistingFile(file) &&
            !AskYesNo(this, "File \"" + file + "\" already exists.  Overwrite it?", caption8.constData()))
            return;
        AtomicFileWriter writer;
        // The text is complete before the function is entered, and so before the file is opened.
        const SheetTextFileResult result = WriteSheetImageTextFile(file, SheetImageFileText(out), writer);
        if (result != SheetTextFileResult::Written) {
            ShowError(this, result == SheetTextFileResult::CantCreate ? "Can't create file." : "Can't write file.",
                      caption8.constData());
            path->selectAll();
            path->setFocus();
            return;
        }
    } else {
        QPrinter printer(QPrinter::HighResolution);
        printer.setCopyCount(1);
        PrintRequest request;
        request.owner = this;
        request.caption = QStringLiteral("Print");
        request.allowPageRange = false;
        if (!Operator().Print(printer, request)) return;
        PrintSheetImagePages(printer, out);
    }
    // Reached after the output step, so Output() keeps its former value when an attempt ends
    // early.
    copy = out;
    QDialog::accept();
}
