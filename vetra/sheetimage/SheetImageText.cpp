/*
 * Writes the sheet record as a plain text report and supplies the date, level digit and timing
 * mark count that the printed and on-screen versions share. FormatSheetImageText puts out a
 * centred heading, then for each side with cells a ruler, one line per timing mark and the ruler
 * again. The column table and the padding strings together keep the cells in the same place
 * whether or not timing mark values are shown.
 */
#include "vetra/sheetimage/SheetImageText.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

namespace {

// Indexed by side, then by 47, 40 or 24 cells. The back rulers count down, so cell 1 is at the
// right, and their indent is 3 larger than on the front.
const SheetTextLayout kLayouts[2][3] = {
    {
        {8, 47, "         1         2         3         4", "12345678901234567890123456789012345678901234567", false},
        {12, 40, "         1         2         3         4", "1234567890123456789012345678901234567890", false},
        {20, 24, "         1         2    ", "123456789012345678901234", false},
    },
    {
        {11, 47, "       4         3         2         1", "76543210987654321098765432109876543210987654321", true},
        {15, 40, "4         3         2         1", "0987654321098765432109876543210987654321", true},
        {23, 24, "    2         1", "432109876543210987654321", true},
    },
};

const char* const kWeekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};

// printf onto the end of a string.
[[gnu::format(printf, 2, 3)]] void Append(std::string& out, const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so the amount copied is limited
    // to what the buffer holds: 600 characters are cut to 511. A negative result adds nothing.
    if (n > 0) out.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

}  // namespace

const SheetTextLayout& SheetTextLayoutFor(int side, int cells) {
    const int s = side == SheetRecord::Back ? 1 : 0;
    // Any cell count other than 40 or 24 gets the layout for 47.
    return kLayouts[s][cells == 40 ? 1 : cells == 24 ? 2 : 0];
}

int SheetTMCount(const SheetRecord* record, int side) {
    if (!record) return 0;
    // The limit is applied while the count is still unsigned; a huge count cast first could turn
    // negative.
    return static_cast<int>(std::min<uint32_t>(record->Side(side).tmCount, SheetSide::MaxTMs));
}

std::string SheetImageDateText(const std::tm& when) {
    std::string out;
    // The double remainder keeps the index valid for negative fields too: a weekday of -1 becomes
    // 6, Saturday.
    Append(out, "%s %s %u, %u %02u:%02u:%02u", kWeekdays[((when.tm_wday % 7) + 7) % 7],
           kMonths[((when.tm_mon % 12) + 12) % 12], static_cast<unsigned>(when.tm_mday),
           static_cast<unsigned>(when.tm_year + 1900), static_cast<unsigned>(when.tm_hour),
           static_cast<unsigned>(when.tm_min), static_cast<unsigned>(when.tm_sec));
    return out;
}

char SheetLevelDigit(unsigned level) { return level < 16 ? "0123456789ABCDEF"[level] : '?'; }

std::string FormatSheetImageText(const SheetViewState& state, std::string_view title, const std::tm& when) {
    std::string out;
    out.reserve(32768);

    std::string heading(title);
    heading += " Sheet Image";
    const std::string date = SheetImageDateText(when);
    // Right-aligning to half the length plus 40 centres the text on column 40: 20 characters get a
    // width of 50, so 30 spaces come first.
    const int headingWidth = static_cast<int>(heading.size()) / 2 + 40;
    const int dateWidth = static_cast<int>(date.size()) / 2 + 40;
    Append(out, "%*s\r\n%*s\r\n\r\n", headingWidth, heading.c_str(), dateWidth, date.c_str());

    const bool v = state.showTMValue;
    for (int side = SheetRecord::Front; side <= SheetRecord::Back; ++side) {
        const int cells = state.CellsOf(side);
        if (cells == 0) continue;
        const bool back = side == SheetRecord::Back;
        Append(out, "                                   %s Side\r\n\r\n", back ? "Back" : "Front");

        const int tms = SheetTMCount(state.record, side);
        if (tms == 0) {
            out +=
                "                     *************************************\r\n"
                "                    *   No timing marks found this side   *\r\n"
                "                     *************************************\r\n";
        } else {
            const SheetTextLayout& layout = SheetTextLayoutFor(side, cells);
            const int w = layout.indent;
            // Taken from the layout rather than from cells, so the rows are as long as the ruler.
            const int n = layout.cells;
            // Exactly one of a and b is three spaces on the front. With 47 cells they start at
            // column 16 in every case: 8 + 3 + 3 + 2 without values, 8 + 3 + 2 + 3 with them, and
            // 11 + 3 + 2 on the back.
            const char* a = !back && !v ? "   " : "";
            const char* b = !back && v ? "   " : "";
            const char* c = !back && v ? "TMV" : "";
            const char* d = back && v ? "TMV" : "";

            Append(out, "%*s %s   %s %.*s\r\n%*s %sTM %s %.*s %s TM\r\n\r\n", w, "", a, b, n, layout.ruler1, w, "", a,
                   c, n, layout.ruler2, d);
            const SheetSide& data = state.record->Side(side);
            for (int j = 1; j <= tms; ++j) {
                const uint8_t* row = data.Row(j - 1);
                Append(out, "%*s%s%3d  ", w, "", a, j);
                if (!back && v) Append(out, "%c  ", SheetLevelDigit(row[SheetSide::TMTrack]));
                for (int column = 0; column < n; ++column) {
                    const int level = row[layout.CellAt(column)];
                    // A hidden level still takes up a space, which keeps later cells in their
                    // columns. A level above 15 that the range admits appears as a question mark.
                    out += level >= state.rangeLow && level <= state.rangeHigh ? SheetLevelDigit(level) : ' ';
                }
                if (back && v) Append(out, "  %c", SheetLevelDigit(row[SheetSide::TMTrack]));
                Append(out, "  %-3d\r\n", j);
            }
            // The closing ruler mirrors the opening one, with the units line next to the rows.
            Append(out, "\r\n%*s %sTM %s %.*s %s TM\r\n%*s %s   %s %.*s\r\n", w, "", a, c, n, layout.ruler2, d, w, "",
                   a, b, n, layout.ruler1);
        }
        out += back ? "\r\n" : "\r\n\r\n\r\n";
    }
    return out;
}
