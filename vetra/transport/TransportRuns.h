// The print and select stacker tests' runs without any window: per sheet the read, what is
// printed on it and where it is stacked, under the "Scanning..." window of a sheet batch.
#pragma once

#include <cstdint>
#include <string>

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
