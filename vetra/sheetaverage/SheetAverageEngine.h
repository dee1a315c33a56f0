// Calibration sheet average without any window: the sums and averages of a sample's sheets,
// the validation of a calibration sheet average, and the comparison of two averages.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "drivers/interface/SheetRecord.h"

// What the chosen read head type decides: the sides averaged and the cells of each.
struct HeadLayout {
    int sides = 1;
    std::array<int, 2> cells{47, 0};
};

struct SheetAverageSettings {
    int readHeadType = 0;
    uint32_t maxDelta = 1;  // 0..15
    uint32_t sheets = 8;    // 1..9999
    uint32_t tms = 27;      // N, 1..256
    bool validate = true;
};

// The sums of one pass: per side, TM 1..N and cell 1..47.
class SampleAccumulator {
public:
    SampleAccumulator();
    void Reset(const HeadLayout& layout, uint32_t tms);
    void Add(const SheetRecord& sheet);
    // The average record of the pass for the counted side: sum / sheets rounded down on each
    // side of the layout, the counted side's TM count N; the other side's count, the option
    // text length and the thickness stay 0.
    void Average(uint32_t sheets, int countedSide, SheetRecord& average) const;
    uint32_t Sum(int side, int tm, int cell) const { return (*sums)[side][tm][cell]; }  // from 0

private:
    HeadLayout layout;
    uint32_t tms = 0;
    std::unique_ptr<std::array<std::array<std::array<uint32_t, SheetSide::CellCount>, SheetSide::MaxTMs>, 2>> sums;
};

// The allowed levels of a calibration sheet's row (1..27) and cell (1..47) for a head of that
// cell count (the 47-cell set, or the 40- and 24-cell set); cells beyond the count accept any.
struct LevelRange {
    uint8_t low = 0;
    uint8_t high = 255;  // any level
};
LevelRange ValidationRange(int headCells, int row, int cell);
// Side s of an average: TM t against row t on the front, row 28 - t on the back.
bool ValidateSide(const SheetRecord& average, int side, int headCells);

struct CompareError {
    uint32_t side;
    uint32_t tm;    // from 0
    uint32_t cell;  // from 0
    uint8_t reference;
    uint8_t sample;
    bool operator==(const CompareError&) const = default;
};

class SheetComparison {
public:
    static constexpr size_t MaxErrors = 2048;
    SheetComparison();

    // Fills the difference and overlay records (both cleared first, so nothing of an earlier
    // comparison remains) and the error list.
    void Compare(const SheetRecord& reference, const SheetRecord& sample, const HeadLayout& layout, uint32_t tms,
                 uint32_t maxDelta);
    const std::vector<CompareError>& Errors() const { return errors; }
    const SheetRecord& Difference() const { return *difference; }
    const SheetRecord& Overlay() const { return *overlay; }
    // "%s\t%3u\t%2u\t%X\t%X\t%+d".
    std::vector<std::string> ErrorLines() const;

private:
    std::unique_ptr<SheetRecord> difference;
    std::unique_ptr<SheetRecord> overlay;
    std::vector<CompareError> errors;
};

// "Place %u sheet%s face %s in the input hopper."
std::string PlacementQuestion(uint32_t sheets, int side);
