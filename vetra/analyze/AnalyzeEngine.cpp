/*
 * Turns typed numbers into settings and sheet records into counts of levels for each side. A run
 * begins from AnalyzeStartSettings, and ValidateAnalyzeFields replaces those settings only when
 * all checks pass. AnalyzeTallies::Add then accumulates one record at a time, and Total and
 * Percent are worked out from the counters on request. Rectangles stay 1-based throughout and
 * become array indexes only inside Add.
 */
#include "vetra/analyze/AnalyzeEngine.h"

#include <algorithm>
#include <cstdio>
#include <memory>

AnalyzeSettings AnalyzeStartSettings(uint32_t frontCells, uint32_t backCells, bool twoSided) {
    AnalyzeSettings s;
    s.side[0] = true;
    // A one-sided reader starts with the back off, so a back rectangle ending at cell 0 is neither
    // validated nor tallied.
    s.side[1] = twoSided;
    s.rect[0] = AnalyzeRectangle{1, 80, 1, frontCells};
    s.rect[1] = AnalyzeRectangle{1, 80, 1, backCells};
    s.sheets = 10;
    return s;
}

uint64_t AnalyzeTallies::Total(int side) const {
    // Sixteen 32-bit counters can add up to more than 32 bits hold.
    uint64_t total = 0;
    for (uint32_t c : count[side]) total += c;
    return total;
}

double AnalyzeTallies::Percent(int side, int level) const {
    const uint64_t total = Total(side);
    if (total == 0) return 0.0;
    return static_cast<double>(count[side][level]) / static_cast<double>(total) * 100.0;
}

void AnalyzeTallies::Add(const SheetRecord& record, int side, const AnalyzeRectangle& rect) {
    const SheetSide& s = record.Side(side);
    // A rectangle of TMs 1 to 80 on a sheet with 40 stops at 40, so rows the sheet does not have
    // are left out.
    const uint32_t lastTM = std::min({rect.lastTM, s.tmCount, static_cast<uint32_t>(SheetSide::MaxTMs)});
    const uint32_t lastCell = std::min(rect.lastCell, static_cast<uint32_t>(SheetSide::CellCount));
    // Numbers start at 1; with a 0 the subtraction of 1 below would wrap around, so such a
    // rectangle adds nothing.
    if (rect.firstTM == 0 || rect.firstCell == 0) return;
    std::array<uint32_t, 16>& tally = count[side];
    for (uint32_t tm = rect.firstTM; tm <= lastTM; ++tm) {
        const uint8_t* row = s.Row(static_cast<int>(tm - 1));
        for (uint32_t cell = rect.firstCell; cell <= lastCell; ++cell) {
            const uint8_t level = row[cell - 1];
            ++tally[level > 15 ? 15 : level];
        }
    }
}

std::string FormatPercent(double percent) {
    char text[64];
    std::snprintf(text, sizeof text, "%6.2f", percent);
    return text;
}

std::string SheetsScannedText(uint32_t sheets) {
    char text[64];
    std::snprintf(text, sizeof text, "%u sheet%s scanned", sheets, sheets == 1 ? "" : "s");
    return text;
}

std::string NumberRangeMessage(uint32_t lowest, uint32_t highest) {
    char text[96];
    std::snprintf(text, sizeof text, "Please enter a number between %u and %u.", lowest, highest);
    return text;
}

std::string NotEnoughTimingMarksQuestion(int side) {
    char text[96];
    std::snprintf(text, sizeof text, "Not enough timing marks on %s side of sheet.  Retry?",
                  side == 0 ? "front" : "back");
    return text;
}

std::optional<ValidationFailure> ValidateAnalyzeFields(const AnalyzeFieldValues& values, const uint32_t cells[2],
                                                       AnalyzeSettings& settings) {
    static const char* const sideName[2] = {"front", "back"};
    // Works on a copy, so a failure in a later field leaves the caller's settings untouched.
    AnalyzeSettings result = settings;
    for (int side = 0; side < 2; ++side) {
        result.side[side] = values.side[side];
        // An unchecked side keeps its earlier rectangle, whatever its fields hold.
        if (!values.side[side]) continue;
        const uint32_t highest[4] = {SheetSide::MaxTMs, cells[side], SheetSide::MaxTMs, cells[side]};
        uint32_t v[4];
        for (int f = 0; f < 4; ++f) {
            const auto& value = values.field[side][f];
            if (!value || *value < 1 || *value > highest[f])
                return ValidationFailure{AnalyzeControl::SideFields[side][f], NumberRangeMessage(1, highest[f]), true};
            v[f] = *value;
        }
        char text[64];
        // Ranges are compared only after all four bounds hold. First 90 with last 80 fails and
        // focuses the last field; 80 with 80 is a valid single row.
        if (v[2] < v[0]) {
            std::snprintf(text, sizeof text, "Invalid %s TM range.", sideName[side]);
            return ValidationFailure{AnalyzeControl::SideFields[side][2], text, false};
        }
        if (v[3] < v[1]) {
            std::snprintf(text, sizeof text, "Invalid %s cell range.", sideName[side]);
            return ValidationFailure{AnalyzeControl::SideFields[side][3], text, false};
        }
        result.rect[side] = AnalyzeRectangle{v[0], v[2], v[1], v[3]};
    }
    if (!values.sheets || *values.sheets < 1 || *values.sheets > 9999)
        return ValidationFailure{AnalyzeControl::Sheets, NumberRangeMessage(1, 9999), true};
    result.sheets = *values.sheets;
    settings = result;
    return std::nullopt;
}
