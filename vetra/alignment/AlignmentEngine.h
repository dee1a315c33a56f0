// Line read head alignment without any window: the float average of the eight diagnostic
// sheets, the verdicts of the distance, skew and thick/thin rows, the result list and the
// rounded composite for the image.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drivers/interface/SheetRecord.h"

// The diagnostic sheet's rows (TM numbers from 1).
inline constexpr std::array<int, 4> DistanceTMs{3, 8, 13, 18};
inline constexpr std::array<int, 4> SkewTopTMs{1, 6, 14, 19};
inline constexpr std::array<int, 4> SkewBottomTMs{2, 7, 15, 20};
inline constexpr std::array<int, 4> ThickTMs{4, 9, 11, 16};
inline constexpr std::array<int, 4> ThinTMs{5, 10, 12, 17};

// A run of cells (from 1, both ends included) taken every `step` cells.
struct CellRun {
    int first;
    int last;
    int step = 1;
    int Count() const { return last < first ? 0 : (last - first) / step + 1; }
    bool operator==(const CellRun&) const = default;
};

CellRun OddCells(int cells);
CellRun EvenCells(int cells);
// n = 5 below 40 cells, else 10: inboard 1..n, outboard N - n..N (one cell more).
CellRun InboardCells(int cells);
CellRun OutboardCells(int cells);

enum class SkewRow { Top, Bottom };

// "Move head AWAY from rail", "Move head TOWARD rail" or "OK".
const char* DistanceVerdict(float difference);
// 1..4 for the first threshold that holds (below -2.75, above 2.75, below -1.5, above 1.5), 0 for OK.
int SkewAdvice(float difference);
// The advice text for the model group (1: the USB models, whose heads are mounted mirrored).
const char* SkewAdviceText(int modelGroup, SkewRow row, int advice);
const char* ThickVerdict(float average);
const char* ThinVerdict(float average);

// Model group of a configured model: 1 for the USB models (list positions 5 to 7), else 0.
int AlignmentModelGroup(int model);

class AlignmentEngine {
public:
    static constexpr int SheetTMs = 20;
    static constexpr int Sheets = 8;
    using Rows = std::array<std::array<float, SheetSide::RowBytes>, SheetTMs>;

    // cells: CellsOnSide of each side; sides: 1 or 2 read.
    AlignmentEngine(std::array<int, 2> cells, int sides, int modelGroup);

    // The average sheet of a successful scan: for each side read, TM 1..20 and every byte of
    // the level row, the single-precision sum of the eight values times 0.125.
    void Average(const std::array<const SheetRecord*, Sheets>& sheets);
    bool HasAverage() const { return hasAverage; }
    float At(int side, int tm, int position) const { return average[side][tm - 1][position - 1]; }  // from 1

    // The single-precision average of a run of cells of a side's TM.
    float RunAverage(int side, int tm, CellRun run) const;

    std::vector<std::string> ResultLines(bool details) const;
    // The average sheet rounded (+ 0.5, truncated) into a record: TM count 20 on each side read.
    SheetRecord ImageRecord() const;

    int Cells(int side) const { return cells[side]; }
    int Sides() const { return sides; }
    int ModelGroup() const { return modelGroup; }

private:
    std::array<int, 2> cells;
    int sides;
    int modelGroup;
    bool hasAverage = false;
    std::unique_ptr<std::array<Rows, 2>> averageStore;
    std::array<Rows, 2>& average;
};
