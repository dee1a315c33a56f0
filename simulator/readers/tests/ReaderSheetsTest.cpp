/*
 * Compares reader strings, taken from the plan functions and from finished sheets, with
 * expectations written out here. Each plan starts from its defaults, a test changes a few fields,
 * and the result is judged by exact text, by range or by count. Random draws come from the plan's
 * seed, which no test changes, so a bound that holds once holds on each run.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "simulator/readers/ReaderSheets.h"

namespace {

using Strings = std::vector<std::string>;

TEST(ReaderSheets, TwoChannelReaderWithMarkersAndPlannedMisreads) {
    BarCodeSheetPlan plan;
    plan.readerKind = SimBCR1;
    plan.formPosition = "67";
    plan.markers = true;
    plan.misreads = {
        {1, 0, 0, Misread::Star}, {1, 1, 2, Misread::Missing}, {1, 1, 3, Misread::Wrong}, {2, 0, 1, Misread::Wrong}};
    EXPECT_EQ(BarCodeReaderStrings(plan, 0),
              (Strings{"1 <<", "1 A012345678905", "1 A012345B", "1 012345", "1 CODE 39", "1 <>", "2 A012345678905",
                       "2 A012345B", "2 012345", "2 CODE 39", "1 >>"}));
    // The missing label leaves no string at all, so this sheet has ten strings where sheet 0 has
    // eleven. A wrong read differs in its last character: 9 becomes 0 here, and B becomes C on
    // sheet 2.
    EXPECT_EQ(BarCodeReaderStrings(plan, 1), (Strings{"1 <<", "1 *", "1 A012345B", "1 012345", "1 CODE 39", "1 <>",
                                                      "2 A012345678905", "2 A012345B", "2 CODE 30", "1 >>"}));
    EXPECT_EQ(BarCodeReaderStrings(plan, 2)[2], "1 A012345C");
}

TEST(ReaderSheets, PositionReaderDrawsPositionsFromTheRange) {
    BarCodeSheetPlan plan;
    plan.readerKind = SimBCR2;
    plan.formPosition = "25";
    plan.positionLow = 160;
    plan.positionHigh = 150;  // either order
    plan.sheets = 30;
    bool sawLow = false, sawHigh = false;
    for (int i = 0; i < plan.sheets; ++i) {
        const Strings strings = BarCodeReaderStrings(plan, i);
        // Markers are off by default, so the count is one string per label.
        ASSERT_EQ(strings.size(), 6u);
        for (const std::string& s : strings) {
            ASSERT_EQ(s.compare(0, 3, "1 ["), 0) << s;
            const size_t close = s.find(']');
            ASSERT_NE(close, std::string::npos) << s;
            // In "1 [155]CODE 128A" the bracket closes at index 6, so three characters from index
            // 3 give 155.
            const unsigned position = std::stoul(s.substr(3, close - 3));
            EXPECT_GE(position, 150u) << s;
            EXPECT_LE(position, 160u) << s;
            sawLow |= position == 150;
            sawHigh |= position == 160;
        }
        EXPECT_EQ(strings[2].substr(strings[2].find(']') + 1), "CODE 128A");
    }
    // 30 sheets of six labels give 180 draws over the eleven values 150 to 160, enough to expect
    // both ends, which belong to the range.
    EXPECT_TRUE(sawLow && sawHigh);
    // The same plan gives the same sheets.
    EXPECT_EQ(BarCodeReaderStrings(plan, 7), BarCodeReaderStrings(plan, 7));
}

TEST(ReaderSheets, MisreadsByRate) {
    struct Case {
        int percent;
        int lowest, highest;  // stars among 800 label reads
    };
    // 200 sheets with the four labels of form 53 make the 800 reads. At 25 percent about 200 stars
    // are expected, and the bounds leave 60 on either side.
    for (const Case c : {Case{0, 0, 0}, Case{100, 800, 800}, Case{25, 140, 260}}) {
        BarCodeSheetPlan plan;
        plan.readerKind = SimBCR3;
        plan.formPosition = "53";
        plan.sheets = 200;
        plan.misreadPercent = c.percent;
        int stars = 0;
        for (const SimulatedSheet& sheet : MakeBarCodeSheets(plan))
            for (const std::string& s : sheet.record.OptionFields()) stars += s == "1 *";
        EXPECT_GE(stars, c.lowest) << c.percent;
        EXPECT_LE(stars, c.highest) << c.percent;
    }
}

TEST(ReaderSheets, FormsPerKindAndRefusals) {
    EXPECT_EQ(SimulatedFormPositions(SimBCR1), (Strings{"30", "67", "75"}));
    EXPECT_EQ(SimulatedFormPositions(SimBCR2), (Strings{"25", "30", "53", "62", "67", "75", "80"}));
    EXPECT_EQ(SimulatedFormPositions(SimBCR3), SimulatedFormPositions(SimBCR2));
    // The kinds are 1, 2 and 4, so 3 is none of them: the form list is then empty, while
    // PrintedLabels throws.
    EXPECT_TRUE(SimulatedFormPositions(3).empty());
    EXPECT_EQ(PrintedLabels(SimBCR3, "53"), (Strings{"40123455", "00166690", "12801234567128", "Z9Y8X7W6V5"}));
    EXPECT_THROW(PrintedLabels(SimBCR1, "25"), std::invalid_argument);
    EXPECT_THROW(PrintedLabels(3, "30"), std::invalid_argument);

    const SimulatedSheet ocr = MakeOpticalCharacterSheets({"HELLO"}, 12, 3).front();
    EXPECT_EQ(ocr.record.OptionFields(), Strings{"1 HELLO"});
    EXPECT_EQ(ocr.record.Side(0).tmCount, 12u);
    EXPECT_EQ(ocr.record.Side(1).tmCount, 3u);
    // Seven characters of "1 HELLO", its terminator and the list's final NUL.
    EXPECT_EQ(ocr.record.optionTextLength, 9u);

    // 255 bytes of strings and terminators fit with the list's final NUL; one more does not.
    EXPECT_NO_THROW(MakeReaderSheet({std::string(254, 'X')}, 1, 0));
    EXPECT_THROW(MakeReaderSheet({std::string(255, 'X')}, 1, 0), std::length_error);
    // An empty string would be a lone terminator, which looks the same as the end of the list.
    EXPECT_THROW(MakeReaderSheet({""}, 1, 0), std::invalid_argument);
}

}  // namespace
