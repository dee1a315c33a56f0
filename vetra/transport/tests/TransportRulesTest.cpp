/*
 * Checks the transport rules against tables of inputs and expected results: thickness ranges,
 * print strings, the stacker cycle, display lines and throughput figures. Most rules are plain
 * functions, called once per case; the stacker and display cycles are walked by feeding each
 * result into the next call. The throughput meter and the rolling rate keep state between sheets,
 * and both get their time from the test, so no test waits and the figures come out exact. Messages
 * streamed into the expectations name the case that failed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vetra/transport/TransportRules.h"

namespace {

// The range is the configured thickness plus and minus 2, cut to 0 and 15. For 1 that would be -1
// to 3 and becomes 0 to 3; for 14 it would be 12 to 16 and becomes 12 to 15.
TEST(ThicknessRules, RangeFromConfiguredThickness) {
    struct Case {
        int t;
        ThicknessRange range;
    } cases[] = {{1, {0, 3}}, {2, {0, 4}}, {4, {2, 6}}, {13, {11, 15}}, {14, {12, 15}}, {15, {13, 15}}};
    for (const Case& c : cases) EXPECT_EQ(ThicknessRangeFor(c.t), c.range) << c.t;
}

// A limit chosen past the other one takes the other along, so the newest choice wins. A minimum of
// 9 over 2 to 6 gives 9 to 9, and a maximum of 0 gives 0 to 0; a minimum of 6 only meets the
// maximum and leaves it alone.
TEST(ThicknessRules, MinNeverExceedsMax) {
    struct Case {
        ThicknessRange before;
        bool chooseMin;
        uint32_t value;
        ThicknessRange after;
    } cases[] = {
        {{2, 6}, true, 4, {4, 6}},  {{2, 6}, true, 9, {9, 9}},  {{2, 6}, true, 6, {6, 6}},  {{2, 6}, false, 9, {2, 9}},
        {{2, 6}, false, 2, {2, 2}}, {{2, 6}, false, 0, {0, 0}}, {{2, 6}, false, 3, {2, 3}},
    };
    for (const Case& c : cases) {
        const ThicknessRange r =
            c.chooseMin ? ChooseThicknessMin(c.before, c.value) : ChooseThicknessMax(c.before, c.value);
        EXPECT_EQ(r, c.after) << (c.chooseMin ? "min " : "max ") << c.value;
    }
}

// Both limits belong to the range, so 2 and 6 get no remark. The second tab stays even then, which
// keeps three columns in each line.
TEST(ThicknessRules, ListLines) {
    const ThicknessRange r{2, 6};
    EXPECT_EQ(ThicknessLine(1, 1, r), "1\t1\tToo thin");
    EXPECT_EQ(ThicknessLine(2, 2, r), "2\t2\t");
    EXPECT_EQ(ThicknessLine(3, 6, r), "3\t6\t");
    EXPECT_EQ(ThicknessLine(4, 7, r), "4\t7\tToo thick");
    EXPECT_EQ(ThicknessLine(12, 200, r), "12\t200\tToo thick");
}

// Models go in as plain numbers: of 0 to 10, only 5, 6 and 7 are set up through wide limits, the
// rest through host mode.
TEST(ThicknessRules, SetUpPerModelFamily) {
    for (int model = 0; model <= 10; ++model)
        EXPECT_EQ(ThicknessSetUpFor(model),
                  model >= 5 && model <= 7 ? ThicknessSetUp::WideLimits : ThicknessSetUp::HostMode)
            << model;
}

// CheckPrintString does two things at once, judging the string and turning it to upper case in
// place. The upper case is expected for refused strings too: "a{b" is invalid and still becomes
// "A{B". The last case gives its length because a plain literal would end at the zero byte.
TEST(PrintRules, StringCheckAndUpperCase) {
    struct Case {
        std::string in;
        PrintStringCheck result;
        std::string out;
    } cases[] = {
        {"", PrintStringCheck::Empty, ""},
        {DefaultPrintString, PrintStringCheck::Ok, DefaultPrintString},
        {"hello, world_&", PrintStringCheck::Ok, "HELLO, WORLD_&"},
        {"MiXeD 12", PrintStringCheck::Ok, "MIXED 12"},
        {"a{b", PrintStringCheck::InvalidCharacter, "A{B"},
        {"tab\there", PrintStringCheck::InvalidCharacter, "TAB\tHERE"},
        {"`", PrintStringCheck::InvalidCharacter, "`"},
        {"~", PrintStringCheck::InvalidCharacter, "~"},
        // Bytes outside ASCII are never case-mapped and never printable.
        {"\xE9t\xE9", PrintStringCheck::InvalidCharacter, "\xE9T\xE9"},
        {std::string("a\0b", 3), PrintStringCheck::InvalidCharacter, std::string("A\0B", 3)},
    };
    for (const Case& c : cases) {
        // The check changes its argument, so it works on a copy and the message can still show the
        // input.
        std::string s = c.in;
        EXPECT_EQ(CheckPrintString(s), c.result) << c.in;
        EXPECT_EQ(s, c.out) << c.in;
    }
}

// The next stacker is the next chosen one in the order 1, 2, 3, starting over after the last. With
// 1 and 3 chosen, 1 leads to 3 and 3 back to 1; a single chosen stacker follows itself.
TEST(StackerRules, Cycle) {
    struct Case {
        StackerChoice choice;
        std::vector<int> sheets;  // the stacker of each of the first sheets
    } cases[] = {
        {{true, false, false}, {1, 1, 1, 1}},  {{false, true, true}, {2, 3, 2, 3}},
        {{true, true, true}, {1, 2, 3, 1, 2}}, {{true, false, true}, {1, 3, 1, 3}},
        {{true, true, false}, {1, 2, 1}},      {{false, true, false}, {2, 2, 2}},
        {{false, false, true}, {3, 3}},
    };
    for (const Case& c : cases) {
        std::vector<int> seen;
        int s = FirstStacker(c.choice);
        for (size_t i = 0; i < c.sheets.size(); ++i) {
            // Noted before moving on, so the first entry is what FirstStacker gave.
            seen.push_back(s);
            s = NextStacker(c.choice, s);
        }
        EXPECT_EQ(seen, c.sheets);
    }
    // With nothing chosen there is no first stacker and the answer is 0, which is not a stacker
    // number.
    EXPECT_EQ(FirstStacker({false, false, false}), 0);
    EXPECT_STREQ(StackerName(1), "MAIN STACKER");
    EXPECT_STREQ(StackerName(2), "SELECT STACKER");
    EXPECT_STREQ(StackerName(3), "SECONDARY SELECT STACKER");
}

TEST(DisplayRules, CharacterSet) {
    struct Case {
        DisplayLines lines;
        int invalid;
    } cases[] = {
        {{"One", "Two", "Three", "Four"}, -1},
        {{"lower and UPPER 0-9 !\"#$%'()*+-./:;<=>?@[\\]^", "", "", ""}, -1},
        {{"One", "A & B", "Three", "Four"}, 1},
        {{"One", "Two", "a,b", "x&y"}, 2},
        {{"One", "Two", "Three", "under_score"}, 3},
        {{"{", "", "", ""}, 0},
        {{"x", "", "", "tilde~"}, 3},
        {{"x", "`", "", ""}, 1},
        {{"x", "|", "", ""}, 1},
        {{"x", "", "caf\xE9", ""}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FirstInvalidDisplayLine(c.lines), c.invalid) << c.lines[c.invalid < 0 ? 0 : c.invalid];
    EXPECT_EQ(DisplayPanelText("One"), "{22One}|");
    EXPECT_EQ(DisplayPanelText(std::string(40, 'x')), "{22" + std::string(40, 'x') + "}|");
}

TEST(DisplayRules, NextLine) {
    struct Case {
        DisplayLines lines;
        int from;
        std::vector<int> then;
    } cases[] = {
        {{"1", "2", "3", "4"}, 0, {1, 2, 3, 0, 1}},
        {{"1", "", "3", ""}, 0, {2, 0, 2, 0}},
        {{"1", "", "", ""}, 0, {0, 0}},
        {{"1", "", "", "4"}, 0, {3, 0}},
    };
    for (const Case& c : cases) {
        int at = c.from;
        std::vector<int> seen;
        // The assignment inside the call makes each search start where the last one ended.
        for (size_t i = 0; i < c.then.size(); ++i) seen.push_back(at = NextDisplayLine(c.lines, at));
        EXPECT_EQ(seen, c.then);
    }
}

// The rate is count * 3600000 / elapsed, cut to a whole number: 7 sheets in 3600001 ms come to
// just under 7 and give 6. No elapsed time gives 0 rather than a division by zero.
TEST(ThroughputRules, Arithmetic) {
    struct Case {
        uint64_t count, elapsed, rate;
    } cases[] = {
        {0, 0, 0},
        {5, 0, 0},
        {1999, 3600000, 1999},
        {1, 1000, 3600},
        {1, 3, 1200000},
        {7, 3600001, 6},                          // truncated
        {4000000000ull, 3600000, 4000000000ull},  // beyond 32 bits in the product and the rate
        {UINT64_MAX / 1000, 1, UINT64_MAX},       // saturates instead of wrapping
    };
    for (const Case& c : cases) EXPECT_EQ(SheetsPerHour(c.count, c.elapsed), c.rate) << c.count << "/" << c.elapsed;
}

// Tenths are cut, not rounded, so 1999 ms shows 1.9, and the trailing space is part of the text.
// Hours grow past two digits: 4294967396 ms are 1193 hours, 2 minutes and 47.396 seconds.
TEST(ThroughputRules, ElapsedFormat) {
    struct Case {
        uint64_t ms;
        const char* text;
    } cases[] = {
        {0, "00:00:00.0 "},
        {99, "00:00:00.0 "},
        {1999, "00:00:01.9 "},
        {61234, "00:01:01.2 "},
        {3599999, "00:59:59.9 "},
        {3600000, "01:00:00.0 "},
        // Past the 49.7 days a 32-bit millisecond tick holds.
        {4294967296ull + 100, "1193:02:47.3 "},
    };
    for (const Case& c : cases) EXPECT_EQ(ElapsedTimeText(c.ms), c.text) << c.ms;
}

// The meter counts the gaps since the first sheet, not the sheets, so the first shows 0 and the
// second 1. One gap of 1800 ms makes 3600000 / 1800 = 2000 an hour.
TEST(ThroughputRules, MeterWithInjectedClock) {
    uint64_t now = 5000000000ull;  // far beyond 32 bits: an origin there must still work
    ThroughputMeter meter([&] { return now; });
    auto first = meter.OnSheet();
    EXPECT_TRUE(first.first);
    EXPECT_EQ(first.count, "0 ");
    EXPECT_EQ(first.rate, "") << "the first sheet shows no rate";
    now += 1800;
    auto second = meter.OnSheet();
    EXPECT_EQ(second.count, "1 ");
    EXPECT_EQ(second.rate, "2000 ");
    EXPECT_EQ(meter.Elapsed(), "00:00:01.8 ");

    // 2000 sheets evenly over one hour show 1999 at the last.
    meter.Reset();
    // The clock may jump back here because the next sheet after Reset() becomes the new origin.
    now = 0;
    ThroughputMeter::SheetTexts last;
    for (int i = 0; i < 2000; ++i) {
        // Sheet i comes at i / 1999 of an hour, which puts the last, 1999, at exactly 3600000 ms.
        // The cast comes first because 1999 * 3600000 does not fit a 32-bit int.
        now = static_cast<uint64_t>(i) * 3600000 / 1999;
        last = meter.OnSheet();
    }
    EXPECT_EQ(last.count, "1999 ");
    EXPECT_EQ(last.rate, "1999 ");
    EXPECT_EQ(meter.Elapsed(), "01:00:00.0 ");
    // Count() gives the sheets themselves, one more than the gaps shown in the text.
    EXPECT_EQ(meter.Count(), 2000u);
}

}  // namespace

// Each rate is the number of gaps in the window times 3600000 over the time they span. Until four
// gaps exist the window uses those it has, so the second sheet already gives a rate.
TEST(ThroughputRules, RollingRateOverTheLastSheets) {
    RollingRate rolling(4, 6);  // over 4 gaps, 6 rates kept
    uint64_t now = 5000000000ull;
    rolling.OnSheet(now);
    EXPECT_TRUE(rolling.Rates().empty()) << "one sheet has no rate";
    // Four sheets a second: 14400 an hour from the second sheet on.
    for (int i = 0; i < 4; ++i) rolling.OnSheet(now += 250);
    EXPECT_EQ((std::vector<double>{14400, 14400, 14400, 14400}), rolling.Rates());
    // A 2.25 s stop: the window over it shows 4 sheets in 3 s, and the rate recovers as the stop
    // leaves the window.
    rolling.OnSheet(now += 2250);
    EXPECT_DOUBLE_EQ(4 * 3600000.0 / 3000, rolling.Rates().back());
    // After these three the window still spans 2250 + 3 * 250 = 3000 ms. The fourth gap pushes the
    // stop out and leaves 4 * 250 = 1000 ms, which is 14400 again.
    for (int i = 0; i < 3; ++i) rolling.OnSheet(now += 250);
    EXPECT_DOUBLE_EQ(4 * 3600000.0 / 3000, rolling.Rates().back()) << "the stop is still in the window";
    rolling.OnSheet(now += 250);
    EXPECT_DOUBLE_EQ(14400, rolling.Rates().back());
    EXPECT_EQ(6u, rolling.Rates().size()) << "only the newest are kept";
    // Sheets within the same millisecond give no rate, never 0 or infinity.
    rolling.Reset();
    rolling.OnSheet(7);
    rolling.OnSheet(7);
    EXPECT_TRUE(rolling.Rates().empty());
    // The second sheet at 7 gave no rate but still counts as a gap, so at 8 there are two gaps in
    // one millisecond.
    rolling.OnSheet(8);
    EXPECT_EQ((std::vector<double>{2 * 3600000.0}), rolling.Rates());
}
