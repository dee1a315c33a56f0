/*
 * Checks the parsing that turns a reader's raw option text into labels. A byte area is first split
 * into strings, then each string is given a channel, a label slot and, on request, a position.
 * Cases are tables of input and expected result, and the case name is printed on failure so a
 * broken row can be found. The lookups for reader names and optical text are checked on plain
 * values.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vetra/readers/ReaderData.h"

namespace {

using Strings = std::vector<std::string>;

struct Expected {
    int channel;  // 1 or 2
    int label;    // 1..6
    std::string text;
    uint32_t position;
};

// Expected counts channels and labels from 1, as the strings do, while the table is indexed from
// 0. Slots not listed in filled must be empty with position 0, so a label landing in the wrong
// place fails twice: once where it is missing and once where it turned up.
void ExpectTable(const LabelTable& table, const std::vector<Expected>& filled, const std::string& name) {
    std::vector<std::vector<bool>> seen(2, std::vector<bool>(6, false));
    for (const Expected& e : filled) {
        const BarCodeLabel& label = table.At(e.channel - 1, e.label - 1);
        EXPECT_EQ(label.text, e.text) << name << " " << e.channel << "/" << e.label;
        EXPECT_EQ(label.position, e.position) << name << " " << e.channel << "/" << e.label;
        seen[e.channel - 1][e.label - 1] = true;
    }
    for (int c = 0; c < 2; ++c)
        for (int l = 0; l < 6; ++l)
            if (!seen[c][l]) {
                EXPECT_EQ(table.At(c, l).text, "") << name << " " << c + 1 << "/" << l + 1;
                EXPECT_EQ(table.At(c, l).position, 0u) << name << " " << c + 1 << "/" << l + 1;
            }
}

TEST(ReaderData, ParsesChannelsMarkersPositionsAndCuts) {
    struct Case {
        std::string name;
        Strings strings;
        bool positions;
        std::vector<Expected> filled;
        bool positionsSeen;
    };
    // Markers are dropped only in the exact forms shown: "1 <>" goes, but "2 <>" and "1 >" stay as
    // text. Inside brackets only digits count, so "[1a2 ]" gives 12 and "[]" gives 0 yet still
    // sets positionsSeen. 4294967296 is one more than 32 bits hold and stays at 4294967295 instead
    // of wrapping to 0.
    const std::vector<Case> cases = {
        {"two channels, marker skipped",
         {"1 A012345B", "2 A012345B", "1 <>"},
         false,
         {{1, 1, "A012345B", 0}, {2, 1, "A012345B", 0}},
         false},
        {"every marker skipped, look-alikes kept",
         {"1 >>", "1 <<", "1 <>", "1 >", "2 <>"},
         false,
         {{1, 1, ">", 0}, {2, 1, "<>", 0}},
         false},
        {"no channel prefix keeps its digit",
         {"12345", "2X", "3 ABC", "2 "},
         false,
         {{1, 1, "12345", 0}, {1, 2, "2X", 0}, {1, 3, "3 ABC", 0}, {2, 1, "", 0}},
         false},
        {"position on channel 2", {"2 [117]CODE 39"}, true, {{2, 1, "CODE 39", 117}}, true},
        {"positions only when asked", {"2 [117]CODE 39"}, false, {{2, 1, "[117]CODE 39", 0}}, false},
        {"other characters inside the brackets", {"[1a2 ]X", "[]Y"}, true, {{1, 1, "X", 12}, {1, 2, "Y", 0}}, true},
        {"position saturates",
         {"[99999999999]X", "[4294967295]Y", "[4294967296]Z"},
         true,
         {{1, 1, "X", 4294967295u}, {1, 2, "Y", 4294967295u}, {1, 3, "Z", 4294967295u}},
         true},
        {"bracket without its end is text", {"[12CODE"}, true, {{1, 1, "[12CODE", 0}}, false},
        {"bracket not at the start is text", {"A[12]B"}, true, {{1, 1, "A[12]B", 0}}, false},
        {"cut to 20 characters",
         {"1 123456789012345678901234", "[5]abcdefghijklmnopqrstuvwxyz"},
         true,
         {{1, 1, "12345678901234567890", 0}, {1, 2, "abcdefghijklmnopqrst", 5}},
         true},
        {"seventh label of a channel dropped",
         {"1", "2", "3", "2 x", "4", "5", "6", "7", "2 y"},
         false,
         {{1, 1, "1", 0},
          {1, 2, "2", 0},
          {1, 3, "3", 0},
          {1, 4, "4", 0},
          {1, 5, "5", 0},
          {1, 6, "6", 0},
          {2, 1, "x", 0},
          {2, 2, "y", 0}},
         false},
    };
    for (const Case& c : cases) {
        const LabelTable table = ParseReaderData(c.strings, c.positions);
        ExpectTable(table, c.filled, c.name);
        EXPECT_EQ(table.positionsSeen, c.positionsSeen) << c.name;
    }
}

TEST(ReaderData, StringsStopAtTheEmptyOneAndAtTheEndOfTheArea) {
    struct Case {
        std::string area;
        size_t size;
        Strings strings;
    };
    // An octal escape takes at most three digits, so "\0002" is a NUL followed by the digit 2. In
    // the first area the second NUL after "2 B" is an empty string, which ends the list before "1
    // C".
    const std::vector<Case> cases = {
        {std::string("1 A\0002 B\0\0"
                     "1 C\0",
                     12),
         12,
         {"1 A", "2 B"}},
        {std::string("ABCDEF", 6), 4, {"ABCD"}},  // no terminator: ends with the area
        {std::string("AB\0CD", 5), 5, {"AB", "CD"}},
        {std::string("\0AB\0", 4), 4, {}},
        {std::string(), 0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ReaderStrings(c.area.data(), c.size), c.strings) << c.area;

    // A record whose area is full to the last byte, length field notwithstanding.
    SheetRecord record{};
    std::memset(record.optionText, 'Q', sizeof record.optionText);
    // The field says 5, but the result must have the full size of the area.
    record.optionTextLength = 5;
    const Strings strings = ReaderStrings(record);
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings[0].size(), SheetRecord::OptionTextSize);
}

TEST(ReaderData, KindNamesAndOpticalCharacterText) {
    EXPECT_EQ(ReaderKindName(1), "BCR-I");
    EXPECT_EQ(ReaderKindName(2), "BCR-II");
    EXPECT_EQ(ReaderKindName(4), "BCR-III");
    for (int other : {0, 3, 5, -1}) EXPECT_EQ(ReaderKindName(other), "") << other;

    // Only the first string counts, and only a "1 " prefix is removed. "2 HELLO" keeps its prefix
    // here, whereas ParseReaderData would take it as channel 2.
    EXPECT_EQ(OpticalCharacterText({"1 HELLO", "2 X"}), "HELLO");
    EXPECT_EQ(OpticalCharacterText({"HELLO"}), "HELLO");
    EXPECT_EQ(OpticalCharacterText({"2 HELLO"}), "2 HELLO");
    EXPECT_EQ(OpticalCharacterText({"1 "}), "");
    EXPECT_EQ(OpticalCharacterText({}), "");
}

}  // namespace
