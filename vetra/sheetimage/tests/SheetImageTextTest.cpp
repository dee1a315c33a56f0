/*
 * Checks the text form of a sheet image against stored files and literal strings. The
 * parameterised cases fill a cleared record, wrap it in a view state with cell counts and a level
 * range, format it with a fixed title and time, and compare the result byte for byte. Separate
 * tests cover the date text, the centring of the title and records whose counts or levels are out
 * of range. The fixed time matters, because the date is part of the compared text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "vetra/sheetimage/SheetImageText.h"

namespace {

// Three TMs on each side: a rising digit row, a row of zeros with four marker cells
// (1 = F, 24 = 7, 40 = 8, 47 = 9) and a row of fives; TM values 3, C and 0.
void FillSide(SheetSide& side, uint32_t tms) {
    // The count is set apart from the rows, which are filled even for tms 0, so the no-TM cases
    // prove that tmCount and not the data decides what is printed. Row 1 relies on the caller's
    // Clear for its zeros.
    side.tmCount = tms;
    for (int c = 0; c < SheetSide::CellCount; ++c) {
        // Index 0 gives 1, index 15 wraps to 0 and index 46 gives 47 % 16 = 15.
        side.rows[0][c] = static_cast<uint8_t>((c + 1) % 16);
        side.rows[2][c] = 5;
    }
    side.rows[1][0] = 0xF;
    // Indexes 23, 39 and 46 are the last cells of the 24, 40 and 47 cell layouts, so a line cut
    // one cell short or long differs from the expected file.
    side.rows[1][23] = 7;
    side.rows[1][39] = 8;
    side.rows[1][46] = 9;
    side.rows[0][SheetSide::TMTrack] = 3;
    side.rows[1][SheetSide::TMTrack] = 0xC;
    side.rows[2][SheetSide::TMTrack] = 0;
}

// Binary mode keeps the CR LF line ends as they are. A file that cannot be opened is reported by
// path and reads as empty, which then fails the comparison too.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::tm TestTime() {
    std::tm t{};
    // std::tm counts months from 0 and years from 1900, so 2 is March and 125 is 2025.
    t.tm_wday = 1;
    t.tm_mon = 2;
    t.tm_mday = 3;
    t.tm_year = 125;
    t.tm_hour = 14;
    t.tm_min = 5;
    t.tm_sec = 9;
    return t;
}

struct TextCase {
    const char* file;
    int frontCells, backCells;
    uint32_t frontTMs, backTMs;
    int low, high;
    bool tmValue;
};

// GoogleTest finds this by argument-dependent lookup and prints the file name for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.file; }

class SheetImageTextFiles : public ::testing::TestWithParam<TextCase> {};

TEST_P(SheetImageTextFiles, MatchesHandWrittenFile) {
    const TextCase& c = GetParam();
    auto record = std::make_unique<SheetRecord>();
    record->Clear();
    FillSide(record->Side(SheetRecord::Front), c.frontTMs);
    FillSide(record->Side(SheetRecord::Back), c.backTMs);
    SheetViewState state;
    state.record = record.get();
    state.frontCells = c.frontCells;
    state.backCells = c.backCells;
    state.rangeLow = c.low;
    state.rangeHigh = c.high;
    state.showTMValue = c.tmValue;

    const std::string expected = ReadFile(std::string(SHEETIMAGE_TEST_DATA) + "/" + c.file);
    const std::string actual = FormatSheetImageText(state, "Vetra\xAE II", TestTime());
    // Compare line by line first so a failure names the line.
    std::istringstream e(expected), a(actual);
    std::string el, al;
    // The loop runs over the expected lines, so surplus output passes it. The whole-string
    // comparison below catches that, as well as a difference in the final line end.
    for (int line = 1; std::getline(e, el); ++line) {
        ASSERT_TRUE(std::getline(a, al)) << "output ends before line " << line;
        ASSERT_EQ(el, al) << "line " << line;
    }
    EXPECT_EQ(expected, actual);
}

// Where one side has 0 cells, its record still holds three TMs, so the side is left out for its
// cell count and not for lack of data.
INSTANTIATE_TEST_SUITE_P(Layouts, SheetImageTextFiles,
                         ::testing::Values(TextCase{"front47.txt", 47, 0, 3, 3, 0, 15, false},
                                           TextCase{"front47_tmv.txt", 47, 0, 3, 3, 0, 15, true},
                                           TextCase{"front40_range5.txt", 40, 0, 3, 3, 5, 5, false},
                                           TextCase{"front24_tmv.txt", 24, 0, 3, 3, 0, 15, true},
                                           TextCase{"back47_tmv.txt", 0, 47, 3, 3, 0, 15, true},
                                           TextCase{"back40.txt", 0, 40, 3, 3, 0, 15, false},
                                           TextCase{"back24_range7_tmv.txt", 0, 24, 3, 3, 7, 15, true},
                                           TextCase{"both24_back_no_tms.txt", 24, 24, 3, 0, 0, 15, false},
                                           TextCase{"front47_no_tms.txt", 47, 0, 0, 3, 0, 15, false}),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                             std::string name = info.param.file;
                             // A dot is not allowed in a test name, so "front47.txt" becomes
                             // "front47".
                             return name.substr(0, name.find('.'));
                         });

// The first two cases take both ends of the weekday and month ranges. The weekday follows tm_wday
// and is not worked out from the date: January 1, 2000 was a Saturday, yet tm_wday 0 gives Sunday.
TEST(SheetImageText, DateTextNamesDayAndMonthAndPadsTheClock) {
    struct Case {
        int wday, mon, mday, year, hour, min, sec;
        const char* text;
    } cases[] = {
        {0, 0, 1, 100, 0, 0, 0, "Sunday January 1, 2000 00:00:00"},
        {6, 11, 31, 124, 23, 59, 59, "Saturday December 31, 2024 23:59:59"},
        {3, 8, 17, 99, 7, 4, 2, "Wednesday September 17, 1999 07:04:02"},
    };
    for (const Case& c : cases) {
        std::tm t{};
        t.tm_wday = c.wday;
        t.tm_mon = c.mon;
        t.tm_mday = c.mday;
        t.tm_year = c.year;
        t.tm_hour = c.hour;
        t.tm_min = c.min;
        t.tm_sec = c.sec;
        EXPECT_EQ(c.text, SheetImageDateText(t));
    }
}

TEST(SheetImageText, TitleLinesAreCentredOnColumnForty) {
    // The width is 40 plus half the length, rounded down: 29 / 2 = 14 gives 54, less the 29
    // characters leaves 25 spaces.
    SheetViewState state;  // no sides: only the title
    const std::string text = FormatSheetImageText(state, "Abcd", TestTime());
    // "Abcd Sheet Image" is 16 long: width 48; the date is 29 long: width 54.
    EXPECT_EQ(
        std::string(32, ' ') + "Abcd Sheet Image\r\n" + std::string(25, ' ') + "Monday March 3, 2025 14:05:09\r\n\r\n",
        text);
}

TEST(SheetImageText, DamagedCountsAndRawLevelsStayInsideTheRecord) {
    auto record = std::make_unique<SheetRecord>();
    record->Clear();
    // Row index 255 is printed as TM 256. Finding that line but no 257 shows that the count is
    // limited to the rows that exist.
    record->Side(0).tmCount = 100000;                    // a damaged sheet file
    record->Side(0).rows[255][SheetSide::TMTrack] = 63;  // a raw read level
    record->Side(0).rows[255][0] = 200;
    SheetViewState state;
    state.record = record.get();
    state.frontCells = 47;
    state.rangeLow = 0;
    state.rangeHigh = 15;
    state.showTMValue = true;
    const std::string text = FormatSheetImageText(state, "T", TestTime());
    EXPECT_NE(std::string::npos, text.find("256  ?   0000")) << "last row: TM value shown as ?, level 200 blank";
    EXPECT_EQ(std::string::npos, text.find("257"));
}

}  // namespace
