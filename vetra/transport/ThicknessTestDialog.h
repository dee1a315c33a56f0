// "Thickness Test": the measured thickness of each sheet against a range, one sheet per
// "&Scan" or continuously; "Strip C&hart..." draws the values against the range.
#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>
#include <vector>

#include "vetra/transport/TransportCharts.h"
#include "vetra/transport/TransportRules.h"
#include "vetra/transport/TransportRuns.h"

class QCheckBox;
class QComboBox;
class QPushButton;
class WindowTick;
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
    ThicknessTestDialog(QWidget* owner, ThicknessTestRun& run);

    ThicknessRange Range() const { return run.Range(); }
    const std::vector<uint32_t>& Thicknesses() const { return run.Thicknesses(); }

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

    ThicknessTestRun& run;
    TabStopList* list;
    QComboBox* minCombo;
    QComboBox* maxCombo;
    QCheckBox* continuous;
    WindowTick* timer;
};
