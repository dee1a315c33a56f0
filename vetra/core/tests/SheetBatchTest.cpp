/*
 * Runs RunSheetBatch against a fake that is both the sheet source and the progress window, so
 * calls on either side land in one ordered log. The table test sets up one two-sheet batch per row
 * and compares its result and its exact log text with what the row expects. The record callback
 * writes to the same log, which fixes its place between the reads and the window calls. The second
 * test hands out a single record for three sheets and checks the values seen rather than the log.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vetra/core/SheetBatch.h"

namespace {

// Connection and window of a batch in one call log.
struct FakeBatch : SheetSource, BatchProgress {
    std::string log;
    bool ready = true;
    int stopAt = -1;  // StopPressed is true before this sheet
    int failAt = -1;  // this sheet's read fails
    // Counts StopPressed calls. Fill derives the sheet index from it, so the fake relies on
    // exactly one poll before each read.
    uint32_t polled = 0;

    void Note(const std::string& s) { log += (log.empty() ? "" : " ") + s; }
    bool WaitUntilReady() override {
        Note(ready ? "wait" : "wait-cancelled");
        return ready;
    }
    // Succeeds whatever the ready field holds; only WaitUntilReady can be made to refuse.
    bool SetReady(bool r) override {
        Note(r ? "ready" : "not-ready");
        return true;
    }
    bool ReadSheet(SheetRecord& record, int stacker) override {
        Note("read/" + std::to_string(stacker));
        return Fill(record);
    }
    bool ReadSheetCheckingTMs(SheetRecord& record, int front, int back, int stacker) override {
        Note("readTMs(" + std::to_string(front) + "," + std::to_string(back) + ")/" + std::to_string(stacker));
        return Fill(record);
    }
    bool FlushTransport(int stacker) override {
        Note("flush" + std::to_string(stacker));
        return true;
    }
    // Calls a batch never makes show up in the log.
    bool StackSheet(int) override { return Unexpected("stack"); }
    int GetReaderOption() override { return Unexpected("reader"); }
    bool SetThicknessMode(int) override { return Unexpected("thickness-mode"); }
    bool SetThicknessLimits(int, int) override { return Unexpected("thickness-limits"); }
    bool SetPrintInverted(int) override { return Unexpected("print-inverted"); }
    bool Print(const char*, int, int) override { return Unexpected("print"); }
    bool Display(const char*, int) override { return Unexpected("display"); }
    bool IsDisplayButtonPressed(int) override { return Unexpected("button"); }
    // The false returned here becomes 0 for GetReaderOption. The entry in the log is what makes a
    // row fail.
    bool Unexpected(const std::string& call) {
        Note("unexpected-" + call);
        return false;
    }
    void Open(uint32_t total) override { Note("open" + std::to_string(total)); }
    void Update(uint32_t index) override { Note("sheet" + std::to_string(index)); }
    // The count is compared before it is raised, so stopAt 0 matches the first poll and -1 matches
    // none. A poll is logged only when it stops the batch.
    bool StopPressed() override { return static_cast<int>(polled++) == stopAt ? (Note("stop"), true) : false; }
    void Complete() override { Note("complete"); }
    void Close() override { Note("close"); }

    // Both read calls note themselves before coming here, so a failed read still appears in the
    // log. On failure the record is left untouched.
    bool Fill(SheetRecord& record) {
        const int index = static_cast<int>(polled) - 1;
        if (index == failAt) return false;
        // Gives each sheet its own value: at the second read polled is 2, the index is 1 and the
        // count is 101.
        record.Side(0).tmCount = static_cast<uint32_t>(100 + index);
        return true;
    }
};

TEST(SheetBatch, RunsAndEndsAsTheOptionsAndTheOperatorSay) {
    using Start = SheetBatchOptions::Start;
    const struct {
        const char* name;
        Start start;
        bool checkTMs;
        bool flushAfter;
        bool ready;
        // Sheet indexes from 0, with -1 for an event that does not happen.
        int stopAt, failAt, refuseAt;
        BatchResult result;
        // In the logs a flush follows close, and only in completed batches: the stopped and failed
        // rows also set flushAfter yet expect none. A cancelled wait ends before the window opens,
        // so it has no close either.
        const char* log;
    } cases[] = {
        {"plain", Start::WaitUntilReady, false, true, true, -1, -1, -1, BatchResult::Completed,
         "wait open2 sheet0 read/1 got0 sheet1 read/1 got1 complete close flush-1"},
        {"checking TMs", Start::WaitUntilReady, true, true, true, -1, -1, -1, BatchResult::Completed,
         "wait open2 sheet0 readTMs(27,-1)/1 got0 sheet1 readTMs(27,-1)/1 got1 complete close flush-1"},
        {"ready call, no flush", Start::SetReady, false, false, true, -1, -1, -1, BatchResult::Completed,
         "ready open2 sheet0 read/1 got0 sheet1 read/1 got1 complete close"},
        {"no start", Start::Nothing, false, true, true, -1, -1, -1, BatchResult::Completed,
         "open2 sheet0 read/1 got0 sheet1 read/1 got1 complete close flush-1"},
        {"ready check cancelled", Start::WaitUntilReady, false, true, false, -1, -1, -1, BatchResult::Stopped,
         "wait-cancelled"},
        {"stop before the first sheet", Start::WaitUntilReady, false, true, true, 0, -1, -1, BatchResult::Stopped,
         "wait open2 stop close"},
        {"stop before the second sheet", Start::WaitUntilReady, false, true, true, 1, -1, -1, BatchResult::Stopped,
         "wait open2 sheet0 read/1 got0 stop close"},
        {"read fails", Start::WaitUntilReady, true, true, true, -1, 1, -1, BatchResult::Failed,
         "wait open2 sheet0 readTMs(27,-1)/1 got0 sheet1 readTMs(27,-1)/1 close"},
        {"sheet refused", Start::WaitUntilReady, false, true, true, -1, -1, 0, BatchResult::Failed,
         "wait open2 sheet0 read/1 refused0 close"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each row starts the poll count at 0 and the log empty.
        FakeBatch fake;
        fake.ready = c.ready;
        fake.stopAt = c.stopAt;
        fake.failAt = c.failAt;
        SheetBatchOptions options;
        options.sheets = 2;
        options.start = c.start;
        options.checkTMs = c.checkTMs;
        options.expectedFront = 27;
        options.flushAfter = c.flushAfter;
        std::vector<SheetRecord> records(2);
        const BatchResult result = RunSheetBatch(
            fake, fake, options, [&](uint32_t i) -> SheetRecord& { return records.at(i); },
            [&](uint32_t i, SheetRecord& r) {
                EXPECT_EQ(&records[i], &r);  // the record asked for is the one handed back
                EXPECT_EQ(100 + i, r.Side(0).tmCount);
                const bool keep = static_cast<int>(i) != c.refuseAt;
                // Noted before returning, so a refused sheet shows as refused0 with no later read.
                fake.Note((keep ? "got" : "refused") + std::to_string(i));
                return keep;
            });
        EXPECT_EQ(c.result, result);
        EXPECT_EQ(c.log, fake.log);
    }
}

TEST(SheetBatch, OneRecordCanServeEverySheet) {
    FakeBatch fake;
    SheetBatchOptions options;
    options.sheets = 3;
    options.start = SheetBatchOptions::Start::Nothing;
    SheetRecord record{};
    uint32_t sum = 0;
    EXPECT_EQ(BatchResult::Completed, RunSheetBatch(
                                          fake, fake, options, [&](uint32_t) -> SheetRecord& { return record; },
                                          [&](uint32_t, SheetRecord& r) {
                                              sum += r.Side(0).tmCount;
                                              return true;
                                          }));
    // Holds only if each sheet is handed over before the next read overwrites the shared record;
    // three looks at the last value would give 306, not 303.
    EXPECT_EQ(100u + 101u + 102u, sum);
}

}  // namespace
