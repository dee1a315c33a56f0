/*
 * Turns the averages chosen for each head into sheets whose cells hold whole levels. The demo
 * entry point fills the options from the deck setting and passes them to the builder, which asks
 * for a level per cell: the row kind picks one average, and the sheet index decides whether that
 * sheet reads it rounded down or one higher. A deck therefore shows the chosen averages only over
 * complete groups of eight sheets.
 */
#include "simulator/decks/AlignmentSheets.h"

#include <algorithm>
#include <cmath>

#include "simulator/common/DemoDeckBuilder.h"

namespace {

// The level sheet k (of eight) reads so that eight sheets average to the value: the whole
// eighths of the value spread as one extra level over the first sheets.
uint8_t LevelOnSheet(double average, int k) {
    // Counting in eighths keeps the split in whole numbers: 7.375 gives 59, so whole is 7 and
    // extra is 3; sheets 0 to 2 read 8, the other five read 7, and the sum is 59 again.
    const long eighths = std::lround(std::clamp(average, 0.0, 15.0) * 8.0);
    const long whole = eighths / 8;
    const long extra = eighths % 8;
    return static_cast<uint8_t>(std::min<long>(15, whole + ((k % 8) < extra ? 1 : 0)));
}

}  // namespace

AlignmentRow AlignmentRowKind(int tm) {
    switch (tm) {
    case 3:
    case 8:
    case 13:
    case 18: return AlignmentRow::Distance;
    case 1:
    case 6:
    case 14:
    case 19: return AlignmentRow::SkewTop;
    case 2:
    case 7:
    case 15:
    case 20: return AlignmentRow::SkewBottom;
    case 4:
    case 9:
    case 11:
    case 16: return AlignmentRow::Thick;
    default: return AlignmentRow::Thin;  // 5, 10, 12, 17
    }
}

std::vector<SimulatedSheet> BuildAlignmentSheets(const AlignmentSheetOptions& o) {
    return BuildDemoSheets(o.count, [&](int k) {
        DemoSheetShape shape;
        for (int side = 0; side < 2; ++side) {
            shape.tms[side] = side < std::clamp(o.sideCount, 1, 2) ? AlignmentTMs : 0;
            shape.cells[side] = o.cells[side];
        }
        shape.thickness = o.thickness;
        return BuildDemoSheet(shape, [&](int side, int t, int c) {
            const AlignmentReading& a = o.reading[side];
            const int cells = std::clamp(o.cells[side], 0, SheetSide::CellCount);
            // An odd cell count leaves the middle cell outboard: with 47 cells the inboard half is
            // cells 1 to 23, the outboard half 24 to 47.
            const bool inboard = c + 1 <= cells / 2;  // the half nearer the rail
            double level = 0;
            switch (AlignmentRowKind(t + 1)) {
            case AlignmentRow::Distance: level = (c + 1) % 2 ? a.odd : a.even; break;
            case AlignmentRow::SkewTop: level = inboard ? a.topInboard : a.topOutboard; break;
            case AlignmentRow::SkewBottom: level = inboard ? a.bottomInboard : a.bottomOutboard; break;
            case AlignmentRow::Thick: level = a.thick; break;
            case AlignmentRow::Thin: level = a.thin; break;
            }
            return LevelOnSheet(level, k);
        });
    });
}

std::vector<SimulatedSheet> AlignmentDemoSheets(const DeckSetting& setting, bool aligned) {
    AlignmentSheetOptions o;
    // Five whole scans, 40 sheets, so each scan averages to the same readings.
    o.count = 5 * AlignmentSheetsPerScan;
    o.sideCount = setting.sideCount;
    o.cells = {setting.cellsOnSide[0], setting.cellsOnSide[1]};
    o.thickness = setting.thickness;
    if (!aligned) {
        // Off towards the rail and turned: odd cells darker, outboard end lighter on top rows.
        for (AlignmentReading& a : o.reading) {
            a.odd = 9.5;
            a.even = 5.25;
            a.topInboard = 8.0;
            a.topOutboard = 6.0;
            a.bottomInboard = 6.5;
            a.bottomOutboard = 8.875;
            a.thick = 8.5;
            a.thin = 8.25;
        }
    }
    return BuildAlignmentSheets(o);
}
