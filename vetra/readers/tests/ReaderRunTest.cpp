/*
 * Drives the reader test and the bar code QA run without windows or a scanner. A scripted deck
 * feeds option text through the sheet source interface, and scripted operators answer the setup
 * and progress callbacks from queues. Both sides log what they are asked, so the tests can compare
 * call order, messages, displayed values and the output file. A run asks for setup again after
 * each progress dialog, and an empty setup queue stands for cancelling, which is what ends Run().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vetra/readers/BarCodeQARun.h"
#include "vetra/readers/ReaderTestRun.h"
#include "testsupport/ScratchDirectory.h"
#include "testsupport/FullDeviceWriter.h"
#include "testsupport/SmallFilesystem.h"
#include "testsupport/SheetSourceDouble.h"

namespace {

using Strings = std::vector<std::string>;

// Feeds sheets whose option text holds the given strings; a read past the deck fails.
class DeckScanner : public SheetSourceDouble {
public:
    // Encodes the front sheet the way ReaderStrings reads it: a NUL after each string and one more
    // as the empty string that ends the list. A sheet with no strings becomes a single NUL, which
    // is a successful read without labels; an empty deck is a failed read.
    bool ReadSheet(SheetRecord& record, int stacker) override {
        EXPECT_EQ(stacker, 1) << "read into the main stacker";
        calls.push_back("read");
        if (deck.empty()) return false;
        std::string text;
        for (const std::string& s : deck.front()) text += s + '\0';
        text += '\0';
        // The copy is cut at the size of the area, while the length below holds the uncut size.
        std::memcpy(record.optionText, text.data(), std::min(text.size(), sizeof record.optionText));
        record.optionTextLength = static_cast<uint32_t>(text.size());
        deck.pop_front();
        return true;
    }
    bool WaitUntilReady() override {
        calls.push_back("wait");
        return ready;
    }
    bool FlushTransport(int stacker) override {
        calls.push_back("flush " + std::to_string(stacker));
        return true;
    }
    bool SetReady(bool) override {
        calls.push_back("ready");
        return true;
    }
    int GetReaderOption() override { return option; }

    // Sheets still to be read, front first. What remains after a run shows how far it got.
    std::deque<Strings> deck;
    int option = 1;
    bool ready = true;
    // The calls in the order received; tests compare the whole list, so an extra or misplaced call
    // fails.
    Strings calls;
};

// Scans `scans` sheets in each progress dialog, then closes it.
class TestOperator : public ReaderTestOperator {
public:
    // The kind is logged before the queue is checked, so the cancelled setup is logged as well:
    // one accepted setup gives two entries.
    bool Setup(ReaderOutputSettings& settings, const ReaderTestRun& run) override {
        kinds.push_back(run.ReaderKindText());
        if (setups.empty()) return false;
        settings = setups.front();
        setups.pop_front();
        return true;
    }
    void ShowError(const std::string& text) override { messages.push_back(text); }
    // Text is recorded after a failed read too. That shows what the dialog would still display
    // when no new sheet arrived.
    void RunProgress(ReaderTestRun& run) override {
        for (int i = 0; i < scans; ++i) {
            run.StartScan();
            scanned.push_back(run.ScanSheet());
            if (run.Test() == ReaderTest::OpticalCharacter)
                texts.push_back(run.CharacterText());
            else
                texts.push_back(run.Labels().At(0, 0).text + "|" + run.Labels().At(1, 0).text);
        }
        positionsShown = run.ShowPositions();
    }
    std::deque<ReaderOutputSettings> setups;
    int scans = 1;
    Strings kinds, messages, texts;
    std::vector<bool> scanned;
    bool positionsShown = false;
};

TEST(ReaderTestRun, BarCodeTestShowsLabelsAndCopiesEveryString) {
    ScratchDirectory folder;
    DeckScanner scanner;
    scanner.option = 2;
    // The marker "1 <<" takes no label slot, so CODE 39 becomes label 1 of channel 1 and X label 1
    // of channel 2. The second sheet has nothing for channel 2, and the old X must be gone.
    scanner.deck = {{"1 <<", "1 [117]CODE 39", "2 X"}, {"12345"}};
    TestOperator op;
    op.scans = 3;  // the third read fails: the dialog waits
    const std::string path = folder.File("labels.dat");
    op.setups.push_back({true, path});
    // These settings are replaced by the ones the operator hands back, so the output goes to path
    // and not to "kept".
    ReaderOutputSettings settings{true, "kept"};
    ReaderTestRun run(ReaderTest::BarCode, settings, scanner, op);
    run.Run();
    EXPECT_EQ(op.kinds, (Strings{"BCR-II", "BCR-II"}));
    EXPECT_EQ(op.scanned, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(op.texts, (Strings{"CODE 39|X", "12345|", "12345|"}));
    EXPECT_TRUE(op.positionsShown);
    EXPECT_TRUE(op.messages.empty());
    // The file gets the strings as received, markers, channel digits and brackets included. Each
    // is quoted on its own CRLF line, with a blank line after each sheet, and the failed third
    // read adds nothing.
    EXPECT_EQ(ScratchDirectory::Read(path), "\"1 <<\"\r\n\"1 [117]CODE 39\"\r\n\"2 X\"\r\n\r\n\"12345\"\r\n\r\n");
    // The scanner is made ready before each read, including the one that fails, and the transport
    // is flushed once after the dialog has closed.
    EXPECT_EQ(scanner.calls, (Strings{"ready", "read", "ready", "read", "ready", "read", "flush -1"}));
}

TEST(ReaderTestRun, OutputSwitchedOffOnEveryStartAndOpticalText) {
    DeckScanner scanner;
    // The optical reader's text is the same with or without the channel prefix.
    scanner.deck = {{"1 HELLO"}, {"HELLO"}};
    TestOperator op;
    op.scans = 2;
    op.setups.push_back({false, "x.dat"});
    // The caller's settings start with output on and must be off after the run.
    ReaderOutputSettings settings{true, "kept.dat"};
    ReaderTestRun run(ReaderTest::OpticalCharacter, settings, scanner, op);
    run.Run();
    EXPECT_FALSE(settings.outputToFile);
    EXPECT_EQ(op.texts, (Strings{"HELLO", "HELLO"}));
    EXPECT_EQ(op.kinds, (Strings{"", ""}));  // the optical test asks no reader kind
}

// A file that cannot be created shows the creation message and the setup again; a write that
// fails shows one message, the test goes on and the previous file stays.
TEST(ReaderTestRun, OutputFailures) {
    ScratchDirectory folder;
    // room 0: a working device; 10: one that fills up.
    for (size_t room : {size_t{0}, size_t{10}}) {
        const std::string path = folder.Write("kept.dat", "previous");
        DeckScanner scanner;
        for (int i = 0; i < 4; ++i) scanner.deck.push_back({"1 CODE 39"});
        TestOperator op;
        op.scans = 4;
        // The folder "missing" is never created, so opening this output fails and the setup is
        // asked for again. The second entry then supplies a path that works.
        op.setups.push_back({true, folder.File("missing/x.dat")});
        op.setups.push_back({true, path});
        ReaderOutputSettings settings;
        // The run gets its file writer from this function, which lets the test put in one that
        // runs out of room. The run owns the writer it is given.
        ReaderTestRun run(ReaderTest::BarCode, settings, scanner, op, [room] {
            return std::unique_ptr<AtomicFileWriter>(room ? new FullDeviceWriter(room) : new AtomicFileWriter);
        });
        run.Run();
        // The creation message comes first in both passes. The write message follows once,
        // although four sheets were scanned after the file was opened.
        Strings expected = {UnableToCreateOutput};
        if (room) expected.push_back(UnableToWriteOutput);
        EXPECT_EQ(op.messages, expected) << room;
        EXPECT_EQ(op.scanned, (std::vector<bool>{true, true, true, true})) << room;
        std::string written;
        for (int i = 0; i < 4; ++i) written += "\"1 CODE 39\"\r\n\r\n";
        // When writing fails, the old content must survive whole; otherwise all four sheets
        // replace it.
        EXPECT_EQ(ScratchDirectory::Read(path), room ? "previous" : written) << room;
    }
}

// A real full disk with the program's own writers: one message, the test goes on, and the
// previous file stays byte for byte.
TEST(ReaderTestRun, AFullDiskKeepsThePreviousFile) {
    SmallFilesystem disk;
    // Mounting needs rights that the account running the tests may lack, so the test is skipped
    // there, not failed.
    if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    const std::string previous(3000, 'p');
    const std::string path = disk.Write("kept.dat", previous);
    // The old file is written before the disk is filled, as there would be no room for it
    // afterwards.
    disk.Fill();
    DeckScanner scanner;
    for (int i = 0; i < 4; ++i) scanner.deck.push_back({"1 CODE 39"});
    TestOperator op;
    op.scans = 4;
    op.setups.push_back({true, path});
    ReaderOutputSettings settings;
    ReaderTestRun run(ReaderTest::BarCode, settings, scanner, op, PlainFileWriters());
    run.Run();
    EXPECT_EQ(op.messages, Strings{UnableToWriteOutput});
    EXPECT_EQ(op.scanned, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(ScratchDirectory::Read(path), previous);
}

// Answers the QA run's callbacks from a script and records what would have been shown. stopAfter
// and summaryAt are tick counts that trigger a request; -1 never matches, because ticks are
// counted from 1.
class QAOperator : public BarCodeQAOperator {
public:
    bool Setup(BarCodeQASettings& settings, const BarCodeQARun& run) override {
        positions.push_back(run.Positions());
        if (setups.empty()) return false;
        settings = setups.front();
        setups.pop_front();
        return true;
    }
    void ShowError(const std::string& text) override { messages.push_back("error: " + text); }
    void ShowWarning(const std::string& text) override { messages.push_back("warning: " + text); }
    // The run advances one Tick() at a time until that returns false. Requests are made between
    // ticks and take effect in a later one. The view is saved after the loop, so it holds the
    // final state of the run.
    void RunProgress(BarCodeQARun& run) override {
        int ticks = 0;
        while (run.Tick()) {
            if (++ticks == stopAfter) run.RequestStop();
            if (ticks == summaryAt) run.RequestSummary();
        }
        views.push_back(run.Progress());
        sheets.push_back(run.Statistics().Sheets());
    }
    void RefreshProgress(const BarCodeQARun& run) override { refreshes.push_back(run.Statistics().Sheets()); }
    void ShowPositionSummary(const Strings& lines) override { summaries.push_back(lines); }
    void ShowChart(const BarCodeQARun&) override {}

    std::deque<BarCodeQASettings> setups;
    int stopAfter = -1;
    int summaryAt = -1;
    std::vector<Strings> positions;
    Strings messages;
    std::vector<BarCodeQARun::View> views;
    std::vector<uint32_t> sheets, refreshes;
    std::vector<Strings> summaries;
};

std::string Field(const BarCodeQARun::View& view, int id) {
    for (const auto& f : view.fields)
        if (f.id == id) return f.text;
    return "<none>";
}

TEST(BarCodeQARun, PositionReaderRunShowsFieldsAndSummary) {
    ScratchDirectory folder;
    DeckScanner scanner;
    scanner.option = 2;
    // Four labels are expected on each sheet. The first has all four, the second has "*" in place
    // of label 2, and the third has only label 1. Good reads are 4 + 3 + 1 = 8 of 12, the 66.7
    // checked below.
    scanner.deck = {{"[100]012345678905", "[300]A012345B", "[40]012345", "[7]CODE 39"},
                    {"[120]012345678905", "*", "012345", "[9]CODE 39"},
                    {"012345678905"}};
    QAOperator op;
    op.summaryAt = 1;
    const std::string out = folder.File("qa.dat");
    op.setups.push_back({"30", {true, out}});
    BarCodeQASettings settings;
    BarCodeQARun run(settings, scanner, op);
    run.Run();
    ASSERT_EQ(op.views.size(), 1u);
    const auto& view = op.views[0];
    EXPECT_EQ(op.sheets, std::vector<uint32_t>{3});  // the fourth read failed and ended the run
    EXPECT_EQ(view.rows, 4u);
    EXPECT_FALSE(view.twoChannels);
    EXPECT_TRUE(view.showPositions);
    EXPECT_EQ(Field(view, 4000), "BCR-II");
    EXPECT_EQ(Field(view, 4001), "Label Data/Position");
    EXPECT_EQ(Field(view, 4002), "012345678905");
    EXPECT_EQ(Field(view, 4003), "");
    EXPECT_EQ(Field(view, 4008), "");  // the last sheet's label had no position
    EXPECT_EQ(Field(view, 4023), "UPC-A");
    EXPECT_EQ(Field(view, 4029), "3");
    EXPECT_EQ(Field(view, 4036), "2");  // CODABAR: one good, two bad
    EXPECT_EQ(Field(view, 4042), "33.3");
    EXPECT_EQ(Field(view, 4021), "3");
    EXPECT_EQ(Field(view, 4022), "66.7");  // 8 of 12
    // Each line holds label, lowest and highest position, separated by tabs. Label 1 was seen at
    // 100 and 120. Label 3 had a position only on the first sheet, so the second must not widen
    // its range to 0.
    const Strings summary = {"1\t100\t120", "2\t300\t300", "3\t40\t40", "4\t7\t9"};
    // Asked for after the first sheet, shown after the second (the third brought no position),
    // and again at the end of the run.
    EXPECT_EQ(op.summaries, (std::vector<Strings>{summary, summary}));
    // Unlike the reader test, the QA writes the text without its position. Labels that did not
    // arrive are written as empty quotes, so each sheet takes four lines and a blank one.
    EXPECT_EQ(ScratchDirectory::Read(out),
              "\"012345678905\"\r\n\"A012345B\"\r\n\"012345\"\r\n\"CODE 39\"\r\n\r\n"
              "\"012345678905\"\r\n\"*\"\r\n\"012345\"\r\n\"CODE 39\"\r\n\r\n"
              "\"012345678905\"\r\n\"\"\r\n\"\"\r\n\"\"\r\n\r\n");
    EXPECT_EQ(op.positions[0], (Strings{"25", "30", "53", "62", "67", "75", "80"}));
}

TEST(BarCodeQARun, TwoChannelTitlesWarningAndStop) {
    DeckScanner scanner;
    scanner.option = 1;
    const Strings both = {"1 A012345678905", "1 A012345B", "1 012345", "1 CODE 39",
                          "2 A012345678905", "2 A012345B", "2 012345", "2 CODE 39"};
    // Channel 1 reads two full sheets of three, 8 of 12 or 66.7%; channel 2 reads one, 4 of 12 or
    // 33.3%. After the second sheet channel 2 stands at exactly 50%, which is not yet below the
    // limit, so the warning comes with the third.
    scanner.deck = {both, {"1 A012345678905", "1 A012345B", "1 012345", "1 CODE 39"}, {}, both};
    QAOperator op;
    op.stopAfter = 3;
    op.setups.push_back({"75", {false, ""}});
    BarCodeQASettings settings;
    BarCodeQARun run(settings, scanner, op);
    run.Run();
    EXPECT_EQ(op.sheets, std::vector<uint32_t>{3});
    // The stop requested after the third sheet must leave the fourth unread.
    EXPECT_EQ(scanner.deck.size(), 1u);
    const auto& view = op.views[0];
    EXPECT_TRUE(view.twoChannels);
    EXPECT_FALSE(view.showPositions);
    EXPECT_EQ(Field(view, 4001), "Channel 1 Label Data (66.7%)");
    EXPECT_EQ(Field(view, 4014), "Channel 2 Label Data (33.3%)");
    EXPECT_EQ(op.messages, Strings{"warning: Operating rate for Channel 2 has fallen below 50%"});
    EXPECT_TRUE(op.summaries.empty());
    EXPECT_EQ(op.refreshes, (std::vector<uint32_t>{1, 2, 3}));
}

TEST(BarCodeQARun, NoExpectedLabelsNeverScansAndCancelledWaitClosesTheOutput) {
    ScratchDirectory folder;
    DeckScanner scanner;
    // This reader option has no expected labels. Even though the scripted setup is accepted, the
    // run must not open a progress dialog or call the scanner.
    scanner.option = 3;
    QAOperator op;
    op.setups.push_back({"30", {false, ""}});
    BarCodeQASettings settings;
    BarCodeQARun run(settings, scanner, op);
    run.Run();
    EXPECT_TRUE(op.positions[0].empty());
    EXPECT_TRUE(op.views.empty());
    EXPECT_TRUE(scanner.calls.empty());

    DeckScanner notReady;
    notReady.option = 4;
    // The wait for the scanner fails, as if the operator had cancelled it, so neither a read nor a
    // flush may follow.
    notReady.ready = false;
    const std::string path = folder.Write("qa.dat", "previous");
    QAOperator op2;
    op2.setups.push_back({"53", {true, path}});
    BarCodeQARun run2(settings, notReady, op2);
    run2.Run();
    EXPECT_TRUE(op2.views.empty());
    EXPECT_EQ(notReady.calls, Strings{"wait"});
    EXPECT_EQ(ScratchDirectory::Read(path), "");  // created (empty) and closed, as the run asked
}

}  // namespace
