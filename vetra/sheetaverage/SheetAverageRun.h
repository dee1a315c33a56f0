// Calibration sheet average without its windows: the settings, the two groups' scans, loads
// and saves, and the comparison. Its questions, messages and the errors dialog go through the
// small view interface below; each scan reads from a SheetSource of its own.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "vetra/sheetaverage/SheetAverageEngine.h"
#include "vetra/core/SheetBatch.h"
#include "vetra/core/SheetSource.h"
#include "vetra/sheetimage/SheetViewState.h"

class SheetAverageRun;

inline const char* const SheetAverageCaption = "Calibration Sheet Average";

enum class SheetGroup { Reference = 0, Sample = 1 };

// What the procedure keeps for the whole program run: both averages, the last difference and
// overlay, the sheet file path and the two image views' ranges and check boxes.
struct SheetAverageKeep {
    SheetAverageKeep();
    std::array<std::unique_ptr<SheetRecord>, 2> groups;  // reference, sample
    SheetComparison comparison;
    std::string sheetFilePath;
    SheetViewState groupView;   // range 3..15 and check boxes off at first
    SheetViewState errorsView;  // range high 15 and check boxes off at first
};

enum class ValidationChoice { Retry, Ignore, Abort };

class SheetAverageViews {
public:
    virtual ~SheetAverageViews() = default;
    // The placement question of a pass (PlacementQuestion); true for OK.
    virtual bool AskPlacement(uint32_t sheets, int side) = 0;
    // "Image validation failed." with Abort, Retry and Ignore.
    virtual ValidationChoice AskValidationFailed() = 0;
    // "No errors encountered." after a comparison.
    virtual void ShowNoErrors() = 0;
    // "Calibration Sheet Average Errors" over the run's comparison.
    virtual void ShowErrors(SheetAverageRun& run) = 0;
};

// A scanner connection opened for one scan; closes when destroyed. Null when Open failed.
using OpenConnection = std::function<std::unique_ptr<SheetSource>()>;

// The read head type's sides and cells.
HeadLayout LayoutOfHeadType(int readHeadType);

class SheetAverageRun {
public:
    SheetAverageRun(const SheetAverageSettings& settings, SheetAverageKeep& keep, OpenConnection open,
                    BatchProgress& progress, SheetAverageViews& views);

    // "Scan..." of a group: true when every pass succeeded and the group's record was replaced.
    // Otherwise the record stays as it was.
    bool Scan(SheetGroup group);
    // "Load...": the message to show ("" when loaded); the record changes only when loaded.
    std::string Load(SheetGroup group, const std::string& path);
    // "Save..." of a record: the message to show ("" when saved).
    static std::string Save(const SheetRecord& record, const std::string& path);
    // "< C&ompare >": "No errors encountered." or the errors dialog.
    void Compare();

    const SheetRecord& Record(SheetGroup group) const { return *keep.groups[static_cast<int>(group)]; }
    const SheetAverageSettings& Settings() const { return settings; }
    const HeadLayout& Layout() const { return layout; }
    SheetAverageKeep& Keep() { return keep; }
    const SheetComparison& Comparison() const { return keep.comparison; }

private:
    // One pass on a side (0 face up, 1 face down) into average; false when it failed.
    bool Pass(SheetSource& scanner, int side, SheetRecord& average);

    SheetAverageSettings settings;
    HeadLayout layout;
    SheetAverageKeep& keep;
    OpenConnection open;
    BatchProgress& progress;
    SheetAverageViews& views;
    SampleAccumulator accumulator;
};

// The settings at each start of the procedure.
SheetAverageSettings StartSettings(int configuredHeadType, bool manufacturingMode);
