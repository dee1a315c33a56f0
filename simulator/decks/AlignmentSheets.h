// The "Line Read Alignment Diagnostic" sheet as a line read head reads it. Its 20 timing mark
// rows hold four kinds of test marks:
// - rail distance rows (TMs 3, 8, 13, 18): marks split between odd and even cells, so a head set
//   off centre towards or away from the rail reads one set darker than the other;
// - skew rows with marks aligned with the top (TMs 1, 6, 14, 19) or the bottom (2, 7, 15, 20) of
//   their TM, so a head turned on its axis reads its inboard and outboard halves differently;
// - thick (TMs 4, 9, 11, 16) and thin (5, 10, 12, 17) marks centred on their TM.
// The levels a head reads are chosen as averages over the eight sheets of one scan: each sheet
// reads the whole level or one more, so the averages land on eighths.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "simulator/common/DeckSetting.h"
#include "simulator/common/SimulatedScanner.h"

inline constexpr int AlignmentTMs = 20;
inline constexpr int AlignmentSheetsPerScan = 8;

// What one head reads, as averages over eight sheets (rounded to the nearest eighth).
struct AlignmentReading {
    double odd = 7.0;            // rail distance rows, odd cells
    double even = 7.0;           // and even cells
    double topInboard = 7.0;     // skew rows aligned with the top of the TM: cells of the inboard half
    double topOutboard = 7.0;    // and of the outboard half
    double bottomInboard = 7.0;  // skew rows aligned with the bottom of the TM
    double bottomOutboard = 7.0;
    double thick = 10.5;
    double thin = 6.5;
};

struct AlignmentSheetOptions {
    int count = AlignmentSheetsPerScan;  // sheets; the levels repeat every eight
    int sideCount = 1;                   // 2: the bottom head reads the sheet's back, printed alike
    std::array<int, 2> cells{47, 47};
    std::array<AlignmentReading, 2> reading{};
    uint32_t thickness = 4;
};

// The kind of a diagnostic row by TM (from 1).
enum class AlignmentRow { Distance, SkewTop, SkewBottom, Thick, Thin };
AlignmentRow AlignmentRowKind(int tm);

std::vector<SimulatedSheet> BuildAlignmentSheets(const AlignmentSheetOptions& options);

// For the demo's deck menu: a head that sits a little off the rail and turned a little.
std::vector<SimulatedSheet> AlignmentDemoSheets(const DeckSetting& setting, bool aligned);
