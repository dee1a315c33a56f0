// Analyze without any window: the setup-scan-results loop over the engine's tallies. The
// dialogs reach it through the small interface below, the scanner as a SheetSource.
#pragma once

#include <cstdint>
#include <string>

#include "vetra/analyze/AnalyzeEngine.h"
#include "vetra/core/SheetSource.h"

// The windows of the procedure.
class AnalyzeOperator {
public:
    virtual ~AnalyzeOperator() = default;
    // The setup dialog on the settings; false for Cancel.
    virtual bool Setup(AnalyzeSettings& settings) = 0;
    // "Not enough timing marks on %s side of sheet.  Retry?"; true for Yes.
    virtual bool AskRetry(const std::string& question) = 0;
    // The scanning progress window.
    virtual void ShowProgress(uint32_t total) = 0;
    virtual void UpdateProgress(uint32_t index) = 0;
    virtual bool StopPressed() = 0;
    virtual void CompleteProgress() = 0;  // completes and hides
    virtual void ShowResults(const AnalyzeSettings& settings, const AnalyzeTallies& tallies) = 0;
};

class AnalyzeRun {
public:
    AnalyzeRun(SheetSource& scanner, AnalyzeOperator& op, uint32_t frontCells, uint32_t backCells, bool twoSided);

    // From the start values to Cancel in the setup dialog (the scanner is already open).
    void Run();
    // One scan over the current settings; true when it completed (results are then shown by Run).
    bool Scan();

    AnalyzeSettings& Settings() { return settings; }
    const AnalyzeTallies& Tallies() const { return tallies; }

private:
    bool ReadOne(SheetRecord& record);

    SheetSource& scanner;
    AnalyzeOperator& op;
    uint32_t cells[2];
    bool twoSided;
    AnalyzeSettings settings;
    AnalyzeTallies tallies;
};
