// The transport tests' runs without any window, on the scanner as a SheetSource: the print and
// select stacker tests (per sheet the read, what is printed on it and where it is stacked,
// under the "Scanning..." window of a sheet batch), the thickness test (one sheet per scan,
// listed against the range) and the throughput test's reading loop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vetra/core/SheetBatch.h"
#include "vetra/core/SheetSource.h"
#include "vetra/transport/TransportRules.h"

// Set on every start of the print test, kept between its passes.
struct PrintTestSettings {
    std::string text = DefaultPrintString;
    bool usePosition = false;
    uint32_t position = 1;
    bool invert = false;
    uint32_t sheets = 100;
};

// Set on every start of the select stacker test, kept between its passes.
struct SelectStackerSettings {
    StackerChoice stackers;
    bool print = false;
    uint32_t sheets = 100;
};
SelectStackerSettings SelectStackerStartSettings(bool hasSelect, bool hasSecondarySelect);

// WaitUntilReady (cancelled: Stopped), the print orientation, then per sheet: read to no
// stacker, print the text at the position (0 when off), stack to main. The transport is
// flushed after the sheets in every case but a cancelled ready wait.
BatchResult RunPrintSheets(SheetSource& scanner, BatchProgress& progress, const PrintTestSettings& settings);

// WaitUntilReady (cancelled: Stopped), then per sheet: read to no stacker, print the stacker's
// name when asked, stack it, and go on to the next chosen stacker. Flushed as the print test.
BatchResult RunStackerSheets(SheetSource& scanner, BatchProgress& progress, const SelectStackerSettings& settings);

// The thickness test: the judgement handed to the host, then per sheet its listing line.
class ThicknessTestRun {
public:
    ThicknessTestRun(SheetSource& scanner, ThicknessRange range, SheetRecord& record)
        : scanner(scanner), range(range), record(record) {}

    // The thickness judgement taken from the scanner for the test (kept when it ends: every
    // connection opened later sets the configured values again).
    void SetUp(int modelIndex);
    // "&Scan": the scanner is made ready for the next sheet.
    void StartScan() { scanner.SetReady(true); }
    // One sheet into the main stacker: its line ("3\t2\t"), nothing when the read failed.
    std::optional<std::string> ReadOne();
    void ChooseMin(uint32_t min) { range = ChooseThicknessMin(range, min); }
    void ChooseMax(uint32_t max) { range = ChooseThicknessMax(range, max); }
    // Empties the list: the count starts again from 1.
    void Clear();

    ThicknessRange Range() const { return range; }
    const ThicknessRange* RangeSource() const { return &range; }
    const std::vector<uint32_t>& Thicknesses() const { return thicknesses; }

private:
    SheetSource& scanner;
    ThicknessRange range;
    SheetRecord& record;
    uint32_t counter = 0;
    std::vector<uint32_t> thicknesses;
};

// The throughput test's reading, on its worker thread: the scanner made ready, then sheet after
// sheet into the main stacker while keepGoing() holds, each told to sheetRead. Returns when a
// read fails or keepGoing() turns false.
void RunThroughputSheets(SheetSource& scanner, const std::function<bool()>& keepGoing,
                         const std::function<void()>& sheetRead);
