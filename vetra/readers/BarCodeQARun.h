// The bar code reader QA without any window: setup, a run of diagnostic sheets one per tick,
// the progress dialog's fields, warnings, the output file and the label position summary.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vetra/readers/BarCodeQA.h"
#include "vetra/readers/ReaderTestRun.h"

// Kept for the program run (ProcedureContext::Kept).
struct BarCodeQASettings {
    std::string formPosition;
    ReaderOutputSettings output;
};

inline const char* const BarCodeQACaption = "Bar Code Reader QA";

class BarCodeQARun;

class BarCodeQAOperator {
public:
    virtual ~BarCodeQAOperator() = default;
    // The setup dialog; "&Scan" stays disabled while the kind has no form position. False for Cancel.
    virtual bool Setup(BarCodeQASettings& settings, const BarCodeQARun& run) = 0;
    virtual void ShowError(const std::string& text) = 0;    // error icon
    virtual void ShowWarning(const std::string& text) = 0;  // exclamation icon
    // The progress dialog: calls run.Tick() once per timer tick until it returns false.
    virtual void RunProgress(BarCodeQARun& run) = 0;
    virtual void RefreshProgress(const BarCodeQARun& run) = 0;
    virtual void ShowPositionSummary(const std::vector<std::string>& lines) = 0;
    // The read rates of the run so far as a picture.
    virtual void ShowChart(const BarCodeQARun& run) = 0;
};

class BarCodeQARun {
public:
    BarCodeQARun(BarCodeQASettings& settings, SheetSource& scanner, BarCodeQAOperator& op,
                 FileWriterFactory makeWriter = PlainFileWriters());

    // From the setup dialog to its Cancel (the scanner is already open).
    void Run();
    // One sheet; false ends the run.
    bool Tick();
    void RequestStop() { stopRequested = true; }
    void RequestSummary() { summaryRequested = true; }
    void RequestChart() { chartRequested = true; }

    int ReaderKind() const { return readerKind; }
    std::string ReaderKindText() const { return ReaderKindName(readerKind); }
    std::vector<std::string> Positions() const { return FormPositions(readerKind); }
    const BarCodeQAStatistics& Statistics() const { return *stats; }
    // Read, per label of the run, for the chart: good reads after each sheet.
    const std::vector<std::vector<uint32_t>>& GoodHistory() const { return goodHistory; }

    // What the progress dialog shows.
    struct Field {
        int id;
        std::string text;
    };
    struct View {
        std::vector<Field> fields;   // texts by control number, group titles included
        uint32_t rows = 0;           // label rows shown (n)
        bool twoChannels = false;    // group 4014 shown
        bool showPositions = false;  // position fields and the summary button
    };
    View Progress() const;

private:
    void RunOnce();

    BarCodeQASettings& settings;
    SheetSource& scanner;
    BarCodeQAOperator& op;
    ReaderOutputFile output;
    int readerKind = 0;
    std::unique_ptr<BarCodeQAStatistics> stats;
    std::unique_ptr<SheetRecord> record;
    BarCodeQAStatistics::SheetOutcome last;
    std::vector<std::vector<uint32_t>> goodHistory;
    bool stopRequested = false;
    bool summaryRequested = false;
    bool chartRequested = false;
};
