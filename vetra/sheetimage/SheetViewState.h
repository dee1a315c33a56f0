// The settings a procedure hands to the sheet image dialog, kept up to date by it.
#pragma once

#include "drivers/interface/SheetRecord.h"

struct SheetViewState {
    SheetRecord* record = nullptr;         // the record shown; scanning fills it
    const SheetRecord* overlay = nullptr;  // per-cell marks under the levels (1, 2), or none
    int side = SheetRecord::Front;         // 0 front, 1 back
    int frontCells = 0;                    // 0: the front is not printed
    int backCells = 0;                     // 0: one-sided
    int rangeLow = 3;                      // lowest level shown, 0..15
    int rangeHigh = 15;                    // highest level shown, 0..15
    bool showTMValue = false;
    bool showGrayscale = false;

    int CellsOf(int s) const { return s == SheetRecord::Back ? backCells : frontCells; }
};
