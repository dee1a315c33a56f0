// The text rendering of a sheet record, in pieces that the print and screen renderings share.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "vetra/sheetimage/SheetViewState.h"

// Columns of one side for one cell count: the rulers are in the order of the cells as seen
// from that side (the back runs from the last cell to the first).
struct SheetTextLayout {
    int indent;          // W: blanks before the line's fixed columns
    int cells;           // N
    const char* ruler1;  // tens
    const char* ruler2;  // units
    bool mirrored;       // back side: cells run from N down to 1

    int CellAt(int column) const { return mirrored ? cells - 1 - column : column; }  // 0-based cell
};

// The layout for a side and cell count; counts other than 24 and 40 use the 47-cell layout.
const SheetTextLayout& SheetTextLayoutFor(int side, int cells);

// TM count of a side as far as the record can hold rows (a damaged file may claim more).
int SheetTMCount(const SheetRecord* record, int side);

// "Monday March 3, 2025 14:05:09"
std::string SheetImageDateText(const std::tm& when);

// One hexadecimal digit for a level; levels above 15 (raw reads) show as '?'.
char SheetLevelDigit(unsigned level);

// The whole text file. title is the program title in the file's 8-bit encoding.
std::string FormatSheetImageText(const SheetViewState& state, std::string_view title, const std::tm& when);
