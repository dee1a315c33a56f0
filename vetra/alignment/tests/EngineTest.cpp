/*
 * Checks the averaging engine and its verdict functions against tables of expected values, with no
 * dialog or scanner. The tests that need averages go through Averaged, which builds synthetic
 * sheets from the chosen readings and feeds eight of them to a fresh engine. The others call the
 * free functions for cell runs, thresholds and advice directly. The result list is checked last
 * because it brings those parts together: averages become differences, differences become
 * verdicts, and verdicts become the indented lines of text.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "vetra/alignment/AlignmentEngine.h"
#include "simulator/decks/AlignmentSheets.h"

namespace {

// The pointers handed to Average refer to the local sheets, which are gone once this returns, so
// Average must be finished with the records by then. The options must yield at least eight sheets.
AlignmentEngine Averaged(const AlignmentSheetOptions& options, int modelGroup = 0) {
    const auto sheets = BuildAlignmentSheets(options);
    AlignmentEngine engine(options.cells, options.sideCount, modelGroup);
    std::array<const SheetRecord*, 8> read;
    for (int i = 0; i < 8; ++i) read[i] = &sheets[i].record;
    engine.Average(read);
    return engine;
}

TEST(AlignmentEngine, CellRuns) {
    const struct {
        int cells;
        // A run is first cell, last cell and step; without a step it is consecutive. The inboard
        // length n is 5 for 24 cells and 10 for 40 and 47. Counting from N - n to N inclusive
        // gives the outboard run one cell more: 19 to 24 is 6 cells against 5 inboard.
        CellRun odd, even, inboard, outboard;
        int oddCount, evenCount, outboardCount;
    } cases[] = {
        {24, {1, 23, 2}, {2, 24, 2}, {1, 5}, {19, 24}, 12, 12, 6},
        // The outboard run is N - n .. N: for 40 cells 30 to 40.
        {40, {1, 39, 2}, {2, 40, 2}, {1, 10}, {30, 40}, 20, 20, 11},
        {47, {1, 47, 2}, {2, 46, 2}, {1, 10}, {37, 47}, 24, 23, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cells);
        EXPECT_EQ(c.odd, OddCells(c.cells));
        EXPECT_EQ(c.even, EvenCells(c.cells));
        EXPECT_EQ(c.inboard, InboardCells(c.cells));
        EXPECT_EQ(c.outboard, OutboardCells(c.cells));
        EXPECT_EQ(c.oddCount, OddCells(c.cells).Count());
        EXPECT_EQ(c.evenCount, EvenCells(c.cells).Count());
        EXPECT_EQ(c.outboardCount, OutboardCells(c.cells).Count());
    }
}

// The limits belong to the milder verdict. Distance is OK from -3.5 to 3.5 inclusive. Skew advice
// is 0 up to 1.5 either way, then 4 up to 2.75 and 2 above it, with 3 and 1 as their negative
// counterparts. nextafter gives the neighbouring float, so swapping a strict comparison for an
// inclusive one fails here.
TEST(AlignmentEngine, VerdictThresholds) {
    const struct {
        float value;
        const char* distance;
        int skew;
    } cases[] = {
        {-3.5f, "OK", 1},
        {std::nextafter(-3.5f, -4.0f), "Move head AWAY from rail", 1},
        {3.5f, "OK", 2},
        {std::nextafter(3.5f, 4.0f), "Move head TOWARD rail", 2},
        {-2.75f, "OK", 3},
        {std::nextafter(-2.75f, -3.0f), "OK", 1},
        {2.75f, "OK", 4},
        {std::nextafter(2.75f, 3.0f), "OK", 2},
        {1.5f, "OK", 0},
        {-1.5f, "OK", 0},
        {std::nextafter(1.5f, 2.0f), "OK", 4},
        {std::nextafter(-1.5f, -2.0f), "OK", 3},
        {0.0f, "OK", 0},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.distance, DistanceVerdict(c.value)) << c.value;
        EXPECT_EQ(c.skew, SkewAdvice(c.value)) << c.value;
    }
    // Single-precision averages against double-precision thresholds.
    const struct {
        // The thresholds must stay double. 4.99f is below 4.99 and so too light, and 8.01f is
        // above 8.01 and so too dark; against float thresholds both would equal the limit and a
        // strict comparison would call them OK.
        float average;
        const char* thick;
        const char* thin;
    } marks[] = {
        {8.875f, "Too LIGHT", "Too DARK"}, {8.89f, "OK", "Too DARK"},  // 8.89f lies just above 8.89
        {12.11f, "OK", "Too DARK"},        {12.125f, "Too DARK", "Too DARK"},
        {4.99f, "Too LIGHT", "Too LIGHT"},  // 4.99f lies just below 4.99
        {5.0f, "Too LIGHT", "OK"},         {8.0f, "Too LIGHT", "OK"},
        {8.01f, "Too LIGHT", "Too DARK"},  // 8.01f lies just above 8.01
        {10.5f, "OK", "Too DARK"},
    };
    for (const auto& m : marks) {
        EXPECT_STREQ(m.thick, ThickVerdict(m.average)) << m.average;
        EXPECT_STREQ(m.thin, ThinVerdict(m.average)) << m.average;
    }
}

// Advice 1 and 2 carry the double arrow, 3 and 4 the single one. The bottom row swaps left and
// right, and so does group 1, so for the bottom row of group 1 the two swaps cancel and the texts
// match the top row of group 0. The padding blanks keep the four texts equally long.
TEST(AlignmentEngine, SkewAdviceIsMirroredForTheBottomRowsAndTheUSBModels) {
    const char* R2 = "Move outboard end of read head to the RIGHT >>";
    const char* L2 = "Move outboard end of read head to the LEFT  <<";
    const char* R1 = "Move outboard end of read head to the RIGHT > ";
    const char* L1 = "Move outboard end of read head to the LEFT  < ";
    const struct {
        int group;
        SkewRow row;
        const char* advice[4];
    } cases[] = {
        {0, SkewRow::Top, {R2, L2, R1, L1}},
        {0, SkewRow::Bottom, {L2, R2, L1, R1}},
        {1, SkewRow::Top, {L2, R2, L1, R1}},
        {1, SkewRow::Bottom, {R2, L2, R1, L1}},
    };
    for (const auto& c : cases)
        for (int a = 1; a <= 4; ++a)
            EXPECT_STREQ(c.advice[a - 1], SkewAdviceText(c.group, c.row, a)) << c.group << " " << a;
    EXPECT_STREQ("OK", SkewAdviceText(1, SkewRow::Top, 0));
    // Indexed by model: 5, 6 and 7 belong to group 1, the other eight to group 0.
    const int groups[11] = {0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0};
    for (int model = 0; model < 11; ++model) EXPECT_EQ(groups[model], AlignmentModelGroup(model)) << model;
}

// The readings are multiples of an eighth, which eight sheets of whole levels can average exactly:
// 7.375 is 59/8 and 12.625 is 101/8. At counts TMs and cells from 1 while the image rows count
// from 0, so At(0, 3, 1) and rows[2][0] are the same mark.
TEST(AlignmentEngine, AverageAndImageRounding) {
    AlignmentSheetOptions o;
    o.sideCount = 2;
    o.cells = {47, 24};
    o.reading[0].odd = 7.5;
    o.reading[0].even = 7.375;
    o.reading[1].thick = 12.625;
    AlignmentEngine engine = Averaged(o);
    EXPECT_FLOAT_EQ(7.5f, engine.At(0, 3, 1));
    EXPECT_FLOAT_EQ(7.375f, engine.At(0, 3, 2));
    EXPECT_FLOAT_EQ(15.0f, engine.At(0, 3, 48));  // the TM value
    const SheetRecord image = engine.ImageRecord();
    EXPECT_EQ(20u, image.Side(0).tmCount);
    EXPECT_EQ(20u, image.Side(1).tmCount);
    EXPECT_EQ(8, image.Side(0).rows[2][0]);   // 7.5 rounds up
    EXPECT_EQ(7, image.Side(0).rows[2][1]);   // 7.375 rounds down
    EXPECT_EQ(13, image.Side(1).rows[3][0]);  // 12.625
    EXPECT_EQ(15, image.Side(0).rows[2][SheetSide::TMTrack]);
    // Row index 20 is TM 21, one past the 20 TMs of the sheet, and has to stay blank.
    EXPECT_EQ(0, image.Side(0).rows[20][0]);
    EXPECT_EQ(0u, image.optionTextLength);
    // One side read: the back stays empty.
    o.sideCount = 1;
    EXPECT_EQ(0u, Averaged(o).ImageRecord().Side(1).tmCount);
}

// The readings are chosen to land on or near the limits. Odd minus even is 11 - 7 = +4, above 3.5.
// Inboard minus outboard is 7 - 9.75 = -2.75 for the top rows, still the single arrow, and 8.5 - 7
// = +1.5 for the bottom rows, still OK.
TEST(AlignmentEngine, ResultList) {
    AlignmentSheetOptions o;
    o.cells = {24, 24};
    AlignmentReading& a = o.reading[0];
    a.odd = 11.0;  // TOWARD: +4
    a.even = 7.0;
    a.topInboard = 7.0;  // -2.75 → advice 3
    a.topOutboard = 9.75;
    a.bottomInboard = 8.5;  // +1.5 → OK
    a.bottomOutboard = 7.0;
    a.thick = 8.875;
    a.thin = 6.5;
    const std::vector<std::string> brief = {
        "Top read head (24 cells)",
        "\tDistance from rail (in-out)",
        "\t\tTM 03 = Move head TOWARD rail",
        "\t\tTM 08 = Move head TOWARD rail",
        "\t\tTM 13 = Move head TOWARD rail",
        "\t\tTM 18 = Move head TOWARD rail",
        "\tPerpendicularity to rail (skew)",
        "\t\tMarks aligned with top of TM",
        "\t\t\tTM 01 = Move outboard end of read head to the RIGHT > ",
        "\t\t\tTM 06 = Move outboard end of read head to the RIGHT > ",
        "\t\t\tTM 14 = Move outboard end of read head to the RIGHT > ",
        "\t\t\tTM 19 = Move outboard end of read head to the RIGHT > ",
        "\t\tMarks aligned with bottom of TM",
        "\t\t\tTM 02 = OK",
        "\t\t\tTM 07 = OK",
        "\t\t\tTM 15 = OK",
        "\t\t\tTM 20 = OK",
    };
    AlignmentEngine engine = Averaged(o);
    EXPECT_EQ(brief, engine.ResultLines(false));
    const std::vector<std::string> detailed = engine.ResultLines(true);
    // The detailed list adds three lines to the 4 distance TMs and to the 8 skew TMs, one heading
    // for the marks, and for thick and thin a heading plus 4 TMs of two lines: 17 + 12 + 24 + 1 +
    // 18 = 72.
    ASSERT_EQ(brief.size() + 4 * 3 + 8 * 3 + 1 + 2 * (1 + 4 * 2), detailed.size());
    EXPECT_EQ("\t\tTM 03 = Move head TOWARD rail", detailed[2]);
    EXPECT_EQ("\t\t\tOdd cells average = 11.00", detailed[3]);
    EXPECT_EQ("\t\t\tEven cells average = 7.00", detailed[4]);
    EXPECT_EQ("\t\t\tDifference = +4.00", detailed[5]);
    EXPECT_EQ("\t\t\t\tInboard cells average = 7.00", detailed[21]);
    EXPECT_EQ("\t\t\t\tOutboard cells average = 9.75", detailed[22]);
    EXPECT_EQ("\t\t\t\tDifference = -2.75", detailed[23]);
    // The marks section is the last 19 lines, 1 + 18, and appears only in the detailed list. The
    // thick average 8.875 is below 8.89, hence too light, although it is printed as 8.88.
    const std::vector<std::string> tail(detailed.end() - 19, detailed.end());
    EXPECT_EQ("\tThick and thin marks centered on TM", tail[0]);
    EXPECT_EQ("\t\tThick marks", tail[1]);
    EXPECT_EQ("\t\t\tTM 04 = Too LIGHT", tail[2]);
    EXPECT_EQ("\t\t\t\tCells average = 8.88", tail[3]);
    EXPECT_EQ("\t\tThin marks", tail[10]);
    EXPECT_EQ("\t\t\tTM 05 = OK", tail[11]);
    EXPECT_EQ("\t\t\t\tCells average = 6.50", tail[12]);

    // Two heads: an empty line, then the bottom head; the USB models mirror the advice.
    o.sideCount = 2;
    o.reading[1] = a;
    const std::vector<std::string> usb = Averaged(o, 1).ResultLines(false);
    // Two heads of 17 lines and the empty line between them make 35, so the bottom head starts at
    // index 18.
    ASSERT_EQ(2 * brief.size() + 1, usb.size());
    EXPECT_EQ("", usb[brief.size()]);
    EXPECT_EQ("Bottom read head (24 cells)", usb[brief.size() + 1]);
    EXPECT_EQ("\t\t\tTM 01 = Move outboard end of read head to the LEFT  < ", usb[8]);
}

}  // namespace
