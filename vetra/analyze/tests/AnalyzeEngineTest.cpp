/*
 * Checks the tallies, the start values, the validation and the scan loop without a window or a
 * scanner. UniformSheet supplies records whose counts can be worked out by hand. For the loop,
 * FakeScanner hands out a prepared deck and logs its calls in order, while FakeOperator plays back
 * queued setups and retry answers and keeps the results it is shown. AnalyzeRun holds references
 * to both fakes, so a test creates them first and reads their logs after the run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>

#include "vetra/analyze/AnalyzeEngine.h"
#include "vetra/analyze/AnalyzeRun.h"
#include "testsupport/SheetSourceDouble.h"

namespace {

// A record whose every cell of every row reads `level`, with the given TM counts.
std::unique_ptr<SheetRecord> UniformSheet(uint32_t frontTMs, uint32_t backTMs, uint8_t level) {
    auto r = std::make_unique<SheetRecord>();
    r->Clear();
    r->Side(0).tmCount = frontTMs;
    r->Side(1).tmCount = backTMs;
    // Fills all rows, including those past tmCount, so that a tally running beyond the sheet's own
    // TMs would show up as extra reads.
    for (int s = 0; s < 2; ++s)
        for (int t = 0; t < SheetSide::MaxTMs; ++t)
            for (int c = 0; c < SheetSide::RowBytes; ++c) r->Side(s).rows[t][c] = level;
    return r;
}

// All cells read level 3, so that one counter must equal the total. Cells 40 to 47 are eight,
// giving 80 x 8 x 2 = 1280, and a rectangle of 80 TMs on a sheet of 40 gives 40 x 47 = 1880.
TEST(AnalyzeTallies, RectangleTotals) {
    struct Case {
        AnalyzeRectangle rect;
        uint32_t tmCount;
        uint32_t sheets;
        uint64_t total;
    } cases[] = {
        {{1, 80, 1, 47}, 80, 10, 37600},                                    // 80 TMs x 47 cells x 10 sheets
        {{7, 7, 12, 12}, 80, 1, 1},                                         // one cell
        {{7, 7, 12, 12}, 80, 5, 5},      {{1, 256, 1, 47}, 256, 1, 12032},  // the whole sheet
        {{1, 80, 40, 47}, 80, 2, 1280},  {{1, 80, 1, 47}, 40, 1, 1880},  // rows the sheet does not have are not counted
    };
    for (const Case& c : cases) {
        auto sheet = UniformSheet(c.tmCount, c.tmCount, 3);
        AnalyzeTallies t;
        // Add accumulates, so the same record added five times stands for five sheets.
        for (uint32_t n = 0; n < c.sheets; ++n) t.Add(*sheet, 0, c.rect);
        EXPECT_EQ(t.Total(0), c.total) << c.rect.firstTM << ".." << c.rect.lastTM;
        EXPECT_EQ(t.count[0][3], c.total);
        EXPECT_EQ(t.Total(1), 0u) << "the back was not added";
    }
}

TEST(AnalyzeTallies, CountsEachLevelAtItsIndexAndLevelsAbove15AsF) {
    auto sheet = UniformSheet(2, 2, 0);
    // Row 1: cells 1..16 read 0..15; row 2: raw bytes above 15.
    for (int c = 0; c < 16; ++c) sheet->Side(1).rows[0][c] = static_cast<uint8_t>(c);
    // 16 is the first value past the last counter. 0x80 and 0xFF would be negative as signed
    // bytes, and must still land in the top counter instead of indexing before the array.
    const uint8_t raw[] = {16, 0x7F, 0x80, 0xFF};
    for (int c = 0; c < 4; ++c) sheet->Side(1).rows[1][c] = raw[c];
    AnalyzeTallies t;
    t.Add(*sheet, 1, AnalyzeRectangle{1, 1, 1, 16});
    for (int level = 0; level < 16; ++level) EXPECT_EQ(t.count[1][level], 1u) << level;
    // Without the reset, level 15 would keep its one read from the first row and end at 5 instead
    // of 4.
    t.Clear();
    t.Add(*sheet, 1, AnalyzeRectangle{2, 2, 1, 4});
    EXPECT_EQ(t.count[1][15], 4u);
    EXPECT_EQ(t.Total(1), 4u);
}

TEST(AnalyzeTallies, PercentFormat) {
    AnalyzeTallies t;
    EXPECT_EQ(FormatPercent(t.Percent(0, 0)), "  0.00") << "an empty side shows 0, right-aligned in six";
    t.count[0][0] = 1;
    t.count[0][1] = 2;
    EXPECT_EQ(FormatPercent(t.Percent(0, 0)), " 33.33");
    EXPECT_EQ(FormatPercent(t.Percent(0, 1)), " 66.67");
    // Drops the three earlier reads; with them, 7 of 10 would give 70.00 instead of the full
    // six-character 100.00.
    t.count[0] = {};
    t.count[0][15] = 7;
    EXPECT_EQ(FormatPercent(t.Percent(0, 15)), "100.00");
    EXPECT_EQ(SheetsScannedText(1), "1 sheet scanned");
    EXPECT_EQ(SheetsScannedText(10), "10 sheets scanned");
}

// The last cell follows each side's own cell count, while the last TM starts at 80 on both sides.
TEST(AnalyzeSettings, StartValues) {
    const AnalyzeSettings two = AnalyzeStartSettings(47, 40, true);
    EXPECT_TRUE(two.side[0]);
    EXPECT_TRUE(two.side[1]);
    EXPECT_EQ(two.rect[0], (AnalyzeRectangle{1, 80, 1, 47}));
    EXPECT_EQ(two.rect[1], (AnalyzeRectangle{1, 80, 1, 40}));
    EXPECT_EQ(two.sheets, 10u);
    EXPECT_FALSE(AnalyzeStartSettings(47, 0, false).side[1]);
}

// Each case spoils a valid set of fields. Where two things are wrong at once, the expected field
// shows which check comes first: the four bounds of a side, its TM range, its cell range, then the
// other side, and the sheets at the end.
TEST(AnalyzeValidation, OrderOfChecks) {
    using namespace AnalyzeControl;
    const uint32_t cells[2] = {47, 40};
    auto good = [] {
        AnalyzeFieldValues v;
        v.side[0] = v.side[1] = true;
        for (int s = 0; s < 2; ++s) {
            v.field[s][0] = 1;
            v.field[s][1] = 1;
            v.field[s][2] = 80;
            // A last cell of 40 suits both the front's 47 cells and the back's 40. It also lets a
            // front first cell of 41 pass its bound and fail only the range check.
            v.field[s][3] = 40;
        }
        v.sheets = 10;
        return v;
    };
    struct Case {
        const char* what;
        std::function<void(AnalyzeFieldValues&)> edit;
        int field;  // 0: valid
        const char* message;
    } cases[] = {
        {"valid", [](AnalyzeFieldValues&) {}, 0, ""},
        {"front first TM 0", [](auto& v) { v.field[0][0] = 0; }, FrontFirstTM,
         "Please enter a number between 1 and 256."},
        {"front first TM text", [](auto& v) { v.field[0][0].reset(); }, FrontFirstTM,
         "Please enter a number between 1 and 256."},
        {"front first cell 48", [](auto& v) { v.field[0][1] = 48; }, FrontFirstCell,
         "Please enter a number between 1 and 47."},
        {"front last TM 257", [](auto& v) { v.field[0][2] = 257; }, FrontLastTM,
         "Please enter a number between 1 and 256."},
        {"front last cell 0", [](auto& v) { v.field[0][3] = 0; }, FrontLastCell,
         "Please enter a number between 1 and 47."},
        {"front fields before the front range",
         [](auto& v) {
             // 90 exceeds the last TM of 80, but the ranges wait until all four bounds have
             // passed, so the 0 in the last cell is reported.
             v.field[0][0] = 90;
             v.field[0][3] = 0;
         },
         FrontLastCell, "Please enter a number between 1 and 47."},
        {"front TM range", [](auto& v) { v.field[0][0] = 81; }, FrontLastTM, "Invalid front TM range."},
        {"front TM range before cell range",
         [](auto& v) {
             // Both ranges of the front are wrong here, and the TM range is reported.
             v.field[0][0] = 81;
             v.field[0][1] = 41;
         },
         FrontLastTM, "Invalid front TM range."},
        {"front cell range", [](auto& v) { v.field[0][1] = 41; }, FrontLastCell, "Invalid front cell range."},
        {"front before back",
         [](auto& v) {
             // The front's cell range fails before the 0 in the back's first TM is looked at.
             v.field[0][1] = 41;
             v.field[1][0] = 0;
         },
         FrontLastCell, "Invalid front cell range."},
        {"back cell bound is the back's", [](auto& v) { v.field[1][3] = 41; }, BackLastCell,
         "Please enter a number between 1 and 40."},
        {"back TM range",
         [](auto& v) {
             v.field[1][2] = 0;
             v.field[1][2] = 1;
             v.field[1][0] = 2;
         },
         BackLastTM, "Invalid back TM range."},
        {"back cell range",
         [](auto& v) {
             v.field[1][1] = 40;
             v.field[1][3] = 39;
         },
         BackLastCell, "Invalid back cell range."},
        {"an unchecked side is not checked",
         [](auto& v) {
             // The 0 would fail on a checked side; with the side off its fields are skipped.
             v.side[1] = false;
             v.field[1][0] = 0;
         },
         0, ""},
        {"sheets last",
         [](auto& v) {
             v.sheets = 0;
             // First and last cell are both 40, a valid single column, which leaves the sheet
             // count as the failure.
             v.field[1][1] = 40;
         },
         Sheets, "Please enter a number between 1 and 9999."},
        {"sheets 10000", [](auto& v) { v.sheets = 10000; }, Sheets, "Please enter a number between 1 and 9999."},
        {"sheets 9999", [](auto& v) { v.sheets = 9999; }, 0, ""},
    };
    for (const Case& c : cases) {
        AnalyzeFieldValues v = good();
        c.edit(v);
        AnalyzeSettings settings = AnalyzeStartSettings(47, 40, true);
        const AnalyzeSettings before = settings;
        const auto failure = ValidateAnalyzeFields(v, cells, settings);
        if (c.field == 0) {
            // The message is read only when the check fails, that is, when failure holds a value.
            ASSERT_FALSE(failure) << c.what << ": " << failure->message;
            // The start settings end at cell 47, so a 40 here proves that the typed value was
            // stored.
            EXPECT_EQ(settings.rect[0], (AnalyzeRectangle{1, 80, 1, 40})) << c.what;
            EXPECT_EQ(settings.side[1], v.side[1]) << c.what;
            EXPECT_EQ(settings.sheets, *v.sheets) << c.what;
        } else {
            ASSERT_TRUE(failure) << c.what;
            EXPECT_EQ(failure->field, c.field) << c.what;
            EXPECT_EQ(failure->message, c.message) << c.what;
            // rfind with position 0 tests for a prefix: the flag must be set exactly for the
            // messages beginning with "Please".
            EXPECT_EQ(failure->numberRange, std::string(c.message).rfind("Please", 0) == 0) << c.what;
            // The typed last cell of 40 differs from the 47 in the settings, so a front stored
            // before a later back or sheet failure would be noticed.
            EXPECT_EQ(settings.rect[0], before.rect[0]) << c.what << ": settings kept on a failure";
            EXPECT_EQ(settings.sheets, before.sheets) << c.what;
        }
    }
}

// Feeds prepared sheets; records the calls.
class FakeScanner : public SheetSourceDouble {
public:
    std::deque<std::shared_ptr<SheetRecord>> deck;
    bool ready = true;
    std::vector<std::string> calls;
    bool WaitUntilReady() override {
        calls.push_back("wait");
        return ready;
    }
    bool ReadSheet(SheetRecord& record, int stacker) override {
        EXPECT_EQ(stacker, 1) << "read into the main stacker";
        // Logged before the deck is checked, so a failed read counts as a read too.
        calls.push_back("read");
        if (deck.empty()) return false;
        record = *deck.front();
        deck.pop_front();
        return true;
    }
    bool FlushTransport(int stacker) override {
        calls.push_back("flush" + std::to_string(stacker));
        return true;
    }
    bool SetReady(bool ready) override {
        calls.push_back(ready ? "ready" : "unready");
        return true;
    }
};

// Stands in for the windows. Setup and AskRetry take their answers from queues, and StopPressed is
// derived from the number of progress updates, which ties a stop to a particular sheet.
class FakeOperator : public AnalyzeOperator {
public:
    std::deque<std::function<bool(AnalyzeSettings&)>> setups;
    std::deque<bool> retryAnswers;
    std::vector<std::string> questions;
    std::vector<AnalyzeTallies> results;
    int stopAfter = -1;  // StopPressed turns true after this many updates
    int updates = 0;
    int progressShown = 0, progressCompleted = 0;

    bool Setup(AnalyzeSettings& settings) override {
        // An empty queue acts as Cancel, which is what lets AnalyzeRun::Run leave its loop.
        if (setups.empty()) return false;
        // Copied out first, because pop_front destroys the stored function.
        auto f = setups.front();
        setups.pop_front();
        return f(settings);
    }
    bool AskRetry(const std::string& q) override {
        questions.push_back(q);
        const bool a = retryAnswers.empty() ? false : retryAnswers.front();
        if (!retryAnswers.empty()) retryAnswers.pop_front();
        return a;
    }
    void ShowProgress(uint32_t) override { ++progressShown; }
    void UpdateProgress(uint32_t) override { ++updates; }
    // The default of -1 never stops. With 2, the sheet of the second update is still read, and the
    // stop is seen before the third.
    bool StopPressed() override { return stopAfter >= 0 && updates >= stopAfter; }
    void CompleteProgress() override { ++progressCompleted; }
    void ShowResults(const AnalyzeSettings&, const AnalyzeTallies& t) override { results.push_back(t); }
};

// Ten sheets alternate between levels 1 and 12, so each level gets five: 5 x 80 x 47 = 18800 on
// the front. The back has 40 cells and totals 32000.
TEST(AnalyzeRun, TalliesEverySheetAndShowsResults) {
    FakeScanner scanner;
    for (int i = 0; i < 10; ++i) scanner.deck.push_back(UniformSheet(80, 80, static_cast<uint8_t>(i % 2 ? 12 : 1)));
    FakeOperator op;
    op.setups.push_back([](AnalyzeSettings& s) {
        s.rect[0].lastCell = 47;
        return true;
    });
    AnalyzeRun run(scanner, op, 47, 40, true);
    run.Run();
    ASSERT_EQ(op.results.size(), 1u);
    EXPECT_EQ(op.results[0].Total(0), 37600u);
    EXPECT_EQ(op.results[0].count[0][1], 18800u);
    EXPECT_EQ(op.results[0].count[0][12], 18800u);
    EXPECT_EQ(op.results[0].Total(1), 80u * 40 * 10);
    EXPECT_EQ(scanner.calls.back(), "flush-1");
    EXPECT_EQ(op.progressCompleted, 1);
}

// The rectangle ends at TM 80, so 79 is one short. A side that is switched off may have any number
// of TMs, as the cases with 10 and 0 show, and no question is asked about it.
TEST(AnalyzeRun, TooFewTimingMarks) {
    struct Case {
        const char* what;
        bool front, back;
        uint32_t frontTMs, backTMs;
        std::deque<bool> answers;
        std::vector<std::string> questions;
        bool completed;
    } cases[] = {
        {"front short, No",
         true,
         true,
         79,
         80,
         {false},
         {"Not enough timing marks on front side of sheet.  Retry?"},
         false},
        {"front tested first",
         true,
         true,
         79,
         79,
         {false},
         {"Not enough timing marks on front side of sheet.  Retry?"},
         false},
        {"back short", true, true, 80, 79, {false}, {"Not enough timing marks on back side of sheet.  Retry?"}, false},
        {"front off: only the back is tested", false, true, 10, 80, {}, {}, true},
        {"back off", true, false, 80, 0, {}, {}, true},
        {"Yes reads again",
         true,
         true,
         79,
         80,
         {true},
         {"Not enough timing marks on front side of sheet.  Retry?"},
         true},
    };
    for (const Case& c : cases) {
        FakeScanner scanner;
        scanner.deck.push_back(UniformSheet(c.frontTMs, c.backTMs, 5));
        scanner.deck.push_back(UniformSheet(80, 80, 5));  // the sheet a retry reads
        FakeOperator op;
        op.retryAnswers = c.answers;
        AnalyzeRun run(scanner, op, 47, 40, true);
        // Scan is called directly here, so the start values that Run would set have to be put in
        // by hand.
        run.Settings() = AnalyzeStartSettings(47, 40, true);
        run.Settings().side[0] = c.front;
        run.Settings().side[1] = c.back;
        run.Settings().sheets = 1;
        EXPECT_EQ(run.Scan(), c.completed) << c.what;
        EXPECT_EQ(op.questions, c.questions) << c.what;
        if (!c.questions.empty()) {
            // The transport is flushed before the question; Yes readies the scanner again.
            const auto& k = scanner.calls;
            // The log runs wait, read, flush-1 and, after a Yes, ready and a second read, which
            // puts the flush at index 2 and the ready at index 3.
            EXPECT_EQ(k[2], "flush-1") << c.what;
            if (c.completed) {
                EXPECT_EQ(k[3], "ready") << c.what;
            }
        }
        EXPECT_EQ(op.progressCompleted, 1) << c.what << ": the progress window closes in every case";
    }
}

// In the read failure case the deck holds two sheets, so the third read fails. A stop after two
// updates prevents the third read; a stop after three is noticed only after the loop, when the
// three sheets are already tallied, and the results are still withheld.
TEST(AnalyzeRun, NoResultsAfterStopFailedReadOrCancelledWait) {
    struct Case {
        const char* what;
        bool ready;
        int deckSize;
        int stopAfter;
        int reads;
    } cases[] = {
        {"wait cancelled", false, 5, -1, 0},
        {"read fails", true, 2, -1, 3},
        {"stop pressed", true, 5, 2, 2},
        {"stop while the last sheet was read", true, 5, 3, 3},
    };
    for (const Case& c : cases) {
        FakeScanner scanner;
        scanner.ready = c.ready;
        for (int i = 0; i < c.deckSize; ++i) scanner.deck.push_back(UniformSheet(80, 80, 5));
        FakeOperator op;
        op.stopAfter = c.stopAfter;
        // Only one setup is queued, so the second call cancels and Run returns after a single
        // scan.
        op.setups.push_back([](AnalyzeSettings& s) {
            s.sheets = 3;
            return true;
        });
        AnalyzeRun run(scanner, op, 47, 40, true);
        run.Run();
        EXPECT_TRUE(op.results.empty()) << c.what;
        EXPECT_EQ(std::count(scanner.calls.begin(), scanner.calls.end(), "read"), c.reads) << c.what;
        // The loop does not go back to the start value of 10 sheets after an unfinished scan.
        EXPECT_EQ(run.Settings().sheets, 3u) << c.what << ": the setup returns with the same settings";
    }
}

}  // namespace
