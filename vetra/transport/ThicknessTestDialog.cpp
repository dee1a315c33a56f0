/*
 * Scans sheets and lists a line for each, with a level range to choose and an optional strip
 * chart. The run object holds the range and the thicknesses; the dialog shows them and passes
 * choices on. Scan starts the run and a one-shot timer, whose tick reads one sheet and, with
 * Continuous ticked, sets the timer again. The chart reads the run's data directly and is
 * repainted by SheetListed.
 */
#include "vetra/transport/ThicknessTestDialog.h"

#include <QCheckBox>
#include <QEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "vetra/core/Configuration.h"
#include "winkit/ui/OperatorInteraction.h"
#include "drivers/interface/SheetRecord.h"
#include "winkit/ui/TabStopList.h"
#include "winkit/ui/WindowTick.h"
#include "vetra/core/ProcedureContext.h"

namespace {

// Item index and level are the same number, which MinChosen and MaxChosen rely on. A level above
// 15 selects the last item: 20 shows as F.
void FillLevels(QComboBox* combo, uint32_t level) {
    for (int i = 0; i < 16; ++i) combo->addItem(QString(QChar("0123456789ABCDEF"[i])));
    combo->setCurrentIndex(static_cast<int>(std::min<uint32_t>(level, 15)));
}

}  // namespace

ThicknessTestRecord::ThicknessTestRecord() : record(std::make_unique<SheetRecord>()) { record->Clear(); }

ThicknessTestRecord::~ThicknessTestRecord() = default;

ThicknessTestDialog::ThicknessTestDialog(QWidget* owner, ThicknessTestRun& run) : QDialog(owner), run(run) {
    const ThicknessRange range = run.Range();
    setObjectName("THICKNESSTESTSETUP");
    setWindowTitle("Thickness Test");
    auto* layout = new QVBoxLayout(this);
    list = new TabStopList(this);
    list->setObjectName("2200");
    list->SetTabStops({60, 120});
    layout->addWidget(list->MakeColumnTitles({"Sheet", "Thickness", "Errors"}, this));
    layout->addWidget(list, 1);
    // Mouse events in a list widget arrive at its viewport, not at the list itself, so the filter
    // goes there.
    list->viewport()->installEventFilter(this);  // a double click anywhere in the list clears it

    auto* row = new QHBoxLayout;
    auto* group = new QGroupBox("Thickness &Range", this);
    auto* groupLayout = new QHBoxLayout(group);
    minCombo = new QComboBox(group);
    minCombo->setObjectName("2201");
    maxCombo = new QComboBox(group);
    maxCombo->setObjectName("2202");
    FillLevels(minCombo, range.min);
    FillLevels(maxCombo, range.max);
    groupLayout->addWidget(new QLabel("Min", group));
    groupLayout->addWidget(minCombo);
    groupLayout->addWidget(new QLabel("Max", group));
    groupLayout->addWidget(maxCombo);
    row->addWidget(group);
    continuous = new QCheckBox("C&ontinuous", this);
    continuous->setObjectName("2203");
    row->addWidget(continuous);
    row->addStretch();
    layout->addLayout(row);
    // activated is sent for the operator's choice and not for setCurrentIndex, so the two handlers
    // can set each other's combo without calling each other in a loop.
    connect(minCombo, &QComboBox::activated, this, &ThicknessTestDialog::MinChosen);
    connect(maxCombo, &QComboBox::activated, this, &ThicknessTestDialog::MaxChosen);

    auto* buttons = new QHBoxLayout;
    auto* chart = new QPushButton("Strip C&hart...", this);  // the one control added to the dialog
    chart->setObjectName("chart");
    // Not an auto-default button, so having the focus does not make it take Enter away from Scan.
    chart->setAutoDefault(false);
    auto* scan = new QPushButton("&Scan", this);
    scan->setObjectName("1");
    scan->setDefault(true);
    auto* close = new QPushButton("&Close", this);
    close->setObjectName("2");
    close->setAutoDefault(false);
    buttons->addWidget(chart);
    buttons->addStretch();
    buttons->addWidget(scan);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(chart, &QPushButton::clicked, this, &ThicknessTestDialog::ShowChart);
    connect(scan, &QPushButton::clicked, this, &ThicknessTestDialog::ScanPressed);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Fires once per start; ReadOne decides whether there is another turn. Between two sheets the
    // event loop runs, so the window can repaint and take clicks.
    timer = new WindowTick(this, 1, true, [this] { ReadOne(); });
    scan->setFocus();
}

void ThicknessTestDialog::ScanPressed() {
    run.StartScan();
    timer->Start();
}

void ThicknessTestDialog::ReadOne() {
    const std::optional<std::string> line = run.ReadOne();
    // No line means nothing to list, and the timer is not set again, so a continuous scan ends
    // here too.
    if (!line) return;
    list->addItem(QString::fromStdString(*line));
    // Making the new row current scrolls the list to the latest sheet.
    list->setCurrentRow(list->count() - 1);
    emit SheetListed();
    // Looked at after each sheet, so unticking the box during a scan ends it after the sheet being
    // read.
    if (continuous->isChecked()) timer->Start();
}

void ThicknessTestDialog::MinChosen(int index) {
    run.ChooseMin(static_cast<uint32_t>(index));
    // The run may move the other end of the range to suit the choice, so its value is read back
    // into the other combo.
    maxCombo->setCurrentIndex(static_cast<int>(run.Range().max));
}

void ThicknessTestDialog::MaxChosen(int index) {
    run.ChooseMax(static_cast<uint32_t>(index));
    minCombo->setCurrentIndex(static_cast<int>(run.Range().min));
}

bool ThicknessTestDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        ClearList();
        // The double click is used up here; other events go on to QDialog.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// List and run are emptied together so that the rows shown and the stored thicknesses stay in
// step.
void ThicknessTestDialog::ClearList() {
    list->clear();
    run.Clear();
}

// The chart keeps a pointer to the run's thicknesses, so the run must outlive the chart window.
void ThicknessTestDialog::ShowChart() {
    // Beside the test, never over it: the scan goes on and the chart follows each sheet.
    auto* chart = new ThicknessStripChart(nullptr, &run.Thicknesses(), run.RangeSource());
    auto* window = new ChartWindow(this, "THICKNESSCHART", "Thickness Strip Chart", chart);
    // qOverload<> picks the update() without arguments. With the chart as receiver, Qt drops the
    // connection when the chart is destroyed.
    connect(this, &ThicknessTestDialog::SheetListed, chart, qOverload<>(&QWidget::update));
    window->Open();
}
