// The calibration arithmetic against worked rows, and its messages as the operator reads them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "utilities/calibration/Calibration.h"
#include "utilities/calibration/CalibrationMath.h"
#include "utilities/core/UtilityStrings.h"

using namespace Calibration;

namespace {

// ---- Thickness ----

TEST(ThicknessTable, FourCountsPerMilPutTheSheetAtFourMils) {
    // a 8, b 24: 0..9 read 0, then runs of 4 per mil (b = 24 reads 4), 14 at 62, 15 at 63.
    const std::string levels = "0000000000111122223333444455556666777788889999AAAABBBBCCCCDDDDEF";
    const ThicknessTable t = BuildThicknessTable(8, 24);
    for (int v = 0; v < 64; ++v) EXPECT_EQ(t[v], std::stoi(std::string(1, levels[v]), nullptr, 16)) << "entry " << v;
    EXPECT_EQ(t[24], 4);
    EXPECT_EQ(t[64], 4);   // a - c
    EXPECT_EQ(t[65], 12);  // a + c
}

TEST(ThicknessTable, RangeErrors) {
    const struct {
        uint8_t a, b;
        const char* why;
    } cases[] = {
        {20, 40, "c 5: entry 62 is 8, below 10 mils"},
        {8, 11, "b - a = 3: no counts per mil"},
        {24, 8, "b below a"},
        {4, 20, "a - c = 0"},
        {2, 18, "a - c negative"},
    };
    for (const auto& c : cases) EXPECT_THROW(BuildThicknessTable(c.a, c.b), Utilities::RangeError) << c.why;
    EXPECT_NO_THROW(BuildThicknessTable(20, 32));  // c 3: entry 62 is 14, a - c = 17
}

// ---- Average of four ----

SheetSide SideWith(uint8_t value) {
    SheetSide s{};
    s.tmCount = DeckTMs;
    for (auto& row : s.rows)
        for (auto& b : row) b = value;
    return s;
}

TEST(AverageOfFour, MeanOfTheMiddleTwoRoundedDown) {
    const struct {
        uint8_t r[4];
        uint8_t mean;
    } cases[] = {{{10, 40, 20, 30}, 25}, {{10, 11, 12, 250}, 11}, {{255, 255, 0, 0}, 127}, {{7, 7, 7, 7}, 7}};
    for (const auto& c : cases) {
        SheetSide s[4] = {SideWith(1), SideWith(1), SideWith(1), SideWith(1)};
        // One byte in the middle of the deck, the TM column of the last row.
        for (int k = 0; k < 4; ++k) {
            s[k].rows[13][20] = c.r[k];
            s[k].rows[26][47] = c.r[k];
        }
        const DeckRows avg = AverageRecords({&s[0], &s[1], &s[2], &s[3]});
        EXPECT_EQ(avg[13][20], c.mean);
        EXPECT_EQ(avg[26][47], c.mean);
        EXPECT_EQ(avg[13][21], 1);
    }
}

// ---- Conversion walk ----

TEST(ConversionWalk, WhiteTenLevelSevenThirtyLevelFFifty) {
    // Raw reading ranges per level, from the worked example.
    const int firstOf[16] = {0, 11, 14, 17, 20, 23, 26, 30, 33, 36, 39, 42, 44, 46, 48, 50};
    const auto levels = CellLevels(10, 30, 50, 0);
    for (int level = 0; level < 16; ++level) {
        const int last = level == 15 ? 63 : firstOf[level + 1] - 1;
        for (int v = firstOf[level]; v <= last; ++v) EXPECT_EQ(levels[v], level) << "raw " << v;
    }
}

TEST(ConversionWalk, SeparationErrorsNameTheRangeAndCell) {
    const struct {
        int w, x, y;
        int selector;
    } cases[] = {{10, 16, 40, 0}, {10, 17, 24, 1}, {10, 30, 29, 1}, {40, 30, 50, 0}};
    for (const auto& c : cases) {
        try {
            CellLevels(c.w, c.x, c.y, 4);
            ADD_FAILURE() << c.w << "/" << c.x << "/" << c.y;
        } catch (const Utilities::SeparationError& e) {
            EXPECT_EQ(e.selector, c.selector);
            EXPECT_EQ(e.cell, 4);
        }
    }
    EXPECT_NO_THROW(CellLevels(10, 17, 25, 0));  // the narrowest gaps that pass
}

// A table built from averaged rows: odd-numbered cells in the high nibble, even ones in the low;
// a cell whose references lie above 63 keeps to its own block.
TEST(ConversionTable, NibblesByCellParityAndEachCellInItsBlock) {
    for (const Head head : {Head::Top, Head::Bottom}) {
        DeckRows rows{};
        const DeckLayout l = LayoutFor(head);
        for (int c = 0; c < CellCount; ++c) {
            rows[l.white][c] = 10;
            rows[l.level7][c] = 30;
            rows[l.levelF][c] = 50;
        }
        // Cell 3 (index 2): references far above 63; its walk must stop at its block's end.
        rows[l.white][2] = 40;
        rows[l.level7][2] = 200;
        rows[l.levelF][2] = 255;
        const ConversionTable t = BuildConversionTable(rows, head);
        const auto normal = CellLevels(10, 30, 50, 0);
        const auto high = CellLevels(40, 200, 255, 2);
        for (int c = 0; c < CellCount; ++c) {
            for (int v = 0; v < 64; ++v) {
                const uint8_t level = c == 2 ? high[v] : normal[v];
                const uint8_t expected = c % 2 == 0 ? static_cast<uint8_t>(level << 4) : level;
                ASSERT_EQ(t[c * 64 + v], expected) << "cell " << c + 1 << " raw " << v;
            }
        }
        EXPECT_EQ(high[40], 0);   // white
        EXPECT_EQ(high[63], 1);   // levels 1 to 6 share 41..199: raw 63 is still level 1
        EXPECT_EQ(t[3 * 64], 0);  // the next cell starts at level 0
    }
}

TEST(DeckLayout, BottomRowsAreTheTopRowsSeenFromTheOtherEnd) {
    const DeckLayout top = LayoutFor(Head::Top), bottom = LayoutFor(Head::Bottom);
    EXPECT_EQ((std::array{top.black + 1, top.white + 1, top.level7 + 1, top.levelF + 1}), (std::array{16, 22, 24, 19}));
    EXPECT_EQ((std::array{bottom.black + 1, bottom.white + 1, bottom.level7 + 1, bottom.levelF + 1}),
              (std::array{12, 6, 4, 9}));
}

// ---- Format check and the operator's messages ----

std::string MessageOf(const std::function<void()>& fn) {
    RegisterUtilityStrings();
    try {
        fn();
    } catch (...) {
        return MapFailure(CalibrationFailureTable(), std::current_exception(), "t").text;
    }
    return "(nothing thrown)";
}

TEST(SheetFormat, FirstFaultFoundGivesItsOneBasedMessage) {
    const DeckLayout top = LayoutFor(Head::Top), bottom = LayoutFor(Head::Bottom);
    SheetSide good = SideWith(32);  // exactly 32 passes as black and as white
    EXPECT_NO_THROW(CheckSheetFormat(good, Head::Top));
    EXPECT_NO_THROW(CheckSheetFormat(good, Head::Bottom));

    const struct {
        const char* name;
        std::function<void(SheetSide&)> change;
        Head head;
        std::string message;
    } cases[] = {
        {"26 TMs", [](SheetSide& s) { s.tmCount = 26; }, Head::Top,
         "Sheet format error.\nExpected 27 TMs, found 26 TMs."},
        {"top black cell 1", [&](SheetSide& s) { s.rows[top.black][0] = 31; }, Head::Top,
         "Sheet format error.\nExpected black at TM 16 cell 1."},
        {"bottom white cell 10", [&](SheetSide& s) { s.rows[bottom.white][9] = 33; }, Head::Bottom,
         "Sheet format error.\nExpected white at TM 6 cell 10."},
        {"black examined before white",
         [&](SheetSide& s) {
             s.rows[top.white][0] = 60;
             s.rows[top.black][46] = 0;
         },
         Head::Top, "Sheet format error.\nExpected black at TM 16 cell 47."},
        {"TM column not examined", [&](SheetSide& s) { s.rows[top.black][47] = 0; }, Head::Top, "(nothing thrown)"},
    };
    for (const auto& c : cases) {
        SheetSide s = good;
        c.change(s);
        EXPECT_EQ(MessageOf([&] { CheckSheetFormat(s, c.head); }), c.message) << c.name;
    }
    EXPECT_EQ(MessageOf([] { CellLevels(10, 16, 40, 4); }), "Separation error at cell 5 (0 to 6).");
    EXPECT_EQ(MessageOf([] { CellLevels(10, 30, 37, 46); }), "Separation error at cell 47 (7 to F).");
    EXPECT_EQ(MessageOf([] { BuildThicknessTable(20, 40); }), "Range error.");
}

}  // namespace
