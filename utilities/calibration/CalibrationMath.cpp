/*
 * Turns sensor and read-head readings into lookup tables, and recovers the reference readings from
 * a finished conversion table. For a read head, AverageRecords merges four sheets without looking
 * at their format, which is CheckSheetFormat's work; BuildConversionTable then takes the three
 * reference rows from LayoutFor and has CellLevels spread the levels between them. ReferencesOf
 * goes the other way through LevelAt, so both directions must keep the same index and nibble rule.
 * No state is kept between calls, and unusable readings throw instead of yielding a table.
 */
#include "utilities/calibration/CalibrationMath.h"

#include <algorithm>

namespace Calibration {

DeckLayout LayoutFor(Head head) {
    // 1-based top TMs 16, 22, 24, 19; face down TM n is TM 28 - n.
    constexpr DeckLayout top{15, 21, 23, 18};
    if (head == Head::Top) return top;
    auto flip = [](int index) { return DeckTMs - 1 - index; };
    // Bottom indices are 26 minus the top ones: black 15 becomes 11, white 21 becomes 5, level 7
    // 23 becomes 3 and level F 18 becomes 8.
    return {flip(top.black), flip(top.white), flip(top.level7), flip(top.levelF)};
}

ThicknessTable BuildThicknessTable(uint8_t a, uint8_t b) {
    const int c = (int{b} - int{a}) / 4;
    if (c <= 0) throw Utilities::RangeError();
    // With a = 10 and b = 26, c is 4 and d is 18 - 26 = -8: reading 26 gives 18 / 4 = 4, reading
    // 10 gives 0 and reading 62 gives 54 / 4 = 13.
    const int d = (9 * c) / 2 - int{b};
    ThicknessTable table{};
    for (int v = 0; v < RawReadings; ++v) table[v] = static_cast<uint8_t>(std::clamp((d + v) / c, 0, 15));
    table[63] = 15;
    if (table[62] < 10) throw Utilities::RangeError();
    table[64] = static_cast<uint8_t>((int{a} - c) & 0xFF);
    table[65] = static_cast<uint8_t>((int{a} + c) & 0xFF);
    // A byte above 127 counts as negative here: a = 3 with c = 4 stores 255, read as -1, and
    // throws.
    if (static_cast<int8_t>(table[64]) <= 0) throw Utilities::RangeError();
    return table;
}

DeckRows AverageRecords(const std::array<const SheetSide*, 4>& sides) {
    DeckRows out{};
    for (int tm = 0; tm < DeckTMs; ++tm) {
        for (int i = 0; i < RowBytes; ++i) {
            std::array<int, 4> r{};
            for (int k = 0; k < 4; ++k) r[k] = sides[k]->rows[tm][i];
            // Sorting drops a single stray reading: 12, 60, 14, 15 gives (14 + 15) / 2 = 14.
            std::sort(r.begin(), r.end());
            out[tm][i] = static_cast<uint8_t>((r[1] + r[2]) / 2);
        }
    }
    return out;
}

void CheckSheetFormat(const SheetSide& side, Head head) {
    if (side.tmCount != DeckTMs) throw Utilities::SheetFormatTMError(side.tmCount);
    const DeckLayout layout = LayoutFor(head);
    for (int c = 0; c < CellCount; ++c)
        if (side.rows[layout.black][c] < BlackLimit) throw Utilities::SheetFormatBlackError(layout.black, c);
    for (int c = 0; c < CellCount; ++c)
        if (side.rows[layout.white][c] > BlackLimit) throw Utilities::SheetFormatWhiteError(layout.white, c);
}

std::array<uint8_t, RawReadings> CellLevels(int white, int level7, int levelF, int cell) {
    std::array<uint8_t, RawReadings> levels{};
    auto put = [&](int v, int level) {
        if (v >= 0 && v < RawReadings) levels[v] = static_cast<uint8_t>(level);
    };
    // Levels 6 down to 1 share W + 1 .. X - 1, the higher levels taking the extra readings;
    // W and below read 0.
    const int n = level7 - white - 1;
    if (n < 6) throw Utilities::SeparationError(0, cell);
    {
        // For W = 10 and X = 24, n is 13: level 6 takes 23 to 21, and levels 5 to 1 take two
        // readings each, down to 11.
        const int q = n / 6;
        int r = n % 6;
        int v = level7 - 1;
        for (int level = 6; level >= 1; --level) {
            const int run = r > 0 ? q + 1 : q;
            if (r > 0) --r;
            for (int k = 0; k < run; ++k) put(v--, level);
        }
        for (; v >= 0; --v) put(v, 0);
    }
    // Levels 7 to 14 share X .. Y - 1, the lower levels taking the extra readings; Y and above
    // read F.
    const int m = levelF - level7;
    if (m < 8) throw Utilities::SeparationError(1, cell);
    {
        // For X = 24 and Y = 34, m is 10: levels 7 and 8 take two readings each, 9 to 14 one each,
        // and F starts at 34.
        const int q = m / 8;
        int r = m % 8;
        int v = level7;
        for (int level = 7; level <= 14; ++level) {
            const int run = r > 0 ? q + 1 : q;
            if (r > 0) --r;
            for (int k = 0; k < run; ++k) put(v++, level);
        }
        for (; v < RawReadings; ++v) put(v, 15);
    }
    return levels;
}

ConversionTable BuildConversionTable(const DeckRows& averaged, Head head) {
    const DeckLayout layout = LayoutFor(head);
    ConversionTable table{};
    for (int c = 0; c < CellCount; ++c) {
        const auto levels =
            CellLevels(averaged[layout.white][c], averaged[layout.level7][c], averaged[layout.levelF][c], c);
        // Odd-numbered cells (even index) in the high nibble, even-numbered ones in the low.
        const int shift = c % 2 == 0 ? 4 : 0;
        for (int v = 0; v < RawReadings; ++v)
            table[static_cast<size_t>(c * RawReadings + v)] = static_cast<uint8_t>(levels[v] << shift);
    }
    return table;
}

int LevelAt(const ConversionTable& table, int cell, int raw) {
    const uint8_t byte = table[static_cast<size_t>(cell * RawReadings + raw)];
    return cell % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

CellReferences ReferencesOf(const ConversionTable& table, int cell) {
    CellReferences r;
    // white is overwritten up to the last level 0, while the other two keep their first hit, 64
    // meaning none yet. A level-F reference above 63 therefore comes back as 64.
    for (int v = 0; v < RawReadings; ++v) {
        const int level = LevelAt(table, cell, v);
        if (level == 0) r.white = v;
        if (level >= 7 && r.level7 == 64) r.level7 = v;
        if (level == 15 && r.levelF == 64) r.levelF = v;
    }
    return r;
}

}  // namespace Calibration
