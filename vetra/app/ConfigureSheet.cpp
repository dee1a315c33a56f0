/*
 * Lets the operator edit a copy of the configuration record in a tabbed dialog and hands it back
 * only when OK is pressed. The widgets are built once; a page is filled from the working copy when
 * it comes to the front and written back when the operator leaves it or accepts. The working copy,
 * not the widgets, therefore carries values from page to page, and the model and reader chosen on
 * the first page decide what later pages show or enable. RunConfigureSheet chooses the starting
 * record, runs the dialog and saves the accepted result.
 */
#include "vetra/app/ConfigureSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "vetra/core/ConfigureRules.h"
#include "winkit/ui/OperatorInteraction.h"
#include "vetra/core/ProgramTitle.h"
#include "connection/WindowPlacement.h"

namespace {

// The order of the items matters: the position of an item, less any offset, is what gets stored,
// so inserting or reordering items changes the meaning of saved configurations.
QComboBox* List(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    for (const char* item : items) box->addItem(QString::fromUtf8(item));
    return box;
}

// An ampersand in the text marks the Alt key letter, so letters should stay distinct within a
// page.
QCheckBox* Check(QWidget* parent, const char* name, const char* text) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(name);
    return box;
}

// A list shows the stored index; an index the list does not have selects nothing.
void Show(QComboBox* box, int index) { box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1); }

// A list with nothing selected leaves the stored value alone.
void Take(QComboBox* box, int32_t& field, int offset = 0) {
    // The offset undoes the shift made when the list was shown. With offset 5, index 2 stores 7. A
    // stored value outside the list shows as index -1 and so survives a visit to the page
    // unchanged.
    if (box->currentIndex() >= 0) field = box->currentIndex() + offset;
}

// The palette is a copy, so the changed colour takes effect only once it is set back on the label.
QLabel* RedNote(QWidget* parent, const char* text) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, QColor(255, 0, 0));
    label->setPalette(p);
    return label;
}

}  // namespace

// Builds every page before anything is loaded, because loading and storing use the widgets the
// builders create. The page change handler is connected last: adding the first tab already changes
// the current page, and a handler in place by then would run on a half-built dialog.
ConfigureSheet::ConfigureSheet(QWidget* owner, const ConfigurationRecord& start) : QDialog(owner), working(start) {
    setObjectName("Configure");
    setWindowTitle("Configure");
    auto* layout = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    pages->setObjectName("pages");
    pages->tabBar()->setUsesScrollButtons(false);  // all five page names in view
    // The tab order must match the page constants, because the tab index is passed straight to
    // LoadPage and StorePage.
    pages->addTab(BuildScannerPage(), "Scanner");
    pages->addTab(BuildScanningPage(), "Scanning Options");
    pages->addTab(BuildReaderPage(), "Optical Character Reader");
    pages->addTab(BuildPortPage(), "Port Settings");
    pages->addTab(BuildAdvancedPage(), "Advanced");
    layout->addWidget(pages);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("buttons");
    layout->addWidget(buttons);
    // Goes through this class's own accept, which stores the front page before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &ConfigureSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &ConfigureSheet::reject);
    // Ctrl+Tab and Ctrl+Shift+Tab go round the pages wherever the focus is: a page change can
    // leave the focus outside the pages, where the tab widget itself no longer sees the keys.
    auto cycle = [this](int step) {
        // Adding the page count keeps the left side of the remainder from going negative. With
        // five pages, stepping back from 0 gives (0 - 1 + 5) % 5 = 4, and stepping on from 4 gives
        // 10 % 5 = 0.
        pages->setCurrentIndex((pages->currentIndex() + step + pages->count()) % pages->count());
        pages->tabBar()->setFocus();
    };
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [cycle] { cycle(1); });
    // Qt can report Shift+Tab as Backtab, so both forms are registered for going backwards.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
          QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, [cycle] { cycle(-1); });
    // The first page is loaded by hand, since its tab became current before the handler was
    // connected.
    LoadPage(ScannerPage);
    activePage = ScannerPage;
    // The signal gives only the new page, so activePage remembers the one being left. Storing must
    // come before loading: picking Optical Character on the first page has to reach the working
    // copy before the reader page decides whether to show its controls.
    connect(pages, &QTabWidget::currentChanged, this, [this](int page) {
        if (activePage >= 0) StorePage(activePage);
        activePage = page;
        LoadPage(page);
    });
}

// The page is made without a parent and passes to the tab widget when it is added as a tab. The
// optional reader list stays empty here because its items depend on the model.
QWidget* ConfigureSheet::BuildScannerPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    model = new QComboBox(page);
    model->setObjectName("model");
    // The list index is used as the model number in the working copy, so it follows the
    // catalogue's order.
    for (const ModelEntry& entry : ModelCatalogue()) model->addItem(QString::fromUtf8(entry.text));
    readHeadType = new QComboBox(page);
    readHeadType->setObjectName("readHeadType");
    for (const ReadHeadType& t : ReadHeadTypes) readHeadType->addItem(QString::fromUtf8(t.name));
    optionalReader = new QComboBox(page);
    optionalReader->setObjectName("optionalReader");
    transportPrinter = Check(page, "transportPrinter", "Transport &Printer");
    selectStacker = Check(page, "selectStacker", "Select &Stacker");
    form->addRow("&Model", model);
    form->addRow("Read &Head Type", readHeadType);
    form->addRow("Optional &Reader", optionalReader);
    form->addRow(transportPrinter);
    form->addRow(selectStacker);
    // Connected after the list is filled, so adding items does not count as a pick. The loading
    // flag does the same for LoadPage, which also changes the index when it shows the stored
    // model.
    connect(model, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!loading && index >= 0) ModelPicked(index);
    });
    return page;
}

QWidget* ConfigureSheet::BuildScanningPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    feedMode = List(page, "feedMode", {"Auto", "Manual"});
    thicknessMode = List(page, "thicknessMode", {"Scanner", "Host"});
    sheetThickness = new QLineEdit(page);
    sheetThickness->setObjectName("sheetThickness");
    sheetThickness->setMaxLength(2);
    sheetThickness->setMaximumWidth(40);
    // The up-down control: steps the field within 1..15.
    auto* up = new QToolButton(page);
    auto* down = new QToolButton(page);
    up->setObjectName("sheetThicknessUp");
    down->setObjectName("sheetThicknessDown");
    up->setArrowType(Qt::UpArrow);
    down->setArrowType(Qt::DownArrow);
    // Reads whatever text is in the field, steps it and clamps the result, so 15 stays at 15 on
    // the up arrow and 1 stays at 1 on the down arrow.
    auto step = [this](int by) {
        const int v = ConfigureRules::SheetThicknessFromText(sheetThickness->text().toStdString()) + by;
        sheetThickness->setText(QString::number(std::clamp(v, 1, 15)));
    };
    connect(up, &QToolButton::clicked, this, [step] { step(1); });
    connect(down, &QToolButton::clicked, this, [step] { step(-1); });
    auto* thicknessRow = new QHBoxLayout;
    thicknessRow->addWidget(sheetThickness);
    thicknessRow->addWidget(up);
    thicknessRow->addWidget(down);
    thicknessRow->addStretch(1);
    formType = List(page, "formType", {"Default", "Pencil (Infrared)", "Ink (Red)"});
    // Stored read modes start at 5, not 0, so "Default" is stored as 5 and the last item as 10.
    readMode = List(page, "readMode",
                    {"Default", ".166 Bubble Inline TM", ".200 Bubble Inline TM", ".200 Bubble Offset TM",
                     ".200 Line Inline TM", ".300 Line Dual TM"});
    prePick = Check(page, "prePick", "&Pre-pick");
    form->addRow("&Feed Mode", feedMode);
    form->addRow("&Thickness Mode", thicknessMode);
    // The field sits in a row with its arrows, so the label names it as buddy itself: Alt+S.
    auto* thicknessLabel = new QLabel("&Sheet Thickness", page);
    thicknessLabel->setObjectName("sheetThicknessLabel");
    thicknessLabel->setBuddy(sheetThickness);
    form->addRow(thicknessLabel, thicknessRow);
    form->addRow("F&orm Type", formType);
    form->addRow("&Read Mode", readMode);
    form->addRow(prePick);
    return page;
}

// Builds both the reader controls and the notice that replaces them; LoadPage shows one and hides
// the other.
QWidget* ConfigureSheet::BuildReaderPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    readerControls = new QWidget(page);
    readerControls->setObjectName("readerControls");
    auto* form = new QFormLayout(readerControls);
    characterFont = List(readerControls, "characterFont", {"OCR A Alphanumeric", "OCR B", "OCR A Numeric", "MICR"});
    spaces = Check(readerControls, "spaces", "&Spaces");
    inverted = Check(readerControls, "inverted", "&Inverted");
    form->addRow("Character &Font", characterFont);
    form->addRow(spaces);
    form->addRow(inverted);
    noReader = new QLabel("The scanner has no Optical Character Reader.", page);
    noReader->setObjectName("noReader");
    layout->addWidget(readerControls);
    layout->addWidget(noReader);
    layout->addStretch(1);
    // The activated signal comes only from the operator's choice, not from setting the index in
    // code, so loading a page does not clear stored check boxes.
    connect(characterFont, &QComboBox::activated, this, [this](int font) { FontPicked(font); });
    return page;
}

QWidget* ConfigureSheet::BuildPortPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* portForm = new QFormLayout;
    port = new QComboBox(page);
    port->setObjectName("port");
    // The stored value is the list index, one less than the port number: COM3 is stored as 2.
    for (int i = 1; i <= 20; ++i) port->addItem(QStringLiteral("COM%1").arg(i));
    portForm->addRow("P&ort", port);
    layout->addLayout(portForm);
    // The four serial settings share one container so that LoadPage can hide them together for
    // models that do not use them.
    lineSettings = new QWidget(page);
    lineSettings->setObjectName("lineSettings");
    auto* form = new QFormLayout(lineSettings);
    form->setContentsMargins(0, 0, 0, 0);
    // The index is stored, not the rate itself, so 9600 is stored as 3. Data bits, parity and stop
    // bits work the same way.
    baudRate =
        List(lineSettings, "baudRate", {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "76800", "115200"});
    dataBits = List(lineSettings, "dataBits", {"7", "8"});
    parity = List(lineSettings, "parity", {"None", "Odd", "Even"});
    stopBits = List(lineSettings, "stopBits", {"1", "2"});
    form->addRow("&Baud Rate", baudRate);
    form->addRow("&Data Bits", dataBits);
    form->addRow("&Parity", parity);
    form->addRow("&Stop Bits", stopBits);
    layout->addWidget(lineSettings);
    layout->addStretch(1);
    return page;
}

// The two check boxes here belong to the record as a whole, not to a model's block, so changing
// the model does not change them.
QWidget* ConfigureSheet::BuildAdvancedPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(
        RedNote(page, "Note:  Do not change these settings unless instructed to do so by Support Personnel."));
    noReadHeadCheck = Check(page, "noReadHeadCheck", "No Read &Head Check");
    layout->addWidget(noReadHeadCheck);
    layout->addWidget(RedNote(page,
                              "This setting affects the operation of Corvan 10/15/21 scanners only.  It has no "
                              "effect on RS-232 scanners."));
    noDataLostCheck = Check(page, "noDataLostCheck", "No &Data Lost Check");
    layout->addWidget(noDataLostCheck);
    layout->addStretch(1);
    return page;
}

void ConfigureSheet::LoadScannerModelControls() {
    const ModelSettings& m = Block();
    optionalReader->clear();
    optionalReader->addItems({"None", "Bar Code"});
    // Optical Character must stay the third item, since the reader page tests for the stored value
    // 2. When a model does not offer it, a stored 2 shows as no selection.
    if (ConfigureRules::OffersOpticalCharacterReader(working.model)) optionalReader->addItem("Optical Character");
    Show(readHeadType, m.readHeadType);
    Show(optionalReader, m.optionalReader);
    transportPrinter->setChecked(m.transportPrinter != 0);
    selectStacker->setChecked(m.selectStacker != 0);
    selectStacker->setEnabled(ConfigureRules::SelectStackerEditable(working.model));
}

// The index is passed in because, during a model change, the model list already shows the new
// model while these controls still hold the old one's values.
void ConfigureSheet::StoreScannerModelControls(int index) {
    ModelSettings& m = working.models[index];
    Take(readHeadType, m.readHeadType);
    Take(optionalReader, m.optionalReader);
    m.transportPrinter = transportPrinter->isChecked() ? 1 : 0;
    m.selectStacker = selectStacker->isChecked() ? 1 : 0;
}

void ConfigureSheet::ModelPicked(int index) {
    // The four controls belong to the model selected until now.
    StoreScannerModelControls(working.model);
    // Must follow the store above. Going from model 2 to model 5, the controls are first saved to
    // block 2, and only then does the switch to 5 refill them; the other way round, model 2's
    // settings would overwrite model 5's.
    working.model = index;
    loading = true;
    LoadScannerModelControls();
    loading = false;
}

// Index 3 is MICR in the font list, which allows neither option, so both are cleared and disabled.
// Going back to another font enables them again but does not restore the earlier ticks.
void ConfigureSheet::FontPicked(int font) {
    const bool micr = font == 3;
    if (micr) {
        spaces->setChecked(false);
        inverted->setChecked(false);
    }
    spaces->setEnabled(!micr);
    inverted->setEnabled(!micr);
}

// The loading flag covers the whole fill, so an early return added here would leave it set and
// later model picks would be ignored.
void ConfigureSheet::LoadPage(int page) {
    loading = true;
    const int mi = working.model;
    const ModelSettings& m = Block();
    switch (page) {
    case ScannerPage:
        Show(model, mi);
        LoadScannerModelControls();
        break;
    case ScanningPage:
        Show(feedMode, m.feedMode);
        Show(thicknessMode, m.thicknessMode);
        sheetThickness->setText(QString::number(m.sheetThickness));
        Show(formType, m.formType);
        // Turns the stored value into a list index, so 5 shows the first item; StorePage adds the
        // 5 back.
        Show(readMode, m.readMode - 5);
        prePick->setChecked(m.prePick != 0);
        // Disabled controls are still filled, because StorePage reads them whether or not they are
        // enabled.
        feedMode->setEnabled(ConfigureRules::FeedModeEnabled(mi));
        thicknessMode->setEnabled(ConfigureRules::ThicknessModeEnabled(mi));
        formType->setEnabled(ConfigureRules::FormTypeEnabled(mi));
        readMode->setEnabled(ConfigureRules::ReadModeEnabled(mi));
        prePick->setEnabled(ConfigureRules::PrePickEnabled(mi));
        break;
    case ReaderPage: {
        const bool has = m.optionalReader == 2;
        readerControls->setVisible(has);
        noReader->setVisible(!has);
        // Filled even when the controls are hidden, since leaving the page writes them back and
        // unfilled boxes would overwrite the stored values.
        Show(characterFont, m.characterFont);
        spaces->setChecked(m.spaces != 0);
        inverted->setChecked(m.inverted != 0);
        // Applies the same MICR rule as FontPicked, but leaves the ticks as stored.
        spaces->setEnabled(m.characterFont != 3);
        inverted->setEnabled(m.characterFont != 3);
        break;
    }
    case PortPage:
        Show(port, m.port);
        Show(baudRate, m.baudRate);
        Show(dataBits, m.dataBits);
        Show(parity, m.parity);
        Show(stopBits, m.stopBits);
        lineSettings->setVisible(ConfigureRules::ShowsLineSettings(mi));
        break;
    case AdvancedPage:
        noReadHeadCheck->setChecked(working.noReadHeadCheck != 0);
        noDataLostCheck->setChecked(working.noDataLostCheck != 0);
        break;
    }
    loading = false;
}

// The reverse of LoadPage for the same page. Call it only for a page that has been loaded, or
// check boxes that were never filled would replace stored values.
void ConfigureSheet::StorePage(int page) {
    ModelSettings& m = Block();
    switch (page) {
    case ScannerPage: StoreScannerModelControls(working.model); break;
    case ScanningPage:
        Take(feedMode, m.feedMode);
        Take(thicknessMode, m.thicknessMode);
        // The field is free text, so it is converted by the same rule the arrows use before it
        // reaches the record.
        m.sheetThickness = ConfigureRules::SheetThicknessFromText(sheetThickness->text().toStdString());
        Take(formType, m.formType);
        Take(readMode, m.readMode, 5);
        m.prePick = prePick->isChecked() ? 1 : 0;
        break;
    case ReaderPage:
        Take(characterFont, m.characterFont);
        m.spaces = spaces->isChecked() ? 1 : 0;
        m.inverted = inverted->isChecked() ? 1 : 0;
        break;
    case PortPage:
        Take(port, m.port);
        Take(baudRate, m.baudRate);
        Take(dataBits, m.dataBits);
        Take(parity, m.parity);
        Take(stopBits, m.stopBits);
        break;
    case AdvancedPage:
        working.noReadHeadCheck = noReadHeadCheck->isChecked() ? 1 : 0;
        working.noDataLostCheck = noDataLostCheck->isChecked() ? 1 : 0;
        break;
    }
}

// Pages left earlier are already in the working copy; only the one in front still holds unsaved
// edits, and it must be stored before the dialog reports acceptance.
void ConfigureSheet::accept() {
    StorePage(pages->currentIndex());
    QDialog::accept();
}

void ConfigureSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Centres on the first show only, so a dialog hidden and shown again stays where the operator
    // moved it.
    if (centred) return;
    centred = true;
    // The middle of the work area of the parent's screen, measured from the work area's own
    // edges (a top panel, a second monitor).
    CentreInWorkArea(this);
}

// Returns true after an accepted record has been passed to Save, and false on cancel, which leaves
// the configuration as it was.
bool RunConfigureSheet(QWidget* owner, Configuration& configuration, bool shiftHeld) {
    ConfigurationRecord start = configuration.Record();
    // The question appears only when Shift is held. Answering yes changes just the starting
    // record, so the defaults still have to be accepted with OK before they replace anything.
    if (shiftHeld && AskYesNo(owner, "Reset ALL configuration values to their default state?"))
        start = Configuration::Default();
    ConfigureSheet sheet(owner, start);
    if (RunDialog(sheet) != QDialog::Accepted) return false;
    // The accepted record has to be copied in before Save is called, or the edits would not be
    // part of what is saved.
    configuration.Record() = sheet.Working();
    configuration.Save();
    return true;
}
