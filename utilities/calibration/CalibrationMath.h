// The arithmetic of the calibration procedures, without ports or windows: the thickness
// sensor's table, the four-record average, the deck's format check and the read head's
// conversion table. Everything works in signed integers; nothing is written outside its table.
#pragma once

#include <array>
#include <cstdint>

#include "drivers/interface/SheetRecord.h"
#include "utilities/core/UtilityErrors.h"

namespace Utilities {

class SheetFormatError : public CalibrationError {};
class SheetFormatTMError : public SheetFormatError {
public:
    explicit SheetFormatTMError(uint32_t found) : found(found) {}
    uint32_t found;
};
// tm and cell are 0-based.
class SheetFormatBlackError : public SheetFormatError {
public:
    SheetFormatBlackError(int tm, int cell) : tm(tm), cell(cell) {}
    int tm, cell;
};
class SheetFormatWhiteError : public SheetFormatError {
public:
    SheetFormatWhiteError(int tm, int cell) : tm(tm), cell(cell) {}
    int tm, cell;
};
class CalibrationAborted : public CalibrationError {};
// selector 0: levels 0 to 6; 1: levels 7 to F. cell is 0-based.
class SeparationError : public CalibrationError {
public:
    SeparationError(int selector, int cell) : selector(selector), cell(cell) {}
    int selector, cell;
};
class RangeError : public CalibrationError {};

}  // namespace Utilities

namespace Calibration {

inline constexpr int DeckTMs = 27;
inline constexpr int CellCount = SheetSide::CellCount;  // 47
inline constexpr int RowBytes = SheetSide::RowBytes;    // 48
inline constexpr int RawReadings = 64;                  // raw readings 0..63
inline constexpr int BlackLimit = 32;                   // black reads at least this, white at most

inline constexpr size_t ThicknessTableSize = 66;
inline constexpr size_t GainTableSize = 48;
inline constexpr size_t ConversionTableSize = CellCount * RawReadings;  // 3008

using ThicknessTable = std::array<uint8_t, ThicknessTableSize>;
using ConversionTable = std::array<uint8_t, ConversionTableSize>;
using DeckRows = std::array<std::array<uint8_t, RowBytes>, DeckTMs>;

enum class Head : int { Top = 0, Bottom = 1 };

// The deck's reference rows as 0-based TM indices on the side the head sees (face up for the
// top head, face down for the bottom head: TM n becomes TM 28 - n).
struct DeckLayout {
    int black, white, level7, levelF;
};
DeckLayout LayoutFor(Head head);
inline int ControllerOf(Head head) { return head == Head::Top ? 1 : 2; }
inline int SideOf(Head head) { return head == Head::Top ? SheetRecord::Front : SheetRecord::Back; }

// From the bed's readings a (no sheet) and b (after a 4-mil sheet). Throws RangeError when the
// counts per mil are not positive, when entry 62 stays below 10 mils or when a - c is not a
// positive signed byte.
ThicknessTable BuildThicknessTable(uint8_t a, uint8_t b);

// Per byte of the 27 rows: the mean of the two middle readings of four, rounded down.
DeckRows AverageRecords(const std::array<const SheetSide*, 4>& sides);

// The TM count, then the black row, then the white row, each from cell 1 upward.
void CheckSheetFormat(const SheetSide& side, Head head);

// One cell's block of 64 levels from its white, level-7 and level-F readings (which may be any
// byte: references above 63 leave the part of the walk beyond 63 unwritten). Throws
// SeparationError for cell.
std::array<uint8_t, RawReadings> CellLevels(int white, int level7, int levelF, int cell);

// The whole table from the averaged rows; each level in the nibble of its cell's parity.
ConversionTable BuildConversionTable(const DeckRows& averaged, Head head);

// The readings a table was built from, read back from it: the last raw reading of level 0, the
// first of level 7 or above and the first of level F (64 when the table has none).
struct CellReferences {
    int white = -1, level7 = 64, levelF = 64;
    int LowMargin() const { return level7 - white; }    // at least 7
    int HighMargin() const { return levelF - level7; }  // at least 8
    bool Separated() const { return LowMargin() >= 7 && HighMargin() >= 8; }
};
int LevelAt(const ConversionTable& table, int cell, int raw);
CellReferences ReferencesOf(const ConversionTable& table, int cell);

}  // namespace Calibration
