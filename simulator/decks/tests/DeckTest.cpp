/*
 * Checks the calibration and alignment decks and the shared sheet builder by building sheets in
 * memory and reading levels back out of their records; no scanner takes part. Tables of cases
 * carry the expected values. Timing marks and cells count from 1 in the deck options and the deck
 * tables but from 0 in the record's rows, hence the minus ones in the lookups.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "simulator/decks/AlignmentSheets.h"
#include "simulator/decks/CalibrationDeck.h"
#include "simulator/common/DemoDeckBuilder.h"

namespace {

// Every read of a printed row stays inside what the paper promises.
TEST(CalibrationDeck, FaceUpAndFaceDownPutThePrintedFaceUnderTheRightHead) {
    // Face up, the printing lies under head 0; face down, under head 1. With one side and the
    // sheet face down no head sees it, so faceSide is -1 and the top head must read blank paper.
    const struct {
        bool faceDown;
        int sideCount;
        int faceSide;      // the head that sees the printing, -1 none
        uint32_t backTMs;  // TM count of the bottom head
    } cases[] = {{false, 2, 0, 27}, {true, 2, 1, 27}, {false, 1, 0, 0}, {true, 1, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "face down " << c.faceDown << ", sides " << c.sideCount);
        CalibrationDeckOptions o;
        o.faceDown = c.faceDown;
        o.sideCount = c.sideCount;
        const auto deck = BuildCalibrationDeck(o);
        ASSERT_EQ(4u, deck.size());
        for (const SimulatedSheet& sheet : deck) {
            EXPECT_EQ(27u, sheet.record.Side(0).tmCount);
            EXPECT_EQ(c.backTMs, sheet.record.Side(1).tmCount);
            for (int side = 0; side < c.sideCount; ++side) {
                const SheetSide& s = sheet.record.Side(side);
                // The solid black bar of printed row 16: TM 16 face up, TM 12 face down.
                const int barTM = c.faceDown ? 12 : 16;
                for (int cell = 0; cell < 47; ++cell) {
                    if (side == c.faceSide) {
                        EXPECT_EQ(15, s.rows[barTM - 1][cell]);
                        // Face down, printed row r arrives at TM 28 - r, so ladder row 19 is read
                        // at TM 9. Its level may be 14 or 15 because the deck's noise is on by
                        // default.
                        const uint8_t ladder = s.rows[(c.faceDown ? 28 - 19 : 19) - 1][cell];
                        EXPECT_TRUE(ladder == 14 || ladder == 15) << int(ladder);
                    } else {
                        // Bare paper reads 0 or 1 with the noise, so the check is an upper limit
                        // rather than an exact 0.
                        EXPECT_LE(s.rows[barTM - 1][cell], 1);  // blank back
                    }
                }
            }
        }
    }
}

TEST(CalibrationDeck, ThePrintedPatterns) {
    // The diagonal in rows 6 to 15 marks cells where cell - row - 2 is a multiple of ten: row 6
    // marks cells 8 and 18, and row 9 marks cell 1 because -10 % 10 is also 0. Rows 17 and 18,
    // which depend on the QA number, have no entry.
    const struct {
        int row, cell;
        int low, high;
    } cases[] = {
        {2, 1, 0, 1},    {2, 2, 15, 15},  {3, 1, 15, 15},  {3, 2, 0, 1},   {6, 8, 15, 15},  {6, 18, 15, 15},
        {6, 9, 0, 1},    {9, 1, 15, 15},  {9, 41, 15, 15}, {9, 2, 0, 1},   {15, 7, 15, 15}, {16, 30, 15, 15},
        {20, 5, 13, 14}, {21, 5, 11, 12}, {22, 5, 0, 1},   {23, 5, 9, 10}, {24, 5, 6, 7},   {25, 5, 5, 6},
        {26, 5, 1, 3},   {27, 5, 0, 1},   {1, 5, 0, 1},    {4, 5, 0, 1},   {5, 5, 13, 14},
    };
    for (const auto& c : cases) {
        const PrintedCell p = CalibrationFace(c.row, c.cell, 0);
        EXPECT_EQ(c.low, p.low) << "row " << c.row << " cell " << c.cell;
        EXPECT_EQ(c.high, p.high) << "row " << c.row << " cell " << c.cell;
    }
}

TEST(CalibrationDeck, CellCountsAndOverrides) {
    CalibrationDeckOptions o;
    o.cells = 24;
    // The fields are sheet, side, TM, cell and level. The first override sets one cell on sheet
    // index 2 only; the second, with sheet -1, sets cell 24 of TM 9 under the bottom head on every
    // sheet.
    o.overrides = {{2, 0, 19, 3, 4}, {-1, 1, 9, 24, 0}};
    const auto deck = BuildCalibrationDeck(o);
    for (size_t n = 0; n < deck.size(); ++n) {
        const SheetSide& front = deck[n].record.Side(0);
        EXPECT_EQ(0, front.rows[15][24]);  // nothing beyond the 24 printed cells
        EXPECT_EQ(15, front.rows[15][23]);
        if (n == 2)
            EXPECT_EQ(4, front.rows[18][2]);  // the planted fault on the third sheet only
        else
            EXPECT_GE(front.rows[18][2], 14);
        // Plain paper could read 1 here from the noise, so an exact 0 depends on the override.
        EXPECT_EQ(0, deck[n].record.Side(1).rows[8][23]);
        EXPECT_EQ(15, front.rows[0][SheetSide::TMTrack]);
    }
}

TEST(AlignmentSheets, EightSheetsAverageToTheChosenEighths) {
    AlignmentSheetOptions o;
    o.sideCount = 2;
    o.cells = {24, 40};
    // The chosen values are multiples of 1/8, which a double holds exactly, so the averages below
    // carry no rounding error.
    o.reading[0].odd = 7.375;
    o.reading[0].even = 7.5;
    o.reading[0].topOutboard = 3.125;
    o.reading[1].thin = 12.875;
    o.reading[1].bottomInboard = 15.0;
    const auto sheets = BuildAlignmentSheets(o);
    ASSERT_EQ(8u, sheets.size());
    const auto average = [&](int side, int tm, int cell) {
        int sum = 0;
        for (const SimulatedSheet& s : sheets) sum += s.record.Side(side).rows[tm - 1][cell - 1];
        return sum / 8.0;
    };
    // Head 0 has 24 cells, so its halves meet between cells 12 and 13; head 1 has 40, split
    // between 20 and 21. The last case reads cell 25 of head 0, past its printed cells, where the
    // record stays 0.
    const struct {
        int side, tm, cell;
        double expected;
    } cases[] = {
        {0, 3, 1, 7.375}, {0, 3, 2, 7.5}, {0, 18, 23, 7.375},  {0, 1, 1, 7.0},    {0, 6, 24, 3.125}, {0, 14, 12, 7.0},
        {0, 4, 5, 10.5},  {0, 5, 5, 6.5}, {1, 17, 40, 12.875}, {1, 20, 20, 15.0}, {1, 20, 21, 7.0},  {0, 3, 25, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.expected, average(c.side, c.tm, c.cell)) << c.side << " " << c.tm << " " << c.cell;
    EXPECT_EQ(20u, sheets[0].record.Side(1).tmCount);
}

TEST(AlignmentSheets, RowKinds) {
    const AlignmentRow kinds[20] = {
        AlignmentRow::SkewTop,  AlignmentRow::SkewBottom, AlignmentRow::Distance,   AlignmentRow::Thick,
        AlignmentRow::Thin,     AlignmentRow::SkewTop,    AlignmentRow::SkewBottom, AlignmentRow::Distance,
        AlignmentRow::Thick,    AlignmentRow::Thin,       AlignmentRow::Thick,      AlignmentRow::Thin,
        AlignmentRow::Distance, AlignmentRow::SkewTop,    AlignmentRow::SkewBottom, AlignmentRow::Thick,
        AlignmentRow::Thin,     AlignmentRow::Distance,   AlignmentRow::SkewTop,    AlignmentRow::SkewBottom};
    for (int tm = 1; tm <= 20; ++tm) EXPECT_EQ(kinds[tm - 1], AlignmentRowKind(tm)) << tm;
}

// Every deck is made through this builder: rows and cells stay inside the record, the levels are
// asked in one fixed order (decks drawn from a random source depend on it), the option area holds
// exactly the bytes given.
TEST(DemoDeckBuilder, RowsCellsLevelOrderAndTheOptionArea) {
    using Call = std::tuple<int, int, int>;
    // The first case asks for -1 rows on the back and gets none, leaving 2 rows of 2 cells, 4
    // calls. The second asks for 300 rows and 60 cells and is cut to MaxTMs and CellCount.
    const struct {
        const char* what;
        DemoSheetShape shape;
        uint32_t tmCounts[2];
        size_t calls;
        Call first, last;
    } cases[] = {
        {"front only, two cells", {{2, -1}, {2, 60}, 9, "", 4}, {2, 0}, 4, {0, 0, 0}, {0, 1, 1}},
        {"rows and cells clamped",
         {{0, 300}, {5, 60}, 15, "", 4},
         {0, SheetSide::MaxTMs},
         size_t{SheetSide::MaxTMs} * SheetSide::CellCount,
         {1, 0, 0},
         {1, SheetSide::MaxTMs - 1, SheetSide::CellCount - 1}},
        {"both sides", {{1, 1}, {1, 1}, 55, "", 4}, {1, 1}, 2, {0, 0, 0}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Call> calls;
        const SimulatedSheet sheet = BuildDemoSheet(c.shape, [&](int s, int t, int cell) {
            calls.emplace_back(s, t, cell);
            return static_cast<uint8_t>(1 + calls.size() % 14);
        });
        ASSERT_EQ(calls.size(), c.calls);
        EXPECT_EQ(calls.front(), c.first);
        EXPECT_EQ(calls.back(), c.last);
        // Tuples compare side first, then row, then cell, so a sorted list means the levels were
        // asked in that order.
        EXPECT_TRUE(std::is_sorted(calls.begin(), calls.end())) << "levels asked out of side, row, cell order";
        for (int s = 0; s < 2; ++s) {
            const SheetSide& side = sheet.record.Side(s);
            EXPECT_EQ(side.tmCount, c.tmCounts[s]);
            if (side.tmCount > 0) {
                EXPECT_EQ(side.rows[side.tmCount - 1][SheetSide::TMTrack], c.shape.tmTrack);
            }
            if (side.tmCount < SheetSide::MaxTMs) {
                EXPECT_EQ(side.rows[side.tmCount][SheetSide::TMTrack], 0);
            }
        }
        EXPECT_EQ(sheet.record.optionTextLength, 0u);
    }

    DemoSheetShape shape;
    shape.optionText = DemoOptionText({"1 00010007", "DEMO"});
    shape.thickness = 47;
    const SimulatedSheet sheet = BuildDemoSheet(shape, [](int, int, int) { return uint8_t{0}; });
    // The text is 10 + 1 + 4 + 1 + 1 = 17 bytes: a NUL after each field and one more at the end.
    // The explicit length is needed because the first NUL would otherwise end the expected string
    // early.
    EXPECT_EQ(std::string(sheet.record.optionText, sheet.record.optionTextLength),
              std::string("1 00010007\0DEMO\0\0", 17));
    EXPECT_EQ(sheet.record.OptionFields(), (std::vector<std::string>{"1 00010007", "DEMO"}));
    EXPECT_EQ(sheet.record.thickness, 47u);
    shape.optionText.assign(sizeof sheet.record.optionText + 1, 'X');
    EXPECT_THROW(BuildDemoSheet(shape, [](int, int, int) { return uint8_t{0}; }), std::length_error);

    std::vector<int> made;
    const auto deck = BuildDemoSheets(3, [&](int n) {
        made.push_back(n);
        DemoSheetShape one;
        // The thickness carries the sheet index, so the check on deck[2] shows that sheets keep
        // the order they were made in.
        one.thickness = static_cast<uint32_t>(n);
        return BuildDemoSheet(one, [](int, int, int) { return uint8_t{0}; });
    });
    EXPECT_EQ(made, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(deck.size(), 3u);
    EXPECT_EQ(deck[2].record.thickness, 2u);
    EXPECT_TRUE(BuildDemoSheets(-2, [&](int) { return SimulatedSheet{}; }).empty());
}

}  // namespace
