/*
 * Puts the analyze procedure's questions, progress and results on screen. QtAnalyzeOperator is the
 * link to the run: it opens the setup dialog and hands back the settings, keeps the progress
 * window while sheets are read, then shows the results. The setup dialog works on its own copy of
 * the settings and closes with success only once its fields pass validation. The results dialog
 * lists the tallies by level and side, and its chart is built from the same settings and tallies,
 * so both show the same figures.
 */
#include "vetra/analyze/AnalyzeDialogs.h"

#include "winkit/ui/WindowFit.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "vetra/core/Configuration.h"
#include "winkit/ui/DecimalText.h"
#include "winkit/ui/DialogControls.h"
#include "winkit/ui/NumberField.h"
#include "winkit/ui/OperatorInteraction.h"
#include "vetra/core/ProgramTitle.h"
#include "vetra/core/Scanner.h"
#include "vetra/core/ScanningDialogs.h"
#include "vetra/core/ProcedureContext.h"

namespace {

// An unreadable text becomes nullopt rather than 0, so validation can tell a field without a
// number from one holding a wrong number.
std::optional<uint32_t> NumberOf(const NumberField* field) {
    uint32_t value = 0;
    if (!DecStrToDWORD(field->Text().toStdString(), value)) return std::nullopt;
    return value;
}

}  // namespace

AnalyzeSetupDialog::AnalyzeSetupDialog(QWidget* owner, const AnalyzeSettings& start, uint32_t frontCells,
                                       uint32_t backCells, bool twoSided)
    : QDialog(owner), settings(start), cells{frontCells, backCells} {
    setObjectName("ANALYZESETUP");
    setWindowTitle("Analyze Setup");
    auto* layout = new QVBoxLayout(this);
    auto* sidesRow = new QHBoxLayout;
    static const char* const checkText[2] = {"&Front Side", "&Back Side"};
    static const int checkId[2] = {AnalyzeControl::FrontCheck, AnalyzeControl::BackCheck};
    static const char* const fieldText[4] = {"First TM", "First Cell", "Last TM", "Last Cell"};
    for (int side = 0; side < 2; ++side) {
        auto* group = new QGroupBox(this);
        auto* grid = new QGridLayout(group);
        check[side] = new QCheckBox(checkText[side], group);
        // The control id doubles as the object name; Scan relies on the same convention to find
        // the field that failed.
        check[side]->setObjectName(QString::number(checkId[side]));
        check[side]->setChecked(settings.side[side]);
        check[side]->setEnabled(twoSided);  // with one head only the front is analyzed
        grid->addWidget(check[side], 0, 0, 1, 4);
        const AnalyzeRectangle& r = settings.rect[side];
        // Cells saved for a wider head are cut to the present one: a last cell of 47 is shown as
        // 24 on a 24-cell head.
        const uint32_t values[4] = {r.firstTM, std::min(r.firstCell, cells[side]), r.lastTM,
                                    std::min(r.lastCell, cells[side])};
        for (int f = 0; f < 4; ++f) {
            const bool tm = f % 2 == 0;
            labels[side][f] = new QLabel(fieldText[f], group);
            // The front's first cell keeps its setting; the other cell fields are held to the count.
            const uint32_t value = side == 0 && f == 1 ? r.firstCell : values[f];
            // The upper limit is at least 1 even for a side without cells, which keeps the range
            // from becoming 1 to 0. TM fields take three digits, cell fields two.
            fields[side][f] =
                MakeNumberField(group, AnalyzeControl::SideFields[side][f], 1,
                                tm ? SheetSide::MaxTMs : std::max<uint32_t>(cells[side], 1), tm ? 3 : 2, value);
            labels[side][f]->setBuddy(fields[side][f]);
            // The four fields form two rows below the check box, TM on the left and cell on the
            // right. For f = 3, Last Cell, that is row 2, label in column 2 and field in column 3.
            grid->addWidget(labels[side][f], 1 + f / 2, (f % 2) * 2);
            grid->addWidget(fields[side][f], 1 + f / 2, (f % 2) * 2 + 1);
        }
        sidesRow->addWidget(group);
        // Connected after setChecked, so setting the initial state does not call SideToggled while
        // the other side's fields and the scan button do not exist yet.
        connect(check[side], &QCheckBox::toggled, this, &AnalyzeSetupDialog::SideToggled);
    }
    layout->addLayout(sidesRow);
    auto* sheetsRow = new QHBoxLayout;
    auto* sheetsLabel = new QLabel("&Number of Sheets", this);
    sheets = MakeNumberField(this, AnalyzeControl::Sheets, 1, 9999, 4, settings.sheets);
    sheetsLabel->setBuddy(sheets);
    sheetsRow->addWidget(sheetsLabel);
    sheetsRow->addWidget(sheets);
    sheetsRow->addStretch();
    layout->addLayout(sheetsRow);
    layout->addLayout(ScanCancelRow(this, scan));
    connect(scan, &QPushButton::clicked, this, &AnalyzeSetupDialog::Scan);
    // Brings the fields and the scan button in line with the initial check marks; it must follow
    // the creation of both sides and the button row, since it touches them all.
    SideToggled();
    // The cursor starts in First TM of the front, or of the back when the front is not selected,
    // as the front's fields are then disabled.
    QLineEdit* first = fields[settings.side[0] ? 0 : 1][0]->Edit();
    first->setFocus();
    first->selectAll();
}

// The fields of an unchecked side are disabled but keep their text, so checking the side again
// brings the numbers back. At least one side must be checked before a scan can start.
void AnalyzeSetupDialog::SideToggled() {
    for (int side = 0; side < 2; ++side) {
        const bool on = check[side]->isChecked();
        for (int f = 0; f < 4; ++f) {
            labels[side][f]->setEnabled(on);
            fields[side][f]->setEnabled(on);
        }
    }
    scan->setEnabled(check[0]->isChecked() || check[1]->isChecked());
}

// Collects the fields as they stand, including those of an unchecked side, and leaves the
// judgement to ValidateAnalyzeFields. The settings member is passed along because that call is the
// one step here through which the entered values can reach Settings(). On failure the dialog stays
// open.
void AnalyzeSetupDialog::Scan() {
    AnalyzeFieldValues values;
    for (int side = 0; side < 2; ++side) {
        values.side[side] = check[side]->isChecked();
        for (int f = 0; f < 4; ++f) values.field[side][f] = NumberOf(fields[side][f]);
    }
    values.sheets = NumberOf(sheets);
    const auto failure = ValidateAnalyzeFields(values, cells, settings);
    if (!failure) {
        accept();
        return;
    }
    ShowError(this, failure->message, failure->numberRange ? nullptr : AnalyzeCaption);
    // The failure names its field by control id. Focusing and selecting the text lets the operator
    // type the correction straight over it.
    if (auto* field = findChild<QLineEdit*>(QString::number(failure->field))) {
        field->setFocus();
        field->selectAll();
    }
}

// ---- results ----

AnalyzeResultsDialog::AnalyzeResultsDialog(QWidget* owner, const AnalyzeSettings& settings,
                                           const AnalyzeTallies& tallies)
    : QDialog(owner), settings(settings), tallies(tallies) {
    setObjectName("ANALYZERESULTS");
    setWindowTitle("Analyze Results");
    auto* layout = new QVBoxLayout(this);
    auto* scanned = new QLabel(QString::fromStdString(SheetsScannedText(settings.sheets)), this);
    scanned->setObjectName(QString::number(AnalyzeControl::ResultSheets));
    layout->addWidget(scanned);
    const QFont fixed = ViewFixedFont();
    auto* sidesRow = new QHBoxLayout;
    static const char* const title[2] = {"Front Side", "Back Side"};
    for (int side = 0; side < 2; ++side) {
        auto* group = new QGroupBox(title[side], this);
        auto* grid = new QGridLayout(group);
        // Label ids are a base plus the level, so on either side level A is at base + 10. A
        // percentId of 0 means that the row has no percentage.
        auto addRow = [&](int row, const QString& name, int tallyId, const QString& tally, int percentId,
                          const QString& percent) {
            grid->addWidget(new QLabel(name, group), row, 0);
            auto* t = new QLabel(tally, group);
            t->setObjectName(QString::number(tallyId));
            t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            t->setFont(fixed);
            grid->addWidget(t, row, 1);
            if (percentId) {
                auto* p = new QLabel(percent, group);
                p->setObjectName(QString::number(percentId));
                p->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                p->setFont(fixed);
                grid->addWidget(p, row, 2);
            }
        };
        for (int level = 0; level < 16; ++level)
            addRow(level, QString(QChar("0123456789ABCDEF"[level])), AnalyzeControl::ResultTally[side] + level,
                   QString::number(tallies.count[side][level]), AnalyzeControl::ResultPercent[side] + level,
                   QString::fromStdString(FormatPercent(tallies.Percent(side, level))));
        // The total takes row 16, directly below levels 0 to 15, and passes 0 so that no
        // percentage label is made.
        addRow(16, "Total", AnalyzeControl::ResultTotal[side], QString::number(tallies.Total(side)), 0, {});
        // A side that was not analyzed keeps its place in the dialog and is greyed out.
        group->setEnabled(settings.side[side]);
        sidesRow->addWidget(group);
    }
    layout->addLayout(sidesRow);
    auto* buttons = new QHBoxLayout;
    auto* chart = new QPushButton("C&hart...", this);  // the one control added to the dialog
    chart->setObjectName("chart");
    // Without this, Qt would make the chart button the default whenever it has the focus, and
    // Enter would open the chart instead of closing the dialog.
    chart->setAutoDefault(false);
    auto* close = DialogButton(this, "&Close", 2);
    close->setDefault(true);
    buttons->addWidget(chart);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(chart, &QPushButton::clicked, this, &AnalyzeResultsDialog::ShowChart);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void AnalyzeResultsDialog::ShowChart() {
    ChartWindow window(this, "ANALYZECHART", "Analyze Chart", new AnalyzeChart(nullptr, settings, tallies));
    RunDialog(window);
}

// ---- chart ----

std::vector<Chart> AnalyzeCharts(const AnalyzeSettings& settings, const AnalyzeTallies& tallies) {
    static const char* const title[2] = {"Front Side", "Back Side"};
    std::vector<Chart> charts;
    for (int side = 0; side < 2; ++side) {
        // A side left out of the analysis gets no chart at all, unlike the results dialog, which
        // shows it disabled.
        if (!settings.side[side]) continue;
        const AnalyzeRectangle& r = settings.rect[side];
        Chart c;
        c.title = title[side];
        c.note = QStringLiteral("TMs %1 to %2, cells %3 to %4: %5 reads")
                     .arg(r.firstTM)
                     .arg(r.lastTM)
                     .arg(r.firstCell)
                     .arg(r.lastCell)
                     .arg(static_cast<qulonglong>(tallies.Total(side)));
        // Half a level of margin at both ends makes room for the outer bars: with a width of 0.8,
        // the bar for level 0 runs from -0.4 to 0.4.
        c.x = ChartAxis::Of("Level", "", -0.5, 15.5);
        for (int level = 0; level < 16; ++level)
            c.x.named.push_back({double(level), QString(QChar("0123456789ABCDEF"[level]))});
        double highest = 0;
        for (int level = 0; level < 16; ++level) highest = std::max(highest, tallies.Percent(side, level));
        // The axis ends at the tallest bar. With no reads the highest share is 0, and 100 is used
        // instead so that the axis does not collapse to an empty range.
        c.y = ChartAxis::Of("Share of the reads", "%", 0, highest > 0 ? highest : 100);
        // Low peaks get a decimal: reads spread evenly over the 16 levels give 6.25 % each, where
        // whole numbers would be too coarse.
        c.y.decimals = highest > 0 && highest < 10 ? 1 : 0;
        ChartSeries bars =
            ChartSeries::Of("Reads at each level (grey of the level)", QColor(128, 128, 128), ChartShape::Bars);
        bars.width = 0.8;
        bars.valueLabels = true;
        bars.outline = QColor(Qt::black);
        for (int level = 0; level < 16; ++level) {
            // Grey of the level itself: 0 white (drawn with an outline), F black.
            const int grey = 255 - level * 17;
            // Points and colours are matched by position, so both lists must grow together. The
            // grey falls by 17 per level: 255 for level 0, 119 for level 8 and 0 for level F.
            bars.points.emplace_back(level, tallies.Percent(side, level));
            bars.pointColours.emplace_back(grey, grey, grey);
        }
        c.series.push_back(std::move(bars));
        charts.push_back(std::move(c));
    }
    return charts;
}

// The base class is constructed before the settings and tallies members, so the lambda must not be
// called until they are set. It goes through this-> because the constructor's parameters have the
// same names as the members and are not captured.
AnalyzeChart::AnalyzeChart(QWidget* parent, const AnalyzeSettings& settings, const AnalyzeTallies& tallies)
    : ChartView(parent, [this] { return AnalyzeCharts(this->settings, this->tallies); }),
      settings(settings),
      tallies(tallies) {
    setObjectName("analyzechart");
    // Sixteen bars wide enough for their percentages.
    SetChartSize({60, 10}, {96, 13});
}

// ---- the operator of the run ----

QtAnalyzeOperator::QtAnalyzeOperator(QWidget* owner, uint32_t frontCells, uint32_t backCells, bool twoSided)
    : owner(owner), frontCells(frontCells), backCells(backCells), twoSided(twoSided) {}

// Defined here, where ScanningProgress is a complete type, because destroying the owned progress
// window needs its full definition.
QtAnalyzeOperator::~QtAnalyzeOperator() = default;

// On Cancel the caller's settings stay as they were; they are replaced only after the dialog has
// accepted its fields.
bool QtAnalyzeOperator::Setup(AnalyzeSettings& settings) {
    AnalyzeSetupDialog dialog(owner, settings, frontCells, backCells, twoSided);
    if (RunDialog(dialog) != QDialog::Accepted) return false;
    settings = dialog.Settings();
    return true;
}

bool QtAnalyzeOperator::AskRetry(const std::string& question) { return AskYesNo(owner, question, AnalyzeCaption); }

// Replaces a progress window that is still there from an earlier pass.
void QtAnalyzeOperator::ShowProgress(uint32_t total) { progress = std::make_unique<ScanningProgress>(owner, total); }

void QtAnalyzeOperator::UpdateProgress(uint32_t index) {
    if (progress) progress->Update(index);
}

// Without a progress window there is nothing to press, so the answer is false.
bool QtAnalyzeOperator::StopPressed() { return progress && progress->Poll(); }

// Drops the window after completing it, so later updates and stop checks do nothing until
// ShowProgress is called again. A second call is harmless.
void QtAnalyzeOperator::CompleteProgress() {
    if (progress) progress->Complete();
    progress.reset();
}

// Returns when the operator closes the results, so the run does not go on before then.
void QtAnalyzeOperator::ShowResults(const AnalyzeSettings& settings, const AnalyzeTallies& tallies) {
    AnalyzeResultsDialog dialog(owner, settings, tallies);
    RunDialog(dialog);
}
