/*
 * Checks the bar code QA figures without a scanner. Sheets are given as lists of reader strings to
 * a BarCodeQAStatistics built for a reader kind and its expected labels, and the tests compare the
 * merged labels, counts, rates, channel warnings and position ranges that come out. The counts
 * accumulate over the sheets of one object, so the expected numbers depend on the order of the
 * AddSheet calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vetra/readers/BarCodeQA.h"

namespace {

using Strings = std::vector<std::string>;

std::vector<std::string> Data(const std::vector<ExpectedLabel>& labels) {
    std::vector<std::string> data;
    for (const ExpectedLabel& l : labels) data.push_back(l.data);
    return data;
}

// Both tables are keyed by reader kind. A kind without form positions, such as the unknown 7, and
// a position the kind doesn't offer, such as "25" for ReaderBCR1, give empty lists instead of an
// error.
TEST(BarCodeQA, FormPositionsAndExpectedLabelsPerKind) {
    EXPECT_EQ(FormPositions(ReaderBCR1), (Strings{"30", "67", "75"}));
    EXPECT_EQ(FormPositions(ReaderBCR2), (Strings{"25", "30", "53", "62", "67", "75", "80"}));
    EXPECT_EQ(FormPositions(ReaderBCR3), FormPositions(ReaderBCR2));
    for (int none : {int{ReaderNone}, int{ReaderOCR}, 7}) EXPECT_TRUE(FormPositions(none).empty()) << none;

    const Strings bcr1 = {"A012345678905", "A012345B", "012345", "CODE 39"};
    const Strings six = {"012345678905", "7012345678908", "CODE 128A", "A012345B", "25012345678925", "CODE 39"};
    const Strings four = {"012345678905", "A012345B", "012345", "CODE 39"};
    const Strings p53 = {"40123455", "00166690", "12801234567128", "Z9Y8X7W6V5"};
    struct Case {
        int kind;
        std::string position;
        Strings data;
    };
    const std::vector<Case> cases = {
        {ReaderBCR1, "30", bcr1}, {ReaderBCR1, "67", bcr1}, {ReaderBCR1, "75", bcr1}, {ReaderBCR1, "25", {}},
        {ReaderBCR2, "25", six},  {ReaderBCR3, "62", six},  {ReaderBCR2, "80", six},  {ReaderBCR3, "30", four},
        {ReaderBCR2, "67", four}, {ReaderBCR3, "75", four}, {ReaderBCR2, "53", p53},  {ReaderBCR2, "54", {}},
        {ReaderOCR, "30", {}},    {ReaderNone, "53", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Data(ExpectedLabels(c.kind, c.position)), c.data) << c.kind << " " << c.position;
    // A label's name can differ from its data: this one is named "CODE 128 A" but the sheet must
    // deliver "CODE 128A".
    const auto names = ExpectedLabels(ReaderBCR2, "25");
    EXPECT_STREQ(names[2].name, "CODE 128 A");
    EXPECT_STREQ(ExpectedLabels(ReaderBCR2, "53")[3].name, "CODE 128 B");
}

// Rates are percentages in tenths, rounded half up: 1 of 2000 is 0.05% and gives 0.1, while 1 of
// 2001 falls just below and gives 0.0. The same rounding shows 429599 of 429600 as 100.0 although
// one label was missed. A zero divisor gives 0.
TEST(BarCodeQA, RatesInTenthsWith64BitIntermediates) {
    struct Case {
        uint64_t count, divisor;
        uint32_t tenths;
        const char* shown;
    };
    const std::vector<Case> cases = {
        {2, 3, 667, "66.7"},
        {998, 1000, 998, "99.8"},
        {1, 1, 1000, "100.0"},
        {0, 5, 0, "0.0"},
        {1, 0, 0, "0.0"},
        {0, 0, 0, "0.0"},
        {1, 2000, 1, "0.1"},
        {1, 2001, 0, "0.0"},
        // 71,600 sheets of six labels: the product with 10000 no longer fits 32 bits.
        {429600, 429600, 1000, "100.0"},
        {429599, 429600, 1000, "100.0"},
        {214800, 429600, 500, "50.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RateTenths(c.count, c.divisor), c.tenths) << c.count << "/" << c.divisor;
        EXPECT_EQ(FormatRate(RateTenths(c.count, c.divisor)), c.shown) << c.count << "/" << c.divisor;
    }
}

// Good and Bad count the merged labels, whereas ChannelMatches counts what each channel read by
// itself, before merging. The four sheets yield 4, 4, 3 and 2 good merged labels.
TEST(BarCodeQA, TwoChannelReaderMergesAndCounts) {
    BarCodeQAStatistics qa(ReaderBCR1, ExpectedLabels(ReaderBCR1, "30"));
    const Strings full = {"1 A012345678905", "1 A012345B", "1 012345", "1 CODE 39",
                          "2 A012345678905", "2 A012345B", "2 012345", "2 CODE 39"};
    qa.AddSheet(full);
    // Channel 1 misses label 1: channel 2's labels are taken for the rest of the sheet.
    auto taken = qa.AddSheet(
        {"1 *", "1 A012345B", "1 WRONG", "1 CODE 39", "2 A012345678905", "2 A012345B", "2 012345", "2 CODE 39"});
    EXPECT_EQ(taken.read.At(0, 2).text, "WRONG");
    EXPECT_EQ(taken.merged.At(0, 0).text, "A012345678905");
    EXPECT_EQ(taken.merged.At(0, 2).text, "012345");
    // Channel 2 unread: channel 1 is kept, its misread stays.
    qa.AddSheet({"1 A012345678905", "1 WRONG", "1 012345", "1 CODE 39", "2 *", "2 *", "2 *", "2 *"});
    // Different texts at label 2: the label keeps channel 1's text, the later ones are emptied.
    auto dropped =
        qa.AddSheet({"1 A012345678905", "1 A012345B", "1 012345", "2 A012345678905", "2 X", "2 012345", "2 CODE 39"});
    EXPECT_EQ(dropped.merged.At(0, 1).text, "A012345B");
    EXPECT_EQ(dropped.merged.At(0, 2).text, "");
    EXPECT_EQ(dropped.merged.At(0, 3).text, "");

    EXPECT_EQ(qa.Sheets(), 4u);
    // Label 1 loses the third sheet, where channel 1's misread was kept; labels 2 and 3 lose the
    // fourth, where they were emptied.
    const uint32_t good[] = {4, 3, 3, 3};
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(qa.Good(k), good[k]) << k;
        EXPECT_EQ(qa.Bad(k), 4 - good[k]) << k;
    }
    EXPECT_EQ(qa.TotalGood(), 13u);
    // 13 good of 4 sheets with 4 labels is 81.25%, rounded up to 81.3.
    EXPECT_EQ(FormatRate(qa.TotalRateTenths()), "81.3");
    EXPECT_EQ(FormatRate(qa.LabelRateTenths(1)), "75.0");
    // One term per sheet. On the last sheet channel 1 lacks only its fourth label, so it scores 3
    // although merging left just 2 good ones.
    EXPECT_EQ(qa.ChannelMatches(0), 4u + 2 + 3 + 3);
    EXPECT_EQ(qa.ChannelMatches(1), 4u + 4 + 0 + 3);
    // 11 of 16 is 68.75%.
    EXPECT_EQ(FormatRate(qa.ChannelRateTenths(1)), "68.8");
    EXPECT_FALSE(qa.PositionsSeen());
    qa.Reset();
    EXPECT_EQ(qa.Sheets(), 0u);
    EXPECT_EQ(qa.TotalGood(), 0u);
    EXPECT_EQ(qa.ChannelMatches(1), 0u);
}

// The warning needs a channel to have reached 50% and then dropped below it. It is not repeated
// while the rate stays low, and only getting back to 50% arms it again.
TEST(BarCodeQA, ChannelWarningOnlyAfterReachingHalfAndOncePerFall) {
    BarCodeQAStatistics qa(ReaderBCR1, ExpectedLabels(ReaderBCR1, "67"));
    const Strings good = {"1 A012345678905", "1 A012345B", "1 012345", "1 CODE 39",
                          "2 A012345678905", "2 A012345B", "2 012345", "2 CODE 39"};
    const Strings channel1Only = {"1 A012345678905", "1 A012345B", "1 012345", "1 CODE 39"};
    const Strings nothing = {};
    // Channel 2 at 0% from the start: no warning, it never reached 50%.
    BarCodeQAStatistics cold(ReaderBCR1, ExpectedLabels(ReaderBCR1, "67"));
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(cold.AddSheet(channel1Only).warn[1]);

    // Channel 2's rate after each sheet is in the comment; channel 1 reads everything but the last.
    const std::vector<std::pair<Strings, std::array<bool, 2>>> steps = {
        {good, {false, false}},          // 100.0
        {channel1Only, {false, false}},  // 50.0: still at half
        {channel1Only, {false, true}},   // 33.3: fell
        {channel1Only, {false, false}},  // 25.0: the same fall
        {good, {false, false}},          // 40.0: still below
        {good, {false, false}},          // 50.0: back at half
        {nothing, {false, true}},        // 42.9 (channel 1 85.7): fell again
    };
    int i = 0;
    for (const auto& [strings, warn] : steps) {
        const auto outcome = qa.AddSheet(strings);
        EXPECT_EQ(outcome.warn, warn) << "sheet " << ++i;
    }
}

TEST(BarCodeQA, PositionReaderFoldsPositionsPerLabel) {
    BarCodeQAStatistics qa(ReaderBCR2, ExpectedLabels(ReaderBCR2, "25"));
    // The "<<" and ">>" strings take no label slot, so the first bracketed string is label 0.
    qa.AddSheet({"1 <<", "[100]012345678905", "[200]7012345678908", "[300]CODE 128A", "[400]A012345B",
                 "[500]25012345678925", "[600]CODE 39", "1 >>"});
    // A misread, a label without a position, three missing; channel 2 does not count.
    qa.AddSheet({"[110]012345678905", "[190]*", "[0]CODE 128A", "2 [1]A012345B"});
    // "CODE 128 A" is the label's name, not its data, so it counts as a misread.
    qa.AddSheet({"[90]012345678905", "[210]7012345678908", "CODE 128 A", "[400]A012345B", "[500]25012345678925",
                 "[650]CODE 39"});
    EXPECT_EQ(qa.Sheets(), 3u);
    const uint32_t good[] = {3, 2, 2, 2, 2, 2};
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(qa.Good(k), good[k]) << k;
    // 13 of 18, from three sheets of six labels.
    EXPECT_EQ(FormatRate(qa.TotalRateTenths()), "72.2");
    EXPECT_EQ(FormatRate(qa.LabelRateTenths(1)), "66.7");
    EXPECT_TRUE(qa.PositionsSeen());
    // Lines hold the label number from 1, then the lowest and highest position. The misread at 190
    // still sets label 2's minimum, but the position 0 on label 3 and channel 2's position 1 on
    // label 4 are left out.
    EXPECT_EQ(qa.PositionSummaryLines(),
              (Strings{"1\t90\t110", "2\t190\t210", "3\t300\t300", "4\t400\t400", "5\t500\t500", "6\t600\t650"}));
    EXPECT_EQ(qa.ChannelMatches(0), 0u);  // kept for the two-channel reader only
}

TEST(BarCodeQA, SingleChannelReaderWithoutPositions) {
    BarCodeQAStatistics qa(ReaderBCR3, ExpectedLabels(ReaderBCR3, "53"));
    qa.AddSheet({"40123455", "00166690", "12801234567128", "Z9Y8X7W6V5"});
    // Brackets are label text for this reader: "[5]..." is a misread.
    const auto outcome = qa.AddSheet({"[5]40123455", "00166690", "wrong", "1 Z9Y8X7W6V5"});
    EXPECT_EQ(outcome.read.At(0, 0).text, "[5]40123455");
    // The leading "1 " of the last string is taken as a channel number and removed, so that label
    // is good on both sheets; 6 of 8 gives 75.0.
    const uint32_t good[] = {1, 2, 1, 2};
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(qa.Good(k), good[k]) << k;
    EXPECT_EQ(FormatRate(qa.TotalRateTenths()), "75.0");
    EXPECT_FALSE(qa.PositionsSeen());
    EXPECT_TRUE(qa.PositionSummaryLines().empty());
}

// With no expected labels the sheet is still counted, but every divisor is sheets times zero
// labels, so the rates must come out as 0.
TEST(BarCodeQA, NoExpectedLabelsNeverDividesByZero) {
    for (int kind : {int{ReaderNone}, int{ReaderOCR}, 9}) {
        BarCodeQAStatistics qa(kind, ExpectedLabels(kind, "30"));
        EXPECT_EQ(qa.LabelCount(), 0u);
        qa.AddSheet({"1 A012345B", "2 A012345B"});
        EXPECT_EQ(qa.Sheets(), 1u);
        EXPECT_EQ(qa.TotalRateTenths(), 0u);
        EXPECT_EQ(qa.ChannelRateTenths(0), 0u);
    }
}

}  // namespace
