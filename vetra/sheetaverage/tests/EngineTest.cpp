/*
 * Checks the averaging, validation and comparison arithmetic on records built in memory, with no
 * scanner or window. The averaging tests add a deck to an accumulator and divide by the deck size,
 * the same sequence a pass uses. The validation tests check such averages against the allowed
 * ranges, and a separate table pins the ranges themselves. The comparison tests plant levels in
 * two blank records and read back the error lines, the difference and the overlay. The test tables
 * count TMs and cells from 1, while the record arrays are indexed from 0.
 */
#include <gtest/gtest.h>

#include <memory>

#include "simulator/decks/CalibrationDeck.h"
#include "vetra/sheetaverage/SheetAverageEngine.h"

namespace {

std::unique_ptr<SheetRecord> Blank() {
    auto r = std::make_unique<SheetRecord>();
    r->Clear();
    return r;
}

// The average of a deck's sheets for one side, as a pass computes it.
std::unique_ptr<SheetRecord> AverageOf(const std::vector<SimulatedSheet>& deck, const HeadLayout& layout, int side,
                                       uint32_t tms = 27) {
    // Reset must come before the first Add, since it sets the sides, cells and TMs that the sums
    // cover. The divisor passed to Average must equal the number of sheets added.
    SampleAccumulator sums;
    sums.Reset(layout, tms);
    for (const SimulatedSheet& s : deck) sums.Add(s.record);
    auto average = Blank();
    sums.Average(static_cast<uint32_t>(deck.size()), side, *average);
    return average;
}

TEST(SheetAverageEngine, AveragesRoundDownAndFillOnlyTheCountedSidesCount) {
    std::vector<SimulatedSheet> deck(8);
    // These add up to 60 over 8 sheets, an exact average of 7.5, so the expected 7 proves that the
    // fraction is dropped and not rounded.
    const uint8_t levels[8] = {7, 7, 7, 7, 8, 8, 8, 8};
    for (int i = 0; i < 8; ++i) {
        deck[i].record.Clear();
        deck[i].record.Side(0).rows[3][5] = levels[i];
        deck[i].record.Side(1).rows[26][46] = 15;
        deck[i].record.Side(0).rows[27][0] = 9;  // TM 28: beyond N
        deck[i].record.Side(0).rows[3][SheetSide::TMTrack] = 15;
        deck[i].record.thickness = 5;
        deck[i].record.optionTextLength = 3;
    }
    const HeadLayout two{2, {47, 47}};
    // The back is the counted side here, so the front still gets its averaged levels but keeps a
    // TM count of 0.
    const auto average = AverageOf(deck, two, 1);
    EXPECT_EQ(7, average->Side(0).rows[3][5]);
    EXPECT_EQ(15, average->Side(1).rows[26][46]);
    EXPECT_EQ(0, average->Side(0).rows[27][0]);
    EXPECT_EQ(0, average->Side(0).rows[3][SheetSide::TMTrack]);  // TM values stay zero
    EXPECT_EQ(0u, average->Side(0).tmCount);
    EXPECT_EQ(27u, average->Side(1).tmCount);
    EXPECT_EQ(0u, average->thickness);
    EXPECT_EQ(0u, average->optionTextLength);
    // One head: the back is neither summed nor averaged.
    const auto front = AverageOf(deck, HeadLayout{1, {47, 0}}, 0);
    EXPECT_EQ(0, front->Side(1).rows[26][46]);
    EXPECT_EQ(27u, front->Side(0).tmCount);
}

TEST(SheetAverageEngine, ValidationOfCalibrationDeckAverages) {
    const struct {
        const char* name;
        int cells;
        bool faceDown;
        // Each override gives sheet, side, TM, cell and level, where sheet -1 changes the whole
        // deck. {-1, 0, 24, 3, 5} puts level 5 at front TM 24, cell 3, and fails because that row
        // allows only 6..7.
        std::vector<CalibrationCellOverride> overrides;
        bool valid;
    } cases[] = {
        {"47 cells face up", 47, false, {}, true},
        {"47 cells face down", 47, true, {}, true},
        {"40 cells face up", 40, false, {}, true},
        {"24 cells face down", 24, true, {}, true},
        {"a diagonal mark missing", 47, false, {{-1, 0, 6, 8, 0}}, false},
        {"a mark out of place", 47, false, {{-1, 0, 6, 9, 15}}, false},
        {"the diagonal is not checked on 40 cells", 40, false, {{-1, 0, 6, 8, 0}}, true},
        {"the grey ladder too light", 24, false, {{-1, 0, 24, 3, 5}}, false},
        {"the ladder seen from the back", 47, true, {{-1, 1, 28 - 20, 30, 15}}, false},
        {"the QA number rows accept anything", 47, false, {{-1, 0, 17, 1, 7}, {-1, 0, 18, 2, 9}}, true},
        {"beyond the head's cells anything", 24, false, {{-1, 0, 16, 30, 0}}, true},
        {"a level past the scale", 47, false, {{-1, 0, 16, 1, 200}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CalibrationDeckOptions o;
        o.cells = c.cells;
        o.faceDown = c.faceDown;
        o.count = 8;
        o.overrides = c.overrides;
        const int side = c.faceDown ? 1 : 0;
        const auto average = AverageOf(BuildCalibrationDeck(o), HeadLayout{2, {c.cells, c.cells}}, side);
        EXPECT_EQ(c.valid, ValidateSide(*average, side, c.cells));
    }
}

// A range of 0..255 means that the cell is not checked. It appears for rows 17 and 18, for cells
// past the head's count, and for the marks that only the 47-cell set checks, such as row 2, cell
// 2.
TEST(SheetAverageEngine, ValidationRanges) {
    const struct {
        int cells, row, cell, low, high;
    } cases[] = {
        {47, 1, 1, 0, 1},    {47, 2, 1, 0, 2},     {47, 2, 2, 15, 15},   {47, 3, 1, 15, 15},  {47, 3, 2, 0, 2},
        {40, 2, 2, 0, 255},  {24, 3, 1, 0, 255},   {47, 5, 9, 12, 15},   {47, 6, 8, 15, 15},  {47, 6, 38, 15, 15},
        {47, 6, 7, 0, 2},    {47, 9, 1, 15, 15},   {47, 9, 41, 15, 15},  {47, 15, 7, 15, 15}, {40, 9, 1, 0, 255},
        {47, 16, 3, 15, 15}, {47, 17, 3, 0, 255},  {47, 19, 3, 14, 15},  {24, 20, 3, 12, 14}, {40, 21, 3, 10, 12},
        {47, 22, 3, 0, 1},   {47, 23, 3, 8, 10},   {47, 24, 3, 6, 7},    {47, 25, 3, 4, 6},   {47, 26, 3, 0, 4},
        {47, 27, 3, 0, 1},   {40, 19, 41, 0, 255}, {24, 26, 25, 0, 255},
    };
    for (const auto& c : cases) {
        const LevelRange r = ValidationRange(c.cells, c.row, c.cell);
        EXPECT_EQ(c.low, r.low) << c.cells << " " << c.row << " " << c.cell;
        EXPECT_EQ(c.high, r.high) << c.cells << " " << c.row << " " << c.cell;
    }
}

// The side is used directly as an index, 0 for the front and 1 for the back. TM and cell are the
// values that count from 1 and lose 1 when planted.
struct Planted {
    int side, tm, cell;  // from 1
    uint8_t reference, sample;
};

// Cells that are not planted are 0 in both records and so never differ. The caller passes in the
// comparison, so it can look at the difference and overlay afterwards or compare again with the
// same object.
std::vector<std::string> Compared(const HeadLayout& layout, uint32_t tms, uint32_t delta,
                                  const std::vector<Planted>& cells, SheetComparison& comparison) {
    auto reference = Blank(), sample = Blank();
    for (const Planted& p : cells) {
        reference->Side(p.side).rows[p.tm - 1][p.cell - 1] = p.reference;
        sample->Side(p.side).rows[p.tm - 1][p.cell - 1] = p.sample;
    }
    comparison.Compare(*reference, *sample, layout, tms, delta);
    return comparison.ErrorLines();
}

TEST(SheetAverageEngine, CompareListsCellsBeyondTheDelta) {
    using Lines = std::vector<std::string>;
    const HeadLayout two47{2, {47, 47}};
    // With 27 TMs the number rows are left out: TMs 17 and 18 on the front, which are TMs 11 and
    // 10 on the back. Front TM 10 is an ordinary row and is still listed. The lines print levels
    // in hexadecimal but the signed difference in decimal, so 200 against 0 gives C8 and -200.
    const struct {
        const char* name;
        HeadLayout layout;
        uint32_t tms, delta;
        std::vector<Planted> cells;
        Lines lines;
    } cases[] = {
        {"5 against 7 is beyond 1", two47, 27, 1, {{0, 1, 1, 5, 7}}, {"Front\t  1\t 1\t5\t7\t+2"}},
        {"5 against 6 is not", two47, 27, 1, {{0, 1, 1, 5, 6}}, {}},
        {"lighter sample", two47, 27, 0, {{1, 3, 12, 9, 8}}, {"Back\t  3\t12\t9\t8\t-1"}},
        {"number rows skipped with 27 TMs",
         two47,
         27,
         0,
         {{0, 17, 1, 0, 9}, {0, 18, 5, 0, 9}, {1, 10, 1, 0, 9}, {1, 11, 5, 0, 9}, {0, 10, 1, 0, 9}},
         {"Front\t 10\t 1\t0\t9\t+9"}},
        {"number rows compared with 26 TMs",
         two47,
         26,
         0,
         {{0, 17, 1, 0, 9}, {1, 11, 5, 0, 9}},
         {"Front\t 17\t 1\t0\t9\t+9", "Back\t 11\t 5\t0\t9\t+9"}},
        {"the last cell of 47 is not compared",
         two47,
         27,
         0,
         {{0, 2, 46, 0, 3}, {0, 2, 47, 0, 3}},
         {"Front\t  2\t46\t0\t3\t+3"}},
        {"the last cell of 40 is not compared",
         HeadLayout{1, {40, 0}},
         27,
         0,
         {{0, 2, 39, 0, 3}, {0, 2, 40, 0, 3}, {1, 2, 1, 0, 3}},
         {"Front\t  2\t39\t0\t3\t+3"}},
        {"TMs beyond N are not compared", two47, 5, 0, {{0, 6, 1, 0, 3}}, {}},
        {"levels past the scale", two47, 27, 1, {{0, 1, 1, 200, 0}}, {"Front\t  1\t 1\tC8\t0\t-200"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SheetComparison comparison;
        EXPECT_EQ(c.lines, Compared(c.layout, c.tms, c.delta, c.cells, comparison));
    }
}

TEST(SheetAverageEngine, DifferenceAndOverlay) {
    SheetComparison comparison;
    Compared(HeadLayout{2, {47, 47}}, 27, 1,
             {{0, 1, 1, 5, 7}, {0, 1, 2, 5, 6}, {1, 4, 3, 9, 2}, {0, 17, 4, 0, 9}, {0, 1, 47, 0, 9}}, comparison);
    const SheetRecord& d = comparison.Difference();
    const SheetRecord& o = comparison.Overlay();
    EXPECT_EQ(27u, d.Side(0).tmCount);
    EXPECT_EQ(27u, d.Side(1).tmCount);
    const struct {
        int side, tm, cell, difference, overlay;
    } cells[] = {{0, 1, 1, 2, 2}, {0, 1, 2, 1, 0}, {1, 4, 3, 7, 1}, {0, 17, 4, 0, 0}, {0, 1, 47, 0, 0}};
    for (const auto& c : cells) {
        EXPECT_EQ(c.difference, d.Side(c.side).rows[c.tm - 1][c.cell - 1]) << c.tm << " " << c.cell;
        EXPECT_EQ(c.overlay, o.Side(c.side).rows[c.tm - 1][c.cell - 1]) << c.tm << " " << c.cell;
    }
}

// A later comparison with fewer TMs, cells or sides must not leave values of an earlier one.
TEST(SheetAverageEngine, EachCompareStartsFromClearedRecords) {
    SheetComparison comparison;
    Compared(HeadLayout{2, {47, 47}}, 27, 0, {{0, 20, 30, 0, 9}, {1, 5, 5, 0, 9}}, comparison);
    // This proves that the first comparison did write the back, so the zeros expected further down
    // come from clearing.
    ASSERT_EQ(9, comparison.Difference().Side(1).rows[4][4]);
    // One side, 24 cells and 10 TMs leave both earlier cells, front TM 20 cell 30 and back TM 5
    // cell 5, outside the compared area. Only clearing the records can remove them.
    Compared(HeadLayout{1, {24, 0}}, 10, 0, {{0, 1, 1, 0, 4}}, comparison);
    const SheetRecord& d = comparison.Difference();
    EXPECT_EQ(0, d.Side(0).rows[19][29]);
    EXPECT_EQ(0, d.Side(1).rows[4][4]);
    EXPECT_EQ(0, comparison.Overlay().Side(0).rows[19][29]);
    EXPECT_EQ(0, comparison.Overlay().Side(1).rows[4][4]);
    EXPECT_EQ(0u, d.Side(1).tmCount);
    EXPECT_EQ(10u, d.Side(0).tmCount);
    EXPECT_EQ(4, d.Side(0).rows[0][0]);
}

TEST(SheetAverageEngine, OnlyTheFirst2048DifferencesAreListed) {
    auto reference = Blank(), sample = Blank();
    for (int s = 0; s < 2; ++s)
        for (auto& row : sample->Side(s).rows) std::fill(std::begin(row), std::end(row), 3);
    SheetComparison comparison;
    // Each level differs by 3 against a delta of 1, on 2 sides, 256 TMs and 46 compared cells.
    // That is up to 23552 differences, far more than the list takes.
    comparison.Compare(*reference, *sample, HeadLayout{2, {47, 47}}, 256, 1);
    EXPECT_EQ(2048u, comparison.Errors().size());
    EXPECT_EQ(3, comparison.Difference().Side(1).rows[255][45]);  // the difference is still complete
    EXPECT_EQ(2, comparison.Overlay().Side(1).rows[255][45]);
}

TEST(SheetAverageEngine, PlacementQuestion) {
    EXPECT_EQ("Place 8 sheets face up in the input hopper.", PlacementQuestion(8, 0));
    EXPECT_EQ("Place 1 sheet face down in the input hopper.", PlacementQuestion(1, 1));
}

}  // namespace
