// Analyze's engine: the settings and their validation, the per-side tallies of the sixteen read
// levels over a rectangle of TMs and cells, and the texts of the results (the scan loop is
// AnalyzeRun).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "drivers/interface/SheetRecord.h"

inline const char* const AnalyzeCaption = "Analyze";

// TM and cell numbers count from 1, as the operator types them.
struct AnalyzeRectangle {
    uint32_t firstTM = 1;
    uint32_t lastTM = 80;
    uint32_t firstCell = 1;
    uint32_t lastCell = 1;
    bool operator==(const AnalyzeRectangle&) const = default;
};

struct AnalyzeSettings {
    bool side[2] = {true, false};  // analyze front, analyze back
    AnalyzeRectangle rect[2];
    uint32_t sheets = 10;
};

// The values each start of the procedure begins from.
AnalyzeSettings AnalyzeStartSettings(uint32_t frontCells, uint32_t backCells, bool twoSided);

// Sixteen counters per side, index = read level.
struct AnalyzeTallies {
    std::array<uint32_t, 16> count[2]{};

    void Clear() { *this = AnalyzeTallies{}; }
    uint64_t Total(int side) const;
    // count / total * 100, 0 when the side's total is 0.
    double Percent(int side, int level) const;
    // Adds every level of the side's rectangle of the record. A level above 15 (a raw read, a
    // bad read the operator ignored) counts as 15. TMs beyond the record's own are not counted.
    void Add(const SheetRecord& record, int side, const AnalyzeRectangle& rect);
};

// "%6.2f" of a percentage.
std::string FormatPercent(double percent);
// "%u sheet%s scanned".
std::string SheetsScannedText(uint32_t sheets);

// Control numbers of the setup dialog.
namespace AnalyzeControl {
inline constexpr int FrontCheck = 2600, FrontFirstTM = 2602, FrontFirstCell = 2605, FrontLastTM = 2608,
                     FrontLastCell = 2611;
inline constexpr int BackCheck = 2613, BackFirstTM = 2615, BackFirstCell = 2618, BackLastTM = 2621, BackLastCell = 2624;
inline constexpr int Sheets = 2626;
// The four fields of a side, in the order first TM, first cell, last TM, last cell.
inline constexpr int SideFields[2][4] = {{FrontFirstTM, FrontFirstCell, FrontLastTM, FrontLastCell},
                                         {BackFirstTM, BackFirstCell, BackLastTM, BackLastCell}};
// Results dialog: tally, percent and total of a side.
inline constexpr int ResultTally[2] = {2720, 2774};
inline constexpr int ResultPercent[2] = {2737, 2791};
inline constexpr int ResultTotal[2] = {2754, 2808};
inline constexpr int ResultSheets = 2700;
}  // namespace AnalyzeControl

// The setup dialog's fields as read: nothing where the text is not a whole decimal number.
struct AnalyzeFieldValues {
    bool side[2] = {true, false};
    std::optional<uint32_t> field[2][4];  // first TM, first cell, last TM, last cell
    std::optional<uint32_t> sheets;
};

struct ValidationFailure {
    int field = 0;  // the control that gets the focus
    std::string message;
    bool numberRange = false;  // the program-wide "Please enter a number" message (else captioned "Analyze")
};

// Checks the fields in the order the operator reads them; the first failure, or the settings.
// cells: the cell count of each side.
std::optional<ValidationFailure> ValidateAnalyzeFields(const AnalyzeFieldValues& values, const uint32_t cells[2],
                                                       AnalyzeSettings& settings);

// "Please enter a number between %u and %u."
std::string NumberRangeMessage(uint32_t lowest, uint32_t highest);

// "Not enough timing marks on front side of sheet.  Retry?" and the back variant.
std::string NotEnoughTimingMarksQuestion(int side);
