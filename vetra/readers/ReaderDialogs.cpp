/*
 * Holds the Qt windows of the reader tests and the QA, and the operator classes through which the
 * runs open them. A setup dialog edits a copy of the settings, which the operator writes back only
 * on acceptance. The progress dialogs own the pace: a timer tick asks the run for one sheet, and
 * the timer is started again only when another is wanted. Controls are named and looked up by
 * number, so the numbers here and in the QA run's Progress must agree.
 */
#include "vetra/readers/ReaderDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "winkit/ui/DialogControls.h"
#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/PathBrowse.h"
#include "winkit/ui/WindowTick.h"
#include "vetra/core/ProgramTitle.h"
#include "vetra/readers/BarCodeQAChart.h"
#include "winkit/ui/TabStopList.h"
#include "vetra/sheetimage/TextView.h"

namespace {

// The number becomes the object name as decimal text, the same way the other numbered controls
// here are named.
QGroupBox* MakeGroup(QWidget* parent, const QString& title, int id) {
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(QString::number(id));
    return g;
}

}  // namespace

// Latin-1 maps each byte to exactly one character, so reader bytes of any value can be shown.
// Decoding them as UTF-8 would replace invalid sequences. Passing the size keeps the conversion
// from depending on a terminator.
QString FromReader(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// ---- Setup ---------------------------------------------------------------------------------

const ReaderSetupLayout BarCodeTestSetupLayout = {"BARCODEREADERTESTSETUP",
                                                  "Bar Code Reader Test Setup",
                                                  "Bar Code Reader Test",
                                                  3500,
                                                  0,
                                                  3501,
                                                  3502,
                                                  3503,
                                                  "Browse For Bar Code Data File",
                                                  "OK"};
// The two zeros leave out the reader type and form position rows, which the dialog builds only for
// a nonzero number.
const ReaderSetupLayout OpticalCharacterTestSetupLayout = {"OPTICALCHARACTERREADERTESTSETUP",
                                                           "Optical Character Reader Test Setup",
                                                           "Optical Character Reader Test",
                                                           0,
                                                           0,
                                                           3700,
                                                           3701,
                                                           3702,
                                                           "Browse For Optical Character Data File",
                                                           "OK"};
// The one layout with a form position list, which also makes the dialog check that a position is
// selected before it accepts.
const ReaderSetupLayout BarCodeQASetupLayout = {"BARCODEREADERQASETUP",
                                                "Bar Code Reader QA Setup",
                                                BarCodeQACaption,
                                                3900,
                                                3901,
                                                3902,
                                                3903,
                                                3904,
                                                "Browse For Bar Code Data File",
                                                "&Scan"};

ReaderSetupDialog::ReaderSetupDialog(QWidget* owner, const ReaderSetupLayout& layout, const std::string& readerKind,
                                     const std::vector<std::string>& formPositions, const std::string& position,
                                     const ReaderOutputSettings& initial)
    : QDialog(owner), layout(layout), output(initial), position(position) {
    // From here on the dialog works on its own copies of the settings and the position. Cancelling
    // therefore leaves the caller's values as they were.
    setObjectName(layout.objectName);
    setWindowTitle(layout.title);
    auto* grid = new QGridLayout;
    int row = 0;
    if (layout.typeId) {
        grid->addWidget(new QLabel("Reader Type", this), row, 0);
        auto* type = ValueField(this, layout.typeId, 10);
        type->setText(QString::fromStdString(readerKind));
        grid->addWidget(type, row++, 1);
    }
    if (layout.positionId) {
        positions = new QComboBox(this);
        positions->setObjectName(QString::number(layout.positionId));
        for (const std::string& p : formPositions) positions->addItem(QString::fromStdString(p));
        // The remembered position may not exist for the current reader kind. findText then returns
        // -1 and the first entry is selected instead.
        const int kept = positions->findText(QString::fromStdString(position));
        positions->setCurrentIndex(kept >= 0 ? kept : 0);
        auto* label = new QLabel("Form &Position", this);
        // The buddy lets Alt+P, from the ampersand in the label, move the focus to the list.
        label->setBuddy(positions);
        grid->addWidget(label, row, 0);
        grid->addWidget(positions, row++, 1);
    }
    outputToFile = new QCheckBox("Output To &File", this);
    outputToFile->setObjectName(QString::number(layout.outputId));
    outputToFile->setChecked(output.outputToFile);
    path = new QLineEdit(this);
    path->setObjectName(QString::number(layout.pathId));
    // 259 characters plus the terminator match the 260 byte buffer in Accept.
    path->setMaxLength(259);
    // The field has no label of its own, so this is the name assistive tools get.
    path->setAccessibleName("Output File");
    path->setText(QString::fromStdString(output.outputPath));
    browse = DialogButton(this, "&Browse...", layout.browseId);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(path, 1);
    pathRow->addWidget(browse);

    auto* accept = DialogButton(this, layout.acceptText, 1);
    accept->setDefault(true);
    // Nothing to compare: a kind without form positions cannot start a QA run.
    if (positions && positions->count() == 0) accept->setEnabled(false);
    auto* cancel = DialogButton(this, "Cancel", 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(accept);
    buttons->addWidget(cancel);
    auto* main = new QVBoxLayout(this);
    main->addLayout(grid);
    main->addWidget(outputToFile);
    main->addLayout(pathRow);
    main->addLayout(buttons);

    connect(outputToFile, &QCheckBox::toggled, this, &ReaderSetupDialog::OutputToggled);
    connect(browse, &QPushButton::clicked, this, &ReaderSetupDialog::Browse);
    connect(accept, &QPushButton::clicked, this, &ReaderSetupDialog::Accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The box was set before the signal was connected, so the path and browse controls are brought
    // into line once by hand.
    OutputToggled();
}

void ReaderSetupDialog::OutputToggled() {
    path->setEnabled(outputToFile->isChecked());
    browse->setEnabled(outputToFile->isChecked());
}

void ReaderSetupDialog::Browse() {
    // The question about an existing file comes when the dialog is accepted.
    PathBrowse how;
    how.request.owner = this;
    how.request.caption = layout.browseTitle;
    how.request.filter = "Data Files (*.dat)";
    how.request.defaultSuffix = "dat";
    // Accept asks about overwriting, which also covers a path typed by hand. Asking here as well
    // would put the same question twice.
    how.request.confirmOverwrite = false;
    how.save = true;
    BrowseForPath(*path, how);
}

// Checks the input and copies it into the dialog's results. Each early return leaves the dialog
// open for another try; only the call to accept at the end closes it with success.
void ReaderSetupDialog::Accept() {
    if (positions) {
        // The index is -1 when the list is empty, and there is no position to hand on.
        if (positions->currentIndex() < 0) return;
        position = positions->currentText().toStdString();
    }
    output.outputToFile = outputToFile->isChecked();
    // With output switched off the path is not read, so the earlier path stays in the settings for
    // the next time.
    if (output.outputToFile) {
        char text[260];
        if (!ReadTextField(path, text, sizeof text)) return;
        output.outputPath = text;
        // The path is already stored when the question is asked. Answering no does no harm to the
        // caller, who takes the settings only after acceptance. The old path is then selected, so
        // typing replaces it.
        if (IsExistingFile(output.outputPath) &&
            !AskYesNo(this, OverwriteQuestion(output.outputPath), layout.caption)) {
            path->selectAll();
            path->setFocus();
            return;
        }
    }
    accept();
}

// ---- Test progress -------------------------------------------------------------------------

ReaderTestProgressDialog::ReaderTestProgressDialog(QWidget* owner, ReaderTestRun& run)
    : QDialog(owner), run(run), timer(new WindowTick(this, 1, true, [this] { OnTick(); })) {
    // Decides which half of the dialog is built: numbered groups and fields for bar codes, or one
    // text view for characters. Refresh tells the two apart by whether the text view exists.
    const bool barCode = run.Test() == ReaderTest::BarCode;
    setObjectName(barCode ? "BARCODEREADERTESTPROGRESS" : "OPTICALCHARACTERREADERTESTPROGRESS");
    setWindowTitle(barCode ? "Bar Code Reader Test Progress" : "Optical Character Reader Test Progress");
    auto* main = new QVBoxLayout(this);
    if (barCode) {
        const bool twoChannels = run.ReaderKind() == ReaderBCR1;
        auto* kind = MakeGroup(this, QString::fromStdString(run.ReaderKindText()), 3600);
        auto* kindLayout = new QVBoxLayout(kind);
        struct Channel {
            int group;
            int firstText;
            int firstPosition;  // 0: none
            const char* title;
        };
        // Both groups are built even for a reader with one channel, because Refresh writes to the
        // fields of both. The second is then titled "Unused" and disabled below. It has no
        // position fields, hence its 0.
        const Channel channels[2] = {{3601, 3602, 3608, twoChannels ? "Channel 1 Label Data" : "Label Data"},
                                     {3614, 3615, 0, twoChannels ? "Channel 2 Label Data" : "Unused"}};
        for (const Channel& c : channels) {
            auto* g = MakeGroup(kind, c.title, c.group);
            groups[c.group] = g;
            auto* grid = new QGridLayout(g);
            for (int i = 0; i < LabelTable::Labels; ++i) {
                fields[c.firstText + i] = ValueField(g, c.firstText + i, 22);
                grid->addWidget(fields[c.firstText + i], i, 0);
                if (c.firstPosition) {
                    auto* p = ValueField(g, c.firstPosition + i, 8);
                    // Position fields stay hidden until the run reports positions; Refresh then
                    // shows them.
                    p->hide();
                    fields[c.firstPosition + i] = p;
                    grid->addWidget(p, i, 1);
                }
            }
            kindLayout->addWidget(g);
        }
        if (!twoChannels) groups[3614]->setEnabled(false);
        main->addWidget(kind);
    } else {
        text = new TextView(this);
        text->setObjectName("3800");
        text->setMinimumSize(QFontMetrics(font()).averageCharWidth() * 60, QFontMetrics(font()).height() * 6);
        main->addWidget(text, 1);
    }
    continuous = new QCheckBox("C&ontinuous", this);
    continuous->setObjectName(barCode ? "3621" : "3801");
    auto* scan = DialogButton(this, "&Scan", 1);
    scan->setDefault(true);
    auto* close = DialogButton(this, "&Close", 2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(continuous);
    buttons->addStretch(1);
    buttons->addWidget(scan);
    buttons->addWidget(close);
    main->addLayout(buttons);

    connect(scan, &QPushButton::clicked, this, &ReaderTestProgressDialog::Scan);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The first scan starts by itself.
    Scan();
}

// Serves both the button and the automatic first scan. The sheet itself is read later, in OnTick,
// so the constructor can finish first.
void ReaderTestProgressDialog::Scan() {
    run.StartScan();
    timer->Start();
}

void ReaderTestProgressDialog::OnTick() {
    if (!run.ScanSheet()) return;  // the dialog waits for "&Scan" or "&Close"
    Refresh();
    // The box is read after the sheet was shown, so clearing it during a continuous scan ends the
    // scan after the current sheet. Without it each press of the button delivers at most one
    // sheet.
    if (continuous->isChecked()) timer->Start();
}

void ReaderTestProgressDialog::Refresh() {
    if (text) {
        text->SetText(FromReader(run.CharacterText()));
        return;
    }
    const LabelTable& labels = run.Labels();
    // Runs again on later sheets without harm, since showing a visible field changes nothing. The
    // fields are not hidden again here.
    if (run.ShowPositions()) {
        groups[3601]->setTitle("Label Data/Position");
        for (int i = 0; i < LabelTable::Labels; ++i) fields[3608 + i]->show();
    }
    // All six rows of both channels are written each time, so a sheet with fewer labels clears the
    // texts of the one before. The third label, for example, goes to 3604, 3617 and 3610.
    for (int i = 0; i < LabelTable::Labels; ++i) {
        fields[3602 + i]->setText(FromReader(labels.At(0, i).text));
        fields[3615 + i]->setText(FromReader(labels.At(1, i).text));
        const uint32_t p = labels.At(0, i).position;
        fields[3608 + i]->setText(p ? QString::number(p) : QString());
    }
}

// ---- QA progress ---------------------------------------------------------------------------

BarCodeQAProgressDialog::BarCodeQAProgressDialog(QWidget* owner, BarCodeQARun& run)
    : QDialog(owner), run(run), timer(new WindowTick(this, 1, true, [this] { OnTick(); })) {
    setObjectName("BARCODEREADERQAPROGRESS");
    setWindowTitle("Bar Code Reader QA Progress");
    auto* kind = MakeGroup(this, QString::fromStdString(run.ReaderKindText()), 4000);
    groups[4000] = kind;
    auto* kindLayout = new QHBoxLayout(kind);
    // Each tuple holds the group, its first text and its first position number. The 0 means that
    // the second channel has no position fields.
    for (const auto& [group, firstText, firstPosition] : {std::tuple{4001, 4002, 4008}, std::tuple{4014, 4015, 0}}) {
        auto* g = MakeGroup(kind, "", group);
        groups[group] = g;
        auto* grid = new QGridLayout(g);
        for (int i = 0; i < LabelTable::Labels; ++i) {
            fields[firstText + i] = ValueField(g, firstText + i, 22);
            grid->addWidget(fields[firstText + i], i, 0);
            if (firstPosition) {
                fields[firstPosition + i] = ValueField(g, firstPosition + i, 8);
                grid->addWidget(fields[firstPosition + i], i, 1);
            }
        }
        kindLayout->addWidget(g);
    }
    auto* total = new QGroupBox("Total Statistics", this);
    auto* totalGrid = new QGridLayout(total);
    totalGrid->addWidget(new QLabel("Scanned", total), 0, 0);
    totalGrid->addWidget(fields[4021] = ValueField(total, 4021, 10), 0, 1);
    totalGrid->addWidget(new QLabel("Rate", total), 1, 0);
    totalGrid->addWidget(fields[4022] = ValueField(total, 4022, 10), 1, 1);
    auto* perLabel = new QGroupBox("Label Statistics", this);
    auto* labelGrid = new QGridLayout(perLabel);
    const char* titles[] = {"Type", "Good", "Bad", "Rate"};
    // First numbers of the four columns, each a block of six: the good count of the third label is
    // 4029 + 2 = 4031. Progress fills the fields by the same sums.
    const int firsts[] = {4023, 4029, 4035, 4041};
    for (int c = 0; c < 4; ++c) {
        labelGrid->addWidget(new QLabel(titles[c], perLabel), 0, c);
        for (int i = 0; i < LabelTable::Labels; ++i)
            labelGrid->addWidget(fields[firsts[c] + i] = ValueField(perLabel, firsts[c] + i, c == 0 ? 12 : 8), i + 1,
                                 c);
    }
    summary = DialogButton(this, "&Label Position Summary...", 4047);
    auto* chart = DialogButton(this, "&Chart...", 4048);
    auto* stop = DialogButton(this, "&Stop", 2);
    stop->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(summary);
    buttons->addWidget(chart);
    buttons->addStretch(1);
    buttons->addWidget(stop);
    auto* main = new QVBoxLayout(this);
    main->addWidget(kind);
    auto* statistics = new QHBoxLayout;
    statistics->addWidget(total);
    statistics->addWidget(perLabel, 1);
    main->addLayout(statistics);
    main->addLayout(buttons);

    // The run sets up its labels before it opens this dialog, and their number stays the same
    // until it ends, so hiding the surplus rows once is enough. With four labels these are the
    // rows at index 4 and 5.
    const BarCodeQARun::View view = run.Progress();
    // Rows beyond the labels compared and (one channel) the second group stay hidden.
    for (int i = static_cast<int>(view.rows); i < LabelTable::Labels; ++i)
        for (int first : {4002, 4008, 4015, 4023, 4029, 4035, 4041}) fields[first + i]->hide();
    if (!view.twoChannels) groups[4014]->hide();
    for (int i = 0; i < LabelTable::Labels; ++i) fields[4008 + i]->hide();
    summary->hide();

    // The buttons only raise a request. The run acts on it in Tick, so the summary or chart opens
    // after the next sheet has been counted, not in the middle of one.
    connect(summary, &QPushButton::clicked, this, [this] { this->run.RequestSummary(); });
    connect(chart, &QPushButton::clicked, this, [this] { this->run.RequestChart(); });
    connect(stop, &QPushButton::clicked, this, [this] { this->run.RequestStop(); });
    // Fills in the titles and the starting counts before the first sheet is read.
    Refresh();
    timer->Start();
}

// Puts the run's texts into the controls with the same numbers. A number is tried as a group title
// first, then as a field; one that matches neither is passed over.
void BarCodeQAProgressDialog::Refresh() {
    const BarCodeQARun::View view = run.Progress();
    for (const auto& f : view.fields) {
        if (const auto g = groups.find(f.id); g != groups.end()) g->second->setTitle(QString::fromStdString(f.text));
        // Label texts come from the reader; the rest is the program's own.
        else if (const auto it = fields.find(f.id); it != fields.end())
            it->second->setText(FromReader(f.text));
    }
    // isHidden reflects the explicit hide from the constructor, so the test also works while the
    // dialog itself is not on screen yet. Once the button is shown, this block is skipped on later
    // sheets.
    if (view.showPositions && summary->isHidden()) {
        for (uint32_t i = 0; i < view.rows; ++i) fields[4008 + static_cast<int>(i)]->show();
        summary->show();
    }
}

// Escape and the window's close button arrive here. They only ask the run to stop, and the dialog
// stays open until OnTick learns from Tick that the run has ended.
void BarCodeQAProgressDialog::reject() { run.RequestStop(); }

// The timer is started again only after Tick has returned. Tick may open a warning, summary or
// chart and wait for it, and no further sheet should be read underneath. When the run ends, done
// closes the dialog directly, since reject would only request another stop.
void BarCodeQAProgressDialog::OnTick() {
    if (run.Tick())
        timer->Start();
    else
        done(QDialog::Accepted);
}

// ---- Label position summary ----------------------------------------------------------------

LabelPositionSummaryDialog::LabelPositionSummaryDialog(QWidget* owner, const std::vector<std::string>& lines)
    : QDialog(owner) {
    setObjectName("BARCODEREADERQALABELPOSITIONSUMMARY");
    setWindowTitle("Label Position Summary");
    auto* list = new TabStopList(this);
    list->setObjectName("4100");
    // Two stops make three columns, and the titles are made by the list itself to go with them.
    list->SetTabStops({50, 100});
    QWidget* titles = list->MakeColumnTitles({"Label", "Min", "Max"}, this);
    for (const std::string& line : lines) list->addItem(QString::fromStdString(line));
    auto* close = DialogButton(this, "&Close", 2);
    close->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* main = new QVBoxLayout(this);
    main->addWidget(titles);
    main->addWidget(list, 1);
    main->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

// ---- The operators of the runs -------------------------------------------------------------

bool QtReaderTestOperator::Setup(ReaderOutputSettings& settings, const ReaderTestRun& run) {
    // Remembered for ShowError, which is not given the run and needs a caption for its message.
    caption = run.Caption();
    const ReaderSetupLayout& layout =
        run.Test() == ReaderTest::BarCode ? BarCodeTestSetupLayout : OpticalCharacterTestSetupLayout;
    // No form positions are passed, as both test layouts have no list for them.
    ReaderSetupDialog dialog(owner, layout, run.ReaderKindText(), {}, "", settings);
    if (RunDialog(dialog) != QDialog::Accepted) return false;
    // Reached only on acceptance, so cancelling keeps the previous settings.
    settings = dialog.Output();
    return true;
}

// The leading :: selects the free function; without it the name would resolve to this member.
void QtReaderTestOperator::ShowError(const std::string& text) { ::ShowError(owner, text, caption); }

// The dialog starts the first scan in its constructor, and the ticks are then served while
// RunDialog is running.
void QtReaderTestOperator::RunProgress(ReaderTestRun& run) {
    ReaderTestProgressDialog dialog(owner, run);
    RunDialog(dialog);
}

bool QtBarCodeQAOperator::Setup(BarCodeQASettings& settings, const BarCodeQARun& run) {
    ReaderSetupDialog dialog(owner, BarCodeQASetupLayout, run.ReaderKindText(), run.Positions(), settings.formPosition,
                             settings.output);
    if (RunDialog(dialog) != QDialog::Accepted) return false;
    // Kept in the caller's settings, so the next setup dialog offers the same position and output
    // again.
    settings.formPosition = dialog.Position();
    settings.output = dialog.Output();
    return true;
}

void QtBarCodeQAOperator::ShowError(const std::string& text) { ::ShowError(owner, text, BarCodeQACaption); }

void QtBarCodeQAOperator::ShowWarning(const std::string& text) {
    ::ShowWarning(progress ? static_cast<QWidget*>(progress) : owner, text, BarCodeQACaption);
}

// The pointer is valid only while the dialog on this stack frame is running. Tick's warnings,
// summaries and charts use it as their parent, and it must be reset before the frame ends, or the
// summary shown after the run would get a destroyed window as its parent.
void QtBarCodeQAOperator::RunProgress(BarCodeQARun& run) {
    BarCodeQAProgressDialog dialog(owner, run);
    progress = &dialog;
    RunDialog(dialog);
    progress = nullptr;
}

void QtBarCodeQAOperator::RefreshProgress(const BarCodeQARun&) {
    // Null outside RunProgress, when there is nothing to refresh. The dialog's own first refresh
    // comes from its constructor, before the pointer is set.
    if (progress) progress->Refresh();
}

// Called both from Tick, where it opens over the progress dialog, and after the run, where the
// owner window takes that place.
void QtBarCodeQAOperator::ShowPositionSummary(const std::vector<std::string>& lines) {
    LabelPositionSummaryDialog dialog(progress ? static_cast<QWidget*>(progress) : owner, lines);
    RunDialog(dialog);
}

void QtBarCodeQAOperator::ShowChart(const BarCodeQARun& run) {
    // The chart gets its own copy of the figures as they stand now, not a link to the run.
    BarCodeQAChartDialog dialog(progress ? static_cast<QWidget*>(progress) : owner, BarCodeQAChartData::From(run));
    RunDialog(dialog);
}
