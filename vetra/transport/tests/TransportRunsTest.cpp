// The print and select stacker runs over the batch fake: what each sheet gets, and that the
// transport is flushed after the sheets however the run ends.
#include <gtest/gtest.h>

#include "testsupport/DeckBatch.h"
#include "simulator/rs232/RS232Simulator.h"
#include "vetra/transport/TransportRuns.h"

namespace {

// Writes each transport call down as a line of text, while DeckBatch supplies the sheets, the
// stops and the failures. One object serves as both of the scanner arguments the runs take, so the
// calls made through either end up in one list and their order can be compared as a whole.
struct FakeTransport : DeckBatch {
    std::vector<std::string> transport;  // prints, stacks and orientation, in order
    bool WaitUntilReady() override { return DeckBatch::WaitUntilReady(); }
    bool SetReady(bool r) override { return DeckBatch::SetReady(r); }
    bool ReadSheet(SheetRecord& record, int stacker) override {
        EXPECT_EQ(stacker, 0) << "read to no stacker: the run stacks it";
        // Noted before the read is tried, so a failed read leaves its entry too and the tests can
        // see that nothing was printed or stacked after it.
        transport.push_back("read");
        return DeckBatch::ReadSheet(record, stacker);
    }
    // Passed on without an entry, so a run that read this way would show no "read" in the list.
    bool ReadSheetCheckingTMs(SheetRecord& record, int f, int b, int s) override {
        return DeckBatch::ReadSheetCheckingTMs(record, f, b, s);
    }
    bool FlushTransport(int stacker) override {
        transport.push_back("flush");
        return DeckBatch::FlushTransport(stacker);
    }
    bool SetPrintInverted(int mode) override {
        transport.push_back("inverted " + std::to_string(mode));
        return true;
    }
    // The text is taken by its length and not up to a terminator, so a wrong length would show in
    // the entry.
    bool Print(const char* text, int length, int position) override {
        transport.push_back("print " + std::string(text, static_cast<size_t>(length)) + " @" +
                            std::to_string(position));
        return true;
    }
    bool StackSheet(int stacker) override {
        transport.push_back("stack " + std::to_string(stacker));
        return true;
    }
};

// stopBefore and failAt count sheets from 0, with -1 for none. Stopping before 1 leaves one whole
// sheet; failing at 1 leaves a second "read" with no print or stack after it, and the flush still
// follows. If the wait for ready is cancelled, nothing at all reaches the transport, not even the
// orientation.
TEST(PrintSheets, EachSheetIsPrintedThenStackedAndTheTransportFlushedHoweverTheRunEnds) {
    struct Case {
        const char* what;
        bool ready;
        int stopBefore, failAt;
        std::vector<std::string> transport;
    } cases[] = {
        {"completed",
         true,
         -1,
         -1,
         {"inverted 1", "read", "print AB @7", "stack 1", "read", "print AB @7", "stack 1", "flush"}},
        {"stopped", true, 1, -1, {"inverted 1", "read", "print AB @7", "stack 1", "flush"}},
        {"read failed", true, -1, 1, {"inverted 1", "read", "print AB @7", "stack 1", "read", "flush"}},
        {"ready cancelled", false, -1, -1, {}},
    };
    for (const Case& c : cases) {
        FakeTransport scanner;
        scanner.Load(MakeDemoDeck(2, 1, 0));
        scanner.ready = c.ready;
        scanner.stopBefore = c.stopBefore;
        scanner.failAt = c.failAt;
        PrintTestSettings settings;
        settings.text = "AB";
        // The position and the inversion are both switched on so that they show in the entries, as
        // "@7" and as the one "inverted 1" ahead of the first read.
        settings.usePosition = true;
        settings.position = 7;
        settings.invert = true;
        settings.sheets = 2;
        RunPrintSheets(scanner, scanner, settings);
        EXPECT_EQ(scanner.transport, c.transport) << c.what;
    }
}

// With the main stacker left out the sheets go to 2, 3, 2, 3. The name is printed before the sheet
// is stacked, so it has to be that of the stacker the sheet is about to enter.
TEST(StackerSheets, TheCycleAndTheNamesPrinted) {
    FakeTransport scanner;
    scanner.Load(MakeDemoDeck(4, 1, 0));
    SelectStackerSettings settings;
    settings.stackers = StackerChoice{false, true, true};
    settings.print = true;
    settings.sheets = 4;
    EXPECT_EQ(RunStackerSheets(scanner, scanner, settings), BatchResult::Completed);
    const std::vector<std::string> expected = {
        "read", "print SELECT STACKER @0", "stack 2", "read", "print SECONDARY SELECT STACKER @0", "stack 3",
        "read", "print SELECT STACKER @0", "stack 2", "read", "print SECONDARY SELECT STACKER @0", "stack 3",
        "flush"};
    EXPECT_EQ(scanner.transport, expected);
    // The first argument decides whether the select stacker is chosen at the start; the main
    // stacker is chosen even when only the second argument is true.
    EXPECT_EQ(SelectStackerStartSettings(true, false).stackers.select, true);
    EXPECT_EQ(SelectStackerStartSettings(true, false).stackers.secondary, false);
    EXPECT_EQ(SelectStackerStartSettings(false, true).stackers.main, true);
}

// The thickness test hands the judgement to the host in the way of the model's link, lists each
// sheet with its running number, counts nothing for a failed read and starts again from 1 once
// cleared.
TEST(ThicknessTestRun, SetsUpPerLinkAndListsEachSheetAgainstTheRange) {
    // Both kinds of set-up run through the same sheets: one model gets a thickness mode, the other
    // the limits 0 to 15. The lines must come out alike, since the judging against the range is
    // done on the host.
    for (const auto& [model, setUp] : {std::pair{ModelCorvanLucen4, std::string("mode 1")},
                                       std::pair{ModelCorvan15USB, std::string("limits 0 15")}}) {
        SCOPED_TRACE(setUp);
        struct Fake : FakeTransport {
            bool SetThicknessMode(int mode) override {
                transport.push_back("mode " + std::to_string(mode));
                return true;
            }
            bool SetThicknessLimits(int low, int high) override {
                transport.push_back("limits " + std::to_string(low) + " " + std::to_string(high));
                return true;
            }
            // This test reads straight into stacker 1, which the base class would report as a
            // failure, so its version is bypassed. That also keeps "read" entries out of the list
            // and leaves the set-up call alone in it.
            bool ReadSheet(SheetRecord& record, int stacker) override {
                EXPECT_EQ(stacker, 1) << "read into the main stacker";
                return DeckBatch::ReadSheet(record, stacker);
            }
        } scanner;
        std::vector<SimulatedSheet> deck = MakeDemoDeck(3, 1, 0);
        // Gives the sheets 1, 4 and 7: too thin, in range and too thick for 2 to 6.
        for (size_t i = 0; i < deck.size(); ++i) deck[i].record.thickness = static_cast<uint32_t>(1 + 3 * i);
        scanner.Load(deck);
        // Counted from 0, so the three sheets are read and the fourth read fails.
        scanner.failAt = 3;
        auto record = std::make_unique<SheetRecord>();
        ThicknessTestRun run(scanner, ThicknessRange{2, 6}, *record);
        run.SetUp(model);
        EXPECT_EQ(scanner.transport, std::vector<std::string>{setUp});
        EXPECT_EQ(run.ReadOne(), ThicknessLine(1, 1, {2, 6}));
        EXPECT_EQ(run.ReadOne(), ThicknessLine(2, 4, {2, 6}));
        // A new limit holds from the next sheet on; the two lines already returned were judged by
        // the old one.
        run.ChooseMax(3);
        EXPECT_EQ(run.Range(), (ThicknessRange{2, 3}));
        EXPECT_EQ(run.ReadOne(), ThicknessLine(3, 7, {2, 3}));
        EXPECT_EQ(run.ReadOne(), std::nullopt) << "the failed read";
        // Three sheets and not four: the failed read added nothing.
        EXPECT_EQ(run.Thicknesses(), (std::vector<uint32_t>{1, 4, 7}));
        run.Clear();
        EXPECT_TRUE(run.Thicknesses().empty());
        std::vector<SimulatedSheet> more = MakeDemoDeck(1, 1, 0);
        more[0].record.thickness = 5;
        scanner.Load(more);
        // Clear() drops the sheets but keeps the range, so 5 is judged against 2 to 3.
        EXPECT_EQ(run.ReadOne(), ThicknessLine(1, 5, {2, 3})) << "the count starts again";
    }
}

// The throughput test's reading: ready first, then sheets into the main stacker until the
// worker is told to stop or a read fails; only read sheets are counted.
TEST(ThroughputSheets, ReadsUntilToldToStopOrAReadFails) {
    // keepGoing is asked before each read, so a stopAfter of 0 ends the run without any read. In
    // the failing case stopAfter equals the size of the deck and is not reached, which leaves the
    // failure as the only way out.
    struct Case {
        const char* what;
        int stopAfter;  // keepGoing turns false once this many sheets were counted
        int failAt;
        int counted;
    } cases[] = {{"stopped", 2, -1, 2}, {"read failed", 9, 3, 3}, {"stopped before the first", 0, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct Fake : DeckBatch {
            bool ReadSheet(SheetRecord& record, int stacker) override {
                EXPECT_EQ(stacker, 1) << "read into the main stacker";
                return DeckBatch::ReadSheet(record, stacker);
            }
        } scanner;
        scanner.Load(MakeDemoDeck(9, 1, 0));
        scanner.failAt = c.failAt;
        int counted = 0;
        RunThroughputSheets(
            scanner, [&] { return counted < c.stopAfter; }, [&] { ++counted; });
        EXPECT_EQ(counted, c.counted);
        // Ready is awaited once for the whole run and not before each sheet.
        EXPECT_EQ(scanner.calls, std::vector<std::string>{"ready"});
        // The read that fails is tried but not counted: failing at 3 makes four reads and three
        // sheets.
        EXPECT_EQ(scanner.reads, c.failAt >= 0 ? c.failAt + 1 : c.counted);
    }
}

}  // namespace
