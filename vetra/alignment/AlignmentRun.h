// Line read head alignment without its windows: the placement question, the eight-sheet scan,
// the average and the result list. A failed or stopped scan leaves every result as it was. The
// question goes through the small view interface below; the sheets come from a SheetSource.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "vetra/alignment/AlignmentEngine.h"
#include "vetra/core/SheetBatch.h"
#include "vetra/core/SheetSource.h"

inline const char* const AlignmentCaption = "Line Read Head Alignment";

struct AlignmentEnvironment {
    std::array<int, 2> cells{47, 0};
    bool twoSided = false;
    int modelGroup = 0;
};

// How far from the centre one scan left the head: the mean of each check's differences.
struct AlignmentScanSummary {
    std::array<float, 2> distance{};  // per side: mean of odd - even over the four rows
    std::array<float, 2> skew{};      // per side: mean of inboard - outboard over the eight rows
};

class AlignmentViews {
public:
    virtual ~AlignmentViews() = default;
    // "Place 8 "Line Read Alignment Diagnostic" sheets face up in the input hopper."; true for OK.
    virtual bool AskPlacement() = 0;
};

class AlignmentRun {
public:
    AlignmentRun(AlignmentEnvironment environment, SheetSource& scanner, BatchProgress& progress,
                 AlignmentViews& views);

    // "&Scan...": true when eight sheets were read and the results rebuilt.
    bool Scan();
    bool HasResults() const { return engine.HasAverage(); }
    bool Details() const { return details; }
    void ToggleDetails() { details = !details; }
    // The list's lines with the current details flag (empty before the first scan).
    std::vector<std::string> Lines() const;
    const AlignmentEngine& Engine() const { return engine; }
    const std::vector<AlignmentScanSummary>& History() const { return history; }
    int ExpectedBackTMs() const;

private:
    AlignmentEnvironment environment;
    SheetSource& scanner;
    BatchProgress& progress;
    AlignmentViews& views;
    AlignmentEngine engine;
    std::unique_ptr<std::array<SheetRecord, AlignmentEngine::Sheets>> sheets;
    bool details = false;
    std::vector<AlignmentScanSummary> history;
};

AlignmentScanSummary Summarize(const AlignmentEngine& engine);
