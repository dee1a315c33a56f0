/*
 * Drives the scanner through the tests' sheet loops, without any window. The print and stacker
 * tests wait for the scanner, then share RunSheets, which calls back for each sheet so that the
 * test can print on it and stack it. The thickness test reads one sheet per call and keeps its
 * results between calls, while the throughput loop reads until it is told to stop or a read fails.
 */
#include "vetra/transport/TransportRuns.h"

#include <cstring>
#include <memory>

SelectStackerSettings SelectStackerStartSettings(bool hasSelect, bool hasSecondarySelect) {
    SelectStackerSettings s;
    s.stackers = StackerChoice{true, hasSelect, hasSecondarySelect};
    return s;
}

namespace {

// After the sheets (completed, stopped or failed) the transport is flushed; a cancelled ready
// wait never fed a sheet.
BatchResult RunSheets(SheetSource& scanner, BatchProgress& progress, uint32_t sheets, const BatchSheetRead& onSheet) {
    SheetBatchOptions options;
    options.sheets = sheets;
    options.start = SheetBatchOptions::Start::Nothing;
    options.stacker = 0;
    // The flush is made below instead, once the batch has returned.
    options.flushAfter = false;
    auto record = std::make_unique<SheetRecord>();
    // One record serves the whole batch, so a callback must copy whatever it needs beyond its own
    // sheet.
    const BatchResult result = RunSheetBatch(
        scanner, progress, options, [&](uint32_t) -> SheetRecord& { return *record; }, onSheet);
    scanner.FlushTransport(-1);
    return result;
}

}  // namespace

BatchResult RunPrintSheets(SheetSource& scanner, BatchProgress& progress, const PrintTestSettings& settings) {
    if (!scanner.WaitUntilReady()) return BatchResult::Stopped;
    scanner.SetPrintInverted(settings.invert ? 1 : 0);
    const int position = settings.usePosition ? static_cast<int>(settings.position) : 0;
    return RunSheets(scanner, progress, settings.sheets, [&](uint32_t, SheetRecord&) {
        scanner.Print(settings.text.c_str(), static_cast<int>(settings.text.size()), position);
        scanner.StackSheet(1);
        return true;
    });
}

BatchResult RunStackerSheets(SheetSource& scanner, BatchProgress& progress, const SelectStackerSettings& settings) {
    if (!scanner.WaitUntilReady()) return BatchResult::Stopped;
    // Captured by reference, so the choice carries over from sheet to sheet: main and secondary
    // alternate 1, 3, 1, 3. With none chosen it stays 0.
    int stacker = FirstStacker(settings.stackers);
    return RunSheets(scanner, progress, settings.sheets, [&](uint32_t, SheetRecord&) {
        if (settings.print) {
            const char* name = StackerName(stacker);
            scanner.Print(name, static_cast<int>(std::strlen(name)), 0);
        }
        scanner.StackSheet(stacker);
        stacker = NextStacker(settings.stackers, stacker);
        return true;
    });
}

void ThicknessTestRun::SetUp(int modelIndex) {
    if (ThicknessSetUpFor(modelIndex) == ThicknessSetUp::WideLimits)
        scanner.SetThicknessLimits(0, 15);
    else
        scanner.SetThicknessMode(1);
}

// A failed read leaves the counter and the list as they were. The verdict uses the range of this
// moment, so a line already returned does not change when the range does.
std::optional<std::string> ThicknessTestRun::ReadOne() {
    if (!scanner.ReadSheet(record, 1)) return std::nullopt;
    const uint32_t thickness = record.thickness;
    ++counter;
    thicknesses.push_back(thickness);
    return ThicknessLine(counter, thickness, range);
}

// The range is kept; only the numbering and the values start again.
void ThicknessTestRun::Clear() {
    counter = 0;
    thicknesses.clear();
}

// Both callbacks run on the calling thread. keepGoing is asked before each read, so a stop takes
// effect after the read in progress, and that sheet is still reported if its read succeeds.
void RunThroughputSheets(SheetSource& scanner, const std::function<bool()>& keepGoing,
                         const std::function<void()>& sheetRead) {
    scanner.SetReady(true);
    auto record = std::make_unique<SheetRecord>();
    while (keepGoing()) {
        if (!scanner.ReadSheet(*record, 1)) break;
        sheetRead();
    }
}
