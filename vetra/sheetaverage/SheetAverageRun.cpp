/*
 * Runs the scan, load, save and compare steps over two sheet records held in a keep object, which
 * must outlive the run. A scan opens its own source, makes one pass for each side of the layout
 * and joins the averaged sides before it replaces the group's record. Each pass resets the shared
 * accumulator, adds the sheets of a batch to it and then divides, in that order. Compare works on
 * whatever the last scan or load left in the two records.
 */
#include "vetra/sheetaverage/SheetAverageRun.h"

#include <algorithm>

#include "vetra/core/Configuration.h"
#include "vetra/sheetaverage/SheetFile.h"

SheetAverageKeep::SheetAverageKeep() {
    for (auto& g : groups) {
        g = std::make_unique<SheetRecord>();
        g->Clear();
    }
    groupView.rangeLow = 3;
    groupView.rangeHigh = 15;
    errorsView.rangeHigh = 15;
}

HeadLayout LayoutOfHeadType(int readHeadType) {
    // The clamp keeps the index inside the table: a type of 12 reads entry 10 and -1 reads entry
    // 0.
    const ReadHeadType& type = ReadHeadTypes[static_cast<size_t>(std::clamp(readHeadType, 0, 10))];
    HeadLayout layout;
    layout.sides = type.backKind != 0 ? 2 : 1;
    layout.cells = {type.frontCells, type.backKind != 0 ? type.backCells : 0};
    return layout;
}

SheetAverageSettings StartSettings(int configuredHeadType, bool manufacturingMode) {
    SheetAverageSettings s;
    s.readHeadType = std::clamp(configuredHeadType, 0, 10);
    s.maxDelta = 1;
    s.sheets = 8;
    s.tms = 27;
    s.validate = !manufacturingMode;
    return s;
}

SheetAverageRun::SheetAverageRun(const SheetAverageSettings& settings, SheetAverageKeep& keep, OpenConnection open,
                                 BatchProgress& progress, SheetAverageViews& views)
    : settings(settings),
      layout(LayoutOfHeadType(settings.readHeadType)),
      keep(keep),
      open(std::move(open)),
      progress(progress),
      views(views) {}

// Each turn of the loop is a whole attempt. Retry asks for the sheets again and starts from reset
// sums, so no sheet of the rejected attempt counts.
bool SheetAverageRun::Pass(SheetSource& scanner, int side, SheetRecord& average) {
    for (;;) {
        scanner.FlushTransport(-1);
        if (!views.AskPlacement(settings.sheets, side)) return false;
        average.Clear();
        accumulator.Reset(layout, settings.tms);
        SheetBatchOptions options;
        options.sheets = settings.sheets;
        options.start = SheetBatchOptions::Start::SetReady;
        options.checkTMs = true;
        // Only the pass's own side gets an expected TM count: with 27 TMs the face-down pass sends
        // -1 for the front and 27 for the back.
        options.expectedFront = side == 0 ? static_cast<int>(settings.tms) : -1;
        options.expectedBack = side == 1 ? static_cast<int>(settings.tms) : -1;
        options.stacker = 1;
        // Every sheet is read into this one buffer, so the second callback must add its levels
        // before the next sheet overwrites them.
        auto read = std::make_unique<SheetRecord>();
        read->Clear();
        const BatchResult result = RunSheetBatch(
            scanner, progress, options, [&](uint32_t) -> SheetRecord& { return *read; },
            [this](uint32_t, SheetRecord& sheet) {
                accumulator.Add(sheet);
                return true;
            });
        if (result != BatchResult::Completed) return false;
        accumulator.Average(settings.sheets, side, average);
        if (!settings.validate || ValidateSide(average, side, layout.cells[side])) return true;
        switch (views.AskValidationFailed()) {
        case ValidationChoice::Retry: continue;
        case ValidationChoice::Ignore: return true;
        case ValidationChoice::Abort: return false;
        }
        return false;
    }
}

bool SheetAverageRun::Scan(SheetGroup group) {
    std::unique_ptr<SheetSource> scanner = open();
    if (!scanner) return false;
    // The group's record is replaced only when every pass succeeded: a cancelled or failed
    // scan leaves the earlier average (and the buttons that offer it) as they were.
    auto scratch = std::make_unique<SheetRecord>();
    scratch->Clear();
    auto average = std::make_unique<SheetRecord>();
    for (int side = 0; side < layout.sides; ++side) {
        if (!Pass(*scanner, side, *average)) return false;
        // A pass averages each side of the layout, but only the counted side is taken from it.
        scratch->Side(side) = average->Side(side);
    }
    *keep.groups[static_cast<int>(group)] = *scratch;
    return true;
}

std::string SheetAverageRun::Load(SheetGroup group, const std::string& path) {
    return SheetFileMessage(LoadSheetFile(path, *keep.groups[static_cast<int>(group)]), path);
}

std::string SheetAverageRun::Save(const SheetRecord& record, const std::string& path) {
    return SheetFileMessage(SaveSheetFile(path, record), path);
}

void SheetAverageRun::Compare() {
    keep.comparison.Compare(Record(SheetGroup::Reference), Record(SheetGroup::Sample), layout, settings.tms,
                            settings.maxDelta);
    if (keep.comparison.Errors().empty())
        views.ShowNoErrors();
    else
        views.ShowErrors(*this);
}
