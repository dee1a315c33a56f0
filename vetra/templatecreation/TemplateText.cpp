/*
 * Builds the template text in three pieces that the caller writes in order: the opening with its
 * comment box, one block for each sheet, and the closing brace. A sheet block turns each cell's
 * read level into the letter L or H, one line per TM. The functions keep no state, so the caller
 * supplies the sheet number and the planned total.
 */
#include "vetra/templatecreation/TemplateText.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* EndOfLine = "\r\n";
// Width without the line end. The top and bottom lines reach it with 77 stars and two corner
// characters.
constexpr int BoxWidth = 79;
// A level of 8 or more reads dark.
constexpr uint8_t LowestHighLevel = 8;

void Line(std::string& text, const std::string& line) {
    text += line;
    text += EndOfLine;
}

// "*" + text padded with spaces to 78 characters + "*".
std::string BoxLine(const std::string& text) {
    std::string line = text;
    // resize also cuts, so text longer than 78 characters would lose its end and the right edge
    // would still line up.
    line.resize(BoxWidth - 1, ' ');
    line += '*';
    return line;
}

// Both rulers have 12 characters before their first digit, matching the 12 spaces before the
// levels, so each digit stands above its cell.
void SideBlock(std::string& text, const SheetSide& side, bool back) {
    Line(text, back ? "        Back" : "        Front");
    Line(text, "        {");
    if (back) {
        Line(text, "//                 4         3         2         1");
        Line(text, "//          76543210987654321098765432109876543210987654321");
    } else {
        Line(text, "//                   1         2         3         4");
        Line(text, "//          12345678901234567890123456789012345678901234567");
    }
    Line(text, "");
    // The count comes from the record and may exceed the rows it has, so it is limited before it
    // is used as an index.
    const uint32_t tms = std::min<uint32_t>(side.tmCount, SheetSide::MaxTMs);
    for (uint32_t tm = 0; tm < tms; ++tm) {
        std::string line(12, ' ');
        for (int i = 0; i < SheetSide::CellCount; ++i) {
            // A back line lists its cells from 47 down to 1, as the template numbers them.
            const int cell = back ? SheetSide::CellCount - 1 - i : i;
            // On the back, i = 0 reads index 46, which is cell 47. Level 7 gives L, level 8 gives
            // H.
            line += side.Cell(static_cast<int>(tm), cell) < LowestHighLevel ? 'L' : 'H';
        }
        char number[24];
        // TMs are numbered from 1, and the padding to three digits keeps the numbers aligned up to
        // 999.
        std::snprintf(number, sizeof number, "     // %3u", tm + 1);
        line += number;
        Line(text, line);
    }
    Line(text, "        }");
}

}  // namespace

std::string TemplateOpeningText() {
    std::string text;
    const std::string stars(BoxWidth - 2, '*');
    const std::string blank = BoxLine("*");
    Line(text, "/" + stars + "\\");
    Line(text, blank);
    Line(text, BoxLine("*   This is a Vetra Read Verification template.  Do not modify."));
    Line(text, blank);
    Line(text, BoxLine("*   Form: Place Form Name Here (P/N 000-000-000)"));
    Line(text, blank);
    Line(text, BoxLine("*   Cell Operators:"));
    Line(text, blank);
    Line(text, BoxLine("*       B              = Black Form ID (skunk) expected"));
    Line(text, BoxLine("*       W              = White Form ID (paper) expected"));
    Line(text, blank);
    Line(text, BoxLine("*       H or D         = High (dark) read level expected"));
    Line(text, BoxLine("*       L              = Low (light) read level expected"));
    Line(text, BoxLine("*       X or . or ?    = Any read level expected"));
    Line(text, blank);
    Line(text, "\\" + stars + "/");
    Line(text, "");
    Line(text, "Template");
    Line(text, "{");
    return text;
}

std::string TemplateSheetText(const SheetRecord& record, uint32_t index, uint32_t planned, bool twoSided) {
    std::string text;
    char name[80];
    std::snprintf(name, sizeof name, "    Sheet \"Place Sheet %u Name Here\"", index);
    Line(text, name);
    Line(text, "    {");
    SideBlock(text, record.Side(SheetRecord::Front), false);
    if (twoSided) {
        Line(text, "");
        SideBlock(text, record.Side(SheetRecord::Back), true);
    }
    Line(text, "    }");
    if (index != planned) Line(text, "");
    return text;
}

// One operand has to be a std::string, since two character pointers cannot be added.
std::string TemplateClosingText() { return std::string("}") + EndOfLine; }
