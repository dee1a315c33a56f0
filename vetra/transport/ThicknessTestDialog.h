// "Thickness Test": the measured thickness of each sheet against a range, one sheet per
// "&Scan" or continuously; "Strip C&hart..." draws the values against the range.
#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>
#include <vector>

#include "vetra/transport/TransportCharts.h"
#include "vetra/transport/TransportRules.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class QTimer;
class Scanner;
struct SheetRecord;
class TabStopList;
struct ProcedureContext;

// The record the test reads into, kept for the program's run (ProcedureContext::Kept).
struct ThicknessTestRecord {
    ThicknessTestRecord();
    ~ThicknessTestRecord();
    std::unique_ptr<SheetRecord> record;
};

class ThicknessTestDialog : public QDialog {
    Q_OBJECT
public:
    ThicknessTestDialog(QWidget* owner, Scanner& scanner, ThicknessRange range, SheetRecord& record);

    ThicknessRange Range() const { return range; }
    const std::vector<uint32_t>& Thicknesses() const { return thicknesses; }

signals:
    void SheetListed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ScanPressed();
    void ReadOne();
    void MinChosen(int index);
    void MaxChosen(int index);
    void ClearList();
    void ShowChart();

    Scanner& scanner;
    ThicknessRange range;
    SheetRecord& record;
    uint32_t counter = 0;
    std::vector<uint32_t> thicknesses;
    TabStopList* list;
    QComboBox* minCombo;
    QComboBox* maxCombo;
    QCheckBox* continuous;
    QTimer* timer;
};

// The thickness judgement taken from the scanner for the test (kept when it ends: every
// connection opened later sets the configured values again).
void SetUpThicknessTest(Scanner& scanner, int modelIndex);

// "&Thickness Test...".
void RunThicknessTest(ProcedureContext& context);
