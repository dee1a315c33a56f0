// The windows of Analyze as thin Qt views over AnalyzeRun: the setup dialog ("ANALYZESETUP"),
// the results dialog ("ANALYZERESULTS") and, from its "C&hart..." button, a bar chart of the
// level counts. Controls are found by their numbers ("2602", ...), edits by their own.
#pragma once

#include <QDialog>

#include "winkit/ui/ChartView.h"
#include <QWidget>

#include <memory>

#include "vetra/analyze/AnalyzeEngine.h"
#include "vetra/analyze/AnalyzeRun.h"

class QCheckBox;
class QLabel;
class QPushButton;
class NumberField;
class ScanningProgress;
struct ProcedureContext;

class AnalyzeSetupDialog : public QDialog {
    Q_OBJECT
public:
    AnalyzeSetupDialog(QWidget* owner, const AnalyzeSettings& settings, uint32_t frontCells, uint32_t backCells,
                       bool twoSided);
    const AnalyzeSettings& Settings() const { return settings; }

private:
    void SideToggled();
    void Scan();

    AnalyzeSettings settings;
    uint32_t cells[2];
    QCheckBox* check[2];
    QLabel* labels[2][4];
    NumberField* fields[2][4];
    NumberField* sheets;
    QPushButton* scan;
};

// The sixteen counts of each analyzed side as bars, with their percentages: a paper-versus-mark
// split shows as two humps, a grey smear as a spread in between. One chart per analyzed side.
std::vector<Chart> AnalyzeCharts(const AnalyzeSettings& settings, const AnalyzeTallies& tallies);

class AnalyzeChart : public ChartView {
    Q_OBJECT
public:
    AnalyzeChart(QWidget* parent, const AnalyzeSettings& settings, const AnalyzeTallies& tallies);

private:
    AnalyzeSettings settings;
    AnalyzeTallies tallies;
};

class AnalyzeResultsDialog : public QDialog {
    Q_OBJECT
public:
    AnalyzeResultsDialog(QWidget* owner, const AnalyzeSettings& settings, const AnalyzeTallies& tallies);

private:
    void ShowChart();

    AnalyzeSettings settings;
    AnalyzeTallies tallies;
};

// The run's windows: the two dialogs above, the "Scanning..." window and the retry question.
class QtAnalyzeOperator : public AnalyzeOperator {
public:
    QtAnalyzeOperator(QWidget* owner, uint32_t frontCells, uint32_t backCells, bool twoSided);
    ~QtAnalyzeOperator() override;
    bool Setup(AnalyzeSettings& settings) override;
    bool AskRetry(const std::string& question) override;
    void ShowProgress(uint32_t total) override;
    void UpdateProgress(uint32_t index) override;
    bool StopPressed() override;
    void CompleteProgress() override;
    void ShowResults(const AnalyzeSettings& settings, const AnalyzeTallies& tallies) override;

private:
    QWidget* owner;
    uint32_t frontCells, backCells;
    bool twoSided;
    std::unique_ptr<ScanningProgress> progress;
};
