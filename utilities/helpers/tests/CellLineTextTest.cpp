// The texts the helpers show, character for character.
#include <gtest/gtest.h>

#include "utilities/helpers/BedRoutines.h"
#include "utilities/helpers/ReadHeadRoutines.h"

namespace {

// Written out here instead of taken from CellRuler(), so that a change to the ruler fails the
// display tests as well.
const char* const Ruler =
    "           1          2          3          4        T\n"
    " 12345678 90123456 78901234 56789012 34567890 1234567M\n"
    " -------- -------- -------- -------- -------- --------";

TEST(CellLineText, RulerIsTheThreeLinesOverThePositions) { EXPECT_EQ(CellRuler(), Ruler); }

// Position 1 holds 3Ah, the TM column F1h: high nibbles on the first line, low on the second;
// each line starts with its space and ends with a line feed and the next line's space.
TEST(CellLineText, NibbleFormPutsHighThenLowNibblesInTheirColumns) {
    CellValues v{};
    v[0] = 0x3A;
    v[8] = 0x5C;  // position 9: first digit of the second group
    v[47] = 0xF1;
    EXPECT_EQ(NibbleLines(v),
              " 30000000 50000000 00000000 00000000 00000000 0000000F\n"
              " A0000000 C0000000 00000000 00000000 00000000 00000001\n ");
}

TEST(CellLineText, PackedFormGivesTwoPositionsPerByteHighNibbleFirst) {
    // The bytes probe both ends of the line. Their two digits differ, so swapped nibbles would
    // show as 2143 instead of 1234.
    PackedCells p{};
    p[0] = 0x12;
    p[1] = 0x34;
    p[23] = 0xEF;
    EXPECT_EQ(PackedLine(p), " 12340000 00000000 00000000 00000000 00000000 000000EF\n ");
}

// The two displays put together: headings, ruler, lines; blank lines between the heads.
TEST(CellLineText, GainAndScanDisplaysHaveTheirHeadingsAndBlankLines) {
    // Both nibbles of a byte are equal here, so the high and low lines look alike and the test is
    // about layout. Different values per head would reveal a swap of top and bottom.
    GainValues gain;
    gain.top.fill(0x11);
    gain.bottom.fill(0x22);
    const std::string ones = " 11111111 11111111 11111111 11111111 11111111 11111111\n";
    const std::string twos = " 22222222 22222222 22222222 22222222 22222222 22222222\n";
    // The single space before the line feeds is the one NibbleLines leaves at its end; the text
    // also ends with it.
    EXPECT_EQ(GainText(gain), std::string("\n                         Top\n") + Ruler + "\n" + ones + ones +
                                  " \n\n\n\n" + "                        Bottom\n" + Ruler + "\n" + twos + twos + " ");

    ScanValues scan;
    // 05h has different nibbles, so the zeros must stand above the fives. The packed bytes differ
    // from the cells, which shows that each line comes from its own array.
    scan.top.cells.fill(0x05);
    scan.top.packed.fill(0x77);
    scan.bottom.cells.fill(0x00);
    scan.bottom.packed.fill(0xAB);
    const std::string zeros = " 00000000 00000000 00000000 00000000 00000000 00000000\n";
    const std::string fives = " 55555555 55555555 55555555 55555555 55555555 55555555\n";
    const std::string sevens = " 77777777 77777777 77777777 77777777 77777777 77777777\n";
    const std::string abab = " ABABABAB ABABABAB ABABABAB ABABABAB ABABABAB ABABABAB\n";
    // Within a head, the packed line follows the cells after a line holding one space, again left
    // by NibbleLines.
    EXPECT_EQ(ScanText(scan), std::string("\n                         Top\n") + Ruler + "\n" + zeros + fives + " \n" +
                                  sevens + " \n\n                        Bottom\n" + Ruler + "\n" + zeros + zeros +
                                  " \n" + abab + " ");
}

TEST(CellLineText, ScanModeCommandsAndTheLineReadHeadRule) {
    struct Case {
        ScanMode mode;
        bool lineReadHead;
        uint8_t command;
    };
    // With the line read head each mode has its own command. Without it, KeepDarkest and DarkScan
    // must fall back to 36 instead of giving 46 and 47.
    const Case cases[] = {
        {ScanMode::KeepAll, true, 36},   {ScanMode::KeepLightest, true, 45}, {ScanMode::KeepDarkest, true, 46},
        {ScanMode::DarkScan, true, 47},  {ScanMode::KeepAll, false, 36},     {ScanMode::KeepDarkest, false, 36},
        {ScanMode::DarkScan, false, 36},
    };
    // The message names the failing row by the mode's number, cast because a scoped enum does not
    // print by itself.
    for (const Case& c : cases)
        EXPECT_EQ(ScanModeCommand(c.mode, c.lineReadHead), c.command)
            << static_cast<int>(c.mode) << (c.lineReadHead ? " LR" : "");
}

TEST(BedTexts, AdValuesAndBedStatusLines) {
    // 0Ah checks that a small value keeps its leading zero; digits are upper case, with one space
    // between bytes and none at the end.
    EXPECT_EQ(AdText({0x80, 0x0A, 0xFF}), "80 0A FF");
    EXPECT_EQ(BedStatusText({0x00, 0x01, 0x02, 0x10, 0x20, 0x30, 0x40, 0x80, 0xA5, 0xFF}),
              "00 01 02 10 20 30 40 80 A5 FF");
    // The line runs through the characters 20h to 5Fh in order, which makes 64. The escaped quote
    // and backslash count as one character each.
    EXPECT_EQ(FeedTestLine(), " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_");
    EXPECT_EQ(FeedTestLine().size(), 64u);
}

}  // namespace
