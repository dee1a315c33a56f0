#include "simulator/decks/CalibrationDeck.h"

#include <algorithm>

#include "simulator/common/DemoDeckBuilder.h"

namespace {

// A small repeatable noise: low .. high from a hash of where the read happens.
int Noisy(uint32_t seed, int sheet, int side, int tm, int cell, PrintedCell p) {
    if (p.high <= p.low) return p.low;
    uint32_t h = seed * 2654435761u ^ static_cast<uint32_t>(sheet * 7919 + side * 104729 + tm * 613 + cell * 31);
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return p.low + static_cast<int>(h % static_cast<uint32_t>(p.high - p.low + 1));
}

constexpr PrintedCell Paper{0, 1};  // bare white paper
constexpr PrintedCell Black{15, 15};

}  // namespace

PrintedCell CalibrationFace(int row, int cell, uint32_t qaNumber) {
    const bool odd = cell % 2 == 1;
    switch (row) {
    case 2: return odd ? Paper : Black;  // a comb of marks on the even cells
    case 3: return odd ? Black : Paper;  // and on the odd cells
    case 5: return {13, 14};             // dark grey band
    case 16: return Black;               // solid black bar
    case 17:
    case 18:
        // The QA number in binary, one digit per cell, repeated across the sheet.
        return (qaNumber >> ((cell - 1) % 16)) & 1u ? Black : Paper;
    // The grey ladder, darkest first.
    case 19: return {14, 15};
    case 20: return {13, 14};
    case 21: return {11, 12};
    case 23: return {9, 10};
    case 24: return {6, 7};
    case 25: return {5, 6};
    case 26: return {1, 3};
    default:
        // Rows 6 to 15: a diagonal of single marks ten cells apart, moving one cell per row.
        if (row >= 6 && row <= 15) return (cell - row - 2) % 10 == 0 ? Black : Paper;
        return Paper;  // rows 1, 4, 22 and 27
    }
}

std::vector<SimulatedSheet> BuildCalibrationDeck(const CalibrationDeckOptions& o) {
    return BuildDemoSheets(o.count, [&](int n) {
        DemoSheetShape shape;
        for (int side = 0; side < 2; ++side) {
            shape.tms[side] = side < std::min(o.sideCount, 2) ? CalibrationTMs : 0;
            shape.cells[side] = o.cells;
        }
        shape.thickness = o.thickness;
        SimulatedSheet sheet = BuildDemoSheet(shape, [&](int side, int t, int c) {
            // Which head sees the printed face: top when face up, bottom when face down.
            const bool face = (side == 1) == o.faceDown;
            const int tm = t + 1, cell = c + 1;
            const int row = o.faceDown ? CalibrationTMs + 1 - tm : tm;
            const PrintedCell p = face ? CalibrationFace(row, cell, o.qaNumber) : Paper;
            return static_cast<uint8_t>(o.noise ? Noisy(o.seed, o.firstSheet + n, side, tm, cell, p) : p.low);
        });
        SheetRecord& r = sheet.record;
        for (const CalibrationCellOverride& v : o.overrides) {
            if (v.sheet >= 0 && v.sheet != n) continue;
            if (v.side < 0 || v.side > 1 || v.tm < 1 || v.tm > SheetSide::MaxTMs || v.cell < 1 ||
                v.cell > SheetSide::RowBytes)
                continue;
            r.Side(v.side).rows[v.tm - 1][v.cell - 1] = v.level;
        }
        return sheet;
    });
}

std::vector<SimulatedSheet> CalibrationDemoDeck(const DeckSetting& setting, bool faceDown, int count) {
    CalibrationDeckOptions o;
    o.faceDown = faceDown;
    o.count = count;
    o.sideCount = setting.sideCount;
    o.cells = setting.cellsOnSide[0];
    o.thickness = setting.thickness;
    return BuildCalibrationDeck(o);
}
