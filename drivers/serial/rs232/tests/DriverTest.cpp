// The RS-232 drivers against the simulated scanner, through the modules the factory loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "testsupport/RS232DriverBench.h"

namespace {

using Clock = std::chrono::steady_clock;
// Ends the configuration and scan mode commands in the expected byte sequences below. Display and
// print texts end with 0x04 alone, so they do not use it.
const std::vector<uint8_t> trailer = Bytes({0x04, 0x0D, 0x0A});

std::unique_ptr<SheetRecord> NewRecord() {
    // A field that ReadSheet left untouched keeps its 0xA5 bytes and fails the comparison with the
    // expected record; a zeroed record would hide that.
    auto r = std::make_unique<SheetRecord>();
    std::memset(r.get(), 0xA5, sizeof *r);  // ReadSheet must clear it
    return r;
}

// Checks both the type and the full message. The catch is by reference, so a class derived from
// Error also lands here and the message has to tell it apart; an exception of another type leaves
// the helper and fails the test.
template <typename Error>
void ExpectThrowsWithMessage(const std::function<void()>& call, const char* message) {
    try {
        call();
        ADD_FAILURE() << "expected " << message;
    } catch (const Error& e) {
        EXPECT_STREQ(e.message, message);
    }
}

}  // namespace

// ---- what tells the families and models apart ----

TEST(RS232Families, OperationsEachFamilyHasOrLacks) {
    for (const ModelFacts& f : allModels) {
        SCOPED_TRACE(f.name);
        // With the model alone the bench hands over a driver that is already open; passing false
        // as second argument leaves the opening to the test.
        DriverBench bench(f.model);
        OMRScanner* d = bench.driver;
        uint8_t status[50];
        const bool s8 = f.family == ModelFacts::Series8;
        const bool lucen = f.family == ModelFacts::Lucen;

        EXPECT_EQ(d->GetModel(), f.model);
        struct Op {
            const char* name;
            bool implemented;
            std::function<void()> call;
        };
        // The middle column comes from the model facts, so it differs from model to model: a
        // Series8 model must run GetStatus6 and refuse GetStatus, while the other families do the
        // opposite. The arguments are valid ones, so a refusal can't be mistaken for an argument
        // error.
        const Op ops[] = {
            {"GetStatus", !s8, [&] { d->GetStatus(status); }},
            {"GetShortStatus", !s8, [&] { d->GetShortStatus(status); }},
            {"GetStatus6", s8, [&] { d->GetStatus6(status); }},
            {"GetShortStatus6", s8, [&] { d->GetShortStatus6(status); }},
            {"GetStatusPage3", true, [&] { d->GetStatusPage3(status); }},
            {"GetReadModeStatus", lucen, [&] { d->GetReadModeStatus(status); }},
            {"GetFormType", lucen, [&] { d->GetFormType(); }},
            {"SetFormType", lucen, [&] { d->SetFormType(1); }},
            {"GetReadMode", lucen, [&] { d->GetReadMode(); }},
            {"SetReadMode", lucen, [&] { d->SetReadMode(5); }},
            {"SetManualFeed", s8, [&] { d->SetManualFeed(0); }},
            {"SetOpticalCharacterReaderMode", f.opticalCharacterReader,
             [&] { d->SetOpticalCharacterReaderMode(0, false, false); }},
        };
        for (const Op& op : ops) {
            SCOPED_TRACE(op.name);
            if (op.implemented) {
                EXPECT_NO_THROW(op.call());
            } else {
                ExpectThrowsWithMessage<OMRScanner::FunctionNotImplemented>(op.call, "Function Not Implemented Error");
            }
        }
        // Status pages carry the page letter and their length.
        if (!s8) {
            d->GetStatus(status);
            EXPECT_EQ(status[0], 's');
        }
    }
}

TEST(RS232Families, ManualFeed) {
    for (const ModelFacts& f : allModels) {
        SCOPED_TRACE(f.name);
        DriverBench bench(f.model);
        // Two kinds of model have a fixed feed, which the driver answers from what it knows of the
        // model. The third kind can be switched, and there the answer has to come from the
        // scanner's status.
        switch (f.feed) {
        case ModelFacts::Automatic:
        case ModelFacts::Manual:
            EXPECT_EQ(bench.driver->IsManualFeed(), f.feed == ModelFacts::Manual);
            bench.sim->SetConfigLetter(0, 'm');  // the letter means nothing to these models
            EXPECT_EQ(bench.driver->IsManualFeed(), f.feed == ModelFacts::Manual);
            break;
        case ModelFacts::FromStatus: {
            EXPECT_FALSE(bench.driver->IsManualFeed());
            const size_t mark = bench.Mark();
            // The driver reads the status first because the command carries the whole set of
            // letters, not just the changed one. Here the letters "sxs1" become "mxs1", and the
            // current scan mode 'i' is put in front so that the command does not change it.
            bench.driver->SetManualFeed(1);
            // 'e', the scan mode letter, then the letters with the feed letter replaced.
            EXPECT_EQ(bench.SentSince(mark), Bytes("s0") + Bytes("eimxs1") + trailer);
            // The driver's answer and the simulator's stored letter are both checked, so the
            // command must have been accepted and not merely sent.
            EXPECT_TRUE(bench.driver->IsManualFeed());
            EXPECT_EQ(bench.sim->State().config[0], 'm');
            const size_t again = bench.Mark();
            bench.driver->SetManualFeed(1);
            EXPECT_EQ(bench.SentSince(again), Bytes("s0")) << "already manual: nothing sent";
            EXPECT_THROW(bench.driver->SetManualFeed(2), OMRScanner::InvalidArgument);
            bench.driver->SetManualFeed(0);
            EXPECT_FALSE(bench.driver->IsManualFeed());
            break;
        }
        }
    }
}

TEST(RS232Families, ReaderOptionFromStatusByte2) {
    for (const ModelFacts& f : allModels) {
        SCOPED_TRACE(f.name);
        DriverBench bench(f.model, false);
        for (uint8_t bits = 0; bits < 8; ++bits) {
            // The bits are set while the driver is closed, so the status that Open() reads already
            // carries them. The pattern is also the index of the expected option: bits 5 is
            // compared with readerOption[5].
            bench.sim->SetReaderBits(bits);
            bench.Open();
            EXPECT_EQ(bench.driver->GetReaderOption(), f.readerOption[bits]) << "bits " << int(bits);
            bench.driver->Close();
        }
    }
}

TEST(RS232Families, ScanModeLetterO) {
    for (const ModelFacts& f : allModels) {
        SCOPED_TRACE(f.name);
        DriverBench bench(f.model);
        if (f.opticalCharacterReader) {
            // Index 6 is 'o' in "adehinotwx", counting from 0.
            bench.driver->SetScanMode(6);
            EXPECT_EQ(bench.driver->GetScanMode(), 6);
        } else {
            EXPECT_THROW(bench.driver->SetScanMode(6), OMRScanner::InvalidArgument);
            bench.sim->SetScanModeLetter('o');  // set at the panel
            // A letter set at the panel bypasses the argument check of SetScanMode, so the driver
            // meets a mode its model does not have. That is an unexpected answer from the scanner
            // and not the caller's mistake, hence the different error.
            EXPECT_THROW(bench.driver->GetScanMode(), OMRScanner::UnexpectedError);
        }
    }
}

TEST(RS232Families, StackersAndFlush) {
    for (const ModelFacts& f : allModels) {
        SCOPED_TRACE(f.name);
        DriverBench bench(f.model);
        // Three sheets, one for each successful read below: the first two are stacked as they are
        // read and the third is left for the flush.
        bench.sim->Deck().Set(MakeDemoDeck(3, 2, 2));
        bench.driver->SetReady(true);
        bench.driver->ReadSheet(nullptr, 1, false);
        if (f.selectStacker) {
            bench.driver->ReadSheet(nullptr, 2, false);
        } else {
            // The refusal must come before any sheet is fed. If one of these calls took a sheet,
            // the hopper would run out before the read with stacker 0 further down.
            EXPECT_THROW(bench.driver->ReadSheet(nullptr, 2, false), OMRScanner::InvalidArgument);
            EXPECT_THROW(bench.driver->StackSheet(2), OMRScanner::InvalidArgument);
            EXPECT_THROW(bench.driver->FlushTransport(2), OMRScanner::InvalidArgument);
            bench.driver->ReadSheet(nullptr, 1, false);
        }
        bench.driver->ReadSheet(nullptr, 0, false);  // stays in the transport
        const size_t mark = bench.Mark();
        // The flush ends in the stack command 0x12, and 0x1B stands before it just for models that
        // have a select stacker.
        bench.driver->FlushTransport(-1);
        // The last stacker of the model: the select stacker, or the main one where there is none.
        const auto expected = f.selectStacker ? Bytes({0x0E, 0x1B, 0x12}) : Bytes({0x0E, 0x12});
        EXPECT_EQ(bench.SentSince(mark), expected);
        const std::vector<int> stacked = {1, f.selectStacker ? 2 : 1, f.selectStacker ? 2 : 1};
        // The third entry comes from the flush, since the read with stacker 0 stacked nothing. A
        // model with a select stacker logs 1, 2, 2 and one without logs 1, 1, 1.
        EXPECT_EQ(bench.sim->Log().stacked, stacked);
        EXPECT_THROW(bench.driver->StackSheet(3), OMRScanner::InvalidArgument);
        // Stacker 0 means "leave the sheet in the transport" to ReadSheet, which makes no sense
        // for a flush, so it is refused here although ReadSheet accepts it.
        EXPECT_THROW(bench.driver->FlushTransport(0), OMRScanner::InvalidArgument);
    }
}

TEST(RS232Families, ConfigurationCommandFirstByte) {
    for (const ModelFacts& f : allModels) {
        SCOPED_TRACE(f.name);
        DriverBench bench(f.model);
        // Series8 puts the current scan mode letter after the 'e'; the other families send a space
        // in that place.
        const char first = f.family == ModelFacts::Series8 ? 'i' : ' ';
        size_t mark = bench.Mark();
        // The thickness setting is the third letter: "sxs1" read from the status goes back as
        // "sxh1".
        bench.driver->SetThicknessMode(1);
        EXPECT_EQ(bench.SentSince(mark), Bytes("s0") + Bytes(std::string("e") + first + "sxh1") + trailer);
        EXPECT_TRUE(bench.driver->IsHostThicknessMode());
        mark = bench.Mark();
        bench.driver->SetThicknessMode(1);
        EXPECT_EQ(bench.SentSince(mark), Bytes("s0")) << "already 'h': nothing sent";
        mark = bench.Mark();
        // Print inversion is the fourth letter, '1' or '2'. The 'h' from the step before must
        // still be in the command: letters are taken from a fresh status, so one setting does not
        // undo another.
        bench.driver->SetPrintInverted(1);
        EXPECT_EQ(bench.SentSince(mark), Bytes("s0") + Bytes(std::string("e") + first + "sxh2") + trailer);
        EXPECT_TRUE(bench.driver->IsPrintInverted());
        bench.driver->SetThicknessMode(0);
        bench.driver->SetPrintInverted(0);
        EXPECT_FALSE(bench.driver->IsHostThicknessMode());
        EXPECT_FALSE(bench.driver->IsPrintInverted());
        EXPECT_THROW(bench.driver->SetThicknessMode(2), OMRScanner::InvalidArgument);
        EXPECT_THROW(bench.driver->SetPrintInverted(-1), OMRScanner::InvalidArgument);
    }
}

// How each model waits for a sheet that does not come.
TEST(RS232Families, SheetWaitOfReadSheet) {
    const Model picks[] = {ModelCorvan3, ModelCorvan2};
    for (Model m : picks) {
        const ModelFacts& f = FactsOf(m);
        SCOPED_TRACE(f.name);
        DriverBench bench(m);
        bench.sim->SetManualFeedTimeout(60000);
        bench.driver->SetReady(true);
        std::vector<int32_t> states;
        // The sheet is fed from inside the callback, so it can't arrive before the driver has
        // reported the wait. Returning true tells the driver to go on waiting.
        bench.driver->SetWaitCallback([&](int32_t* s) {
            states.push_back(*s);
            if (*s == WaitGoesOn) bench.sim->Deck().Add(MakeDemoSheet(1, 3, 3).record);
            return true;
        });
        if (f.waitsForSheet) {
            // Hand fed: the callback hears of the wait after one per-byte timeout, then
            // the sheet fed meanwhile is read.
            const auto start = Clock::now();
            auto record = NewRecord();
            bench.driver->ReadSheet(record.get(), 1, false);
            // Two sheet timeouts less 100 ms of slack: a sheetTimeoutMs of 1000 would demand at
            // least 1900 ms. There is no upper bound, so a slow machine does not fail the test.
            EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(f.sheetTimeoutMs * 2 - 100));
            EXPECT_EQ(states, (std::vector<int32_t>{WaitBegins, WaitGoesOn, WaitEnds}));
            EXPECT_EQ(*record, MakeDemoSheet(1, 3, 3).record);
        } else {
            // An automatic feeder with an empty hopper and a silent line: no waiting.
            bench.sim->SetStandingFault(SheetFault::Silence);
            EXPECT_THROW(bench.driver->ReadSheet(nullptr, 1, false), OMRScanner::DeviceReadTimeout);
            // The callback is installed for this model too, yet it must not be called: the silence
            // goes straight to the program as a timeout.
            EXPECT_TRUE(states.empty());
        }
    }
}

// ---- reading sheets ----

TEST(RS232Driver, ReadsDeckIntoRecordsOnEveryModel) {
    for (const ModelFacts& f : allModels) {
        SCOPED_TRACE(f.name);
        DriverBench bench(f.model);
        // Covers a middling sheet, a long one and one with nothing on the back. At 256 rows of 48
        // digits a side takes 12288 bytes, within the 16384 of SideSectionCapacity, and both sides
        // together take 24576 of the 32768 in SheetReplyCapacity.
        const auto deck = std::vector<SimulatedSheet>{MakeDemoSheet(0, 40, 40, true), MakeDemoSheet(1, 256, 256, true),
                                                      MakeDemoSheet(2, 12, 0, false)};
        bench.sim->Deck().Set(deck);
        bench.driver->SetReady(true);
        for (const SimulatedSheet& expected : deck) {
            auto record = NewRecord();
            // A good read returns the character '0', which is 48, not the number zero.
            EXPECT_EQ(bench.driver->ReadSheet(record.get(), 1, false), '0');
            EXPECT_EQ(*record, expected.record);
        }
        EXPECT_EQ(bench.sim->Log().stacked, (std::vector<int>{1, 1, 1}));
        EXPECT_EQ(bench.sim->State().sheetsFed, 3u);
    }
}

TEST(RS232Driver, CommandErrorsComeInTheirOrderAfterRecordAndStacking) {
    // The first fault belongs to the sheet, the second to the scanner until it is cleared. Setting
    // both at once shows which one the driver reports: skew comes before thickness, thickness
    // before jam, and jam before read head. The pairs use both columns, so the order can't depend
    // on where a fault came from.
    const struct {
        const char* what;
        SheetFault sheetFault;
        SheetFault standingFault;
        const char* message;
    } cases[] = {
        {"skew", SheetFault::Skew, SheetFault::None, "Command Skew Error"},
        {"thickness", SheetFault::Thickness, SheetFault::None, "Command Thickness Error"},
        {"jam", SheetFault::Jam, SheetFault::None, "Command Jam Error"},
        {"read head", SheetFault::ReadHead, SheetFault::None, "Command Read Head Error"},
        {"skew before jam", SheetFault::Skew, SheetFault::Jam, "Command Skew Error"},
        {"thickness before jam", SheetFault::Jam, SheetFault::Thickness, "Command Thickness Error"},
        {"jam before read head", SheetFault::ReadHead, SheetFault::Jam, "Command Jam Error"},
        {"skew before thickness", SheetFault::Thickness, SheetFault::Skew, "Command Skew Error"},
    };
    const Model picks[] = {ModelCorvanLucen4, ModelCorvan8, ModelCorvan4};
    for (Model m : picks) {
        DriverBench bench(m);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(FactsOf(m).name) + ": " + c.what);
            // Readied first: the sheet that jammed in the case before goes back to the hopper,
            // which is then loaded anew.
            bench.driver->SetReady(true);
            bench.sim->Deck().Set({SimulatedSheet{MakeDemoSheet(7, 5, 5, true).record, c.sheetFault}});
            bench.sim->SetStandingFault(c.standingFault);
            // Lets the bytes of SetReady arrive before the log is cleared; a late one would
            // otherwise count as part of the read.
            bench.Sync();
            bench.sim->ClearReceived();
            // The bench serves every case of a model and its log keeps growing, so the check below
            // compares growth and not a total.
            const size_t stackedBefore = bench.sim->Log().stacked.size();
            auto record = NewRecord();
            try {
                bench.driver->ReadSheet(record.get(), 1, false);
                ADD_FAILURE() << "no error";
            } catch (const OMRScanner::CommandError& e) {
                // The catch takes the whole CommandError group; the message shows which member of
                // it was thrown.
                EXPECT_STREQ(e.message, c.message);
            }
            EXPECT_EQ(*record, MakeDemoSheet(7, 5, 5, true).record) << "the record is filled before the error";
            const std::vector<uint8_t> sent = bench.sim->Received();
            const std::vector<uint8_t> fullStatus{'s', '0'};
            const auto stack = std::find(sent.begin(), sent.end(), uint8_t{0x12});
            const auto status = std::search(sent.begin(), sent.end(), fullStatus.begin(), fullStatus.end());
            ASSERT_NE(stack, sent.end()) << "no stack command";
            // Both iterators point into the same vector, so the smaller one was sent first. With
            // no "s0" in the log, status would be the end iterator.
            EXPECT_LT(stack, status) << "the sheet is stacked before the status is read";
            // A sheet that jammed stays in the path, whatever the host says.
            const bool jams = c.sheetFault == SheetFault::Jam || c.standingFault == SheetFault::Jam;
            // A jam from either source keeps the sheet in the path, so the log grows by one in the
            // other cases and not at all here, even though the stack command was sent.
            EXPECT_EQ(bench.sim->Log().stacked.size(), stackedBefore + (jams ? 0 : 1));
            // A standing fault outlives the sheet and would otherwise spoil the next case.
            bench.sim->SetStandingFault(SheetFault::None);
        }
    }
}

TEST(RS232Driver, HopperEmptyAndNotReady) {
    DriverBench bench(ModelCorvan3);
    // Not made ready: the scanner refuses to feed.
    bench.sim->Deck().Set(MakeDemoDeck(1));
    ExpectThrowsWithMessage<OMRScanner::CommandNotReadyError>([&] { bench.driver->ReadSheet(nullptr, 1, false); },
                                                              "Command Not Ready Error");
    // The refused read must not have made the scanner ready as a side effect.
    EXPECT_FALSE(bench.driver->IsReady());
    bench.driver->SetReady(true);
    EXPECT_TRUE(bench.driver->IsReady());
    // A sheet on which the scanner drops out of ready stays in the hopper.
    bench.sim->Deck().FaultNext(SheetFault::NotReady);
    // The sheet must not be lost: after the next SetReady the same sheet 0 is read, which the
    // comparison with MakeDemoSheet(0) shows.
    EXPECT_THROW(bench.driver->ReadSheet(nullptr, 1, false), OMRScanner::CommandNotReadyError);
    bench.driver->SetReady(true);
    auto record = NewRecord();
    bench.driver->ReadSheet(record.get(), 1, false);
    EXPECT_EQ(*record, MakeDemoSheet(0).record);
    // The end of the deck.
    ExpectThrowsWithMessage<OMRScanner::CommandInputHopperEmptyError>(
        [&] { bench.driver->ReadSheet(record.get(), 1, false); }, "Command Input Hopper Empty Error");
    // The record held sheet 0 a moment ago, so these values show that it was cleared although the
    // read failed. With no option field the decoder leaves just the closing '\0', which gives a
    // length of 0 + 1.
    EXPECT_EQ(record->optionTextLength, 1u);
    EXPECT_EQ(record->Side(0).tmCount, 0u);
    // The operator's switch overrides the host.
    bench.driver->SetReady(true);
    // SetReady(true) went through just before, so the false answer can come from nothing but the
    // operator's switch.
    bench.sim->SetOperatorReady(false);
    EXPECT_FALSE(bench.driver->IsReady());
}

TEST(RS232Driver, DamagedRepliesAreAskedForAgain) {
    DriverBench bench(ModelCorvan4);
    bench.driver->SetReady(true);

    // Once damaged: one repeat request and a good record.
    bench.sim->Deck().Set({SimulatedSheet{MakeDemoSheet(3).record, SheetFault::DamagedReply}});
    size_t mark = bench.Mark();
    auto record = NewRecord();
    bench.driver->ReadSheet(record.get(), 1, false);
    EXPECT_EQ(*record, MakeDemoSheet(3).record);
    // 0x11 asks for the sheet, 0x1A for the same reply again and 0x12 stacks. The repeat must not
    // be a second 0x11, which would feed another sheet.
    EXPECT_EQ(bench.SentSince(mark), Bytes({0x11, 0x1A, 0x12}) + Bytes("s0"));

    // Four damaged replies in a row are still recovered on the fifth.
    bench.sim->Deck().Set(MakeDemoDeck(1));
    // The limit is five replies in all: the first and four repeats. Four damaged ones leave the
    // fifth to succeed.
    bench.sim->DamageNextReplies(4);
    bench.driver->ReadSheet(record.get(), 1, false);
    EXPECT_EQ(*record, MakeDemoSheet(0).record);

    // Five: the driver gives up.
    bench.sim->Deck().Set(MakeDemoDeck(1));
    mark = bench.Mark();
    bench.sim->DamageNextReplies(5);
    ExpectThrowsWithMessage<OMRScanner::DeviceReadError>([&] { bench.driver->ReadSheet(record.get(), 1, false); },
                                                         "Device Read Error");
    // The fifth damaged reply ends the read without another 0x1A. Neither the stack command nor
    // the status query follows, because the exception leaves ReadSheet before them.
    EXPECT_EQ(bench.SentSince(mark), Bytes({0x11, 0x1A, 0x1A, 0x1A, 0x1A}));

    // Status queries never ask again.
    mark = bench.Mark();
    bench.sim->DamageNextReplies(1);
    EXPECT_THROW(bench.driver->IsReady(), OMRScanner::DeviceReadError);
    EXPECT_EQ(bench.SentSince(mark), Bytes("s0"));
    // The damaged reply was still consumed up to its end, so the next query gets its own reply and
    // not a leftover.
    EXPECT_NO_THROW(bench.driver->IsReady());
}

TEST(RS232Driver, SilentScannerTimesOut) {
    DriverBench bench(ModelCorvanLucen4);
    // Silences a single command, so the second IsReady at the end can show that the driver works
    // again after a timeout.
    bench.sim->SilenceNextCommands(1);
    const auto start = Clock::now();
    try {
        bench.driver->IsReady();
        ADD_FAILURE() << "no timeout";
    } catch (const OMRScanner::DeviceError& e) {  // caught by group, still the full text
        EXPECT_NE(dynamic_cast<const OMRScanner::DeviceReadTimeout*>(&e), nullptr);
        // The text names the device, which differs from bench to bench, so it is put together here
        // instead of being a constant.
        EXPECT_EQ(std::string(e.message), "Device Read Timeout on virtual:" + bench.lineName);
    }
    // A lower bound only: it shows that the driver waited for the reply and did not fail at once.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(950));
    EXPECT_NO_THROW(bench.driver->IsReady());
}

TEST(RS232Driver, WaitCallbackOfRawRead) {
    struct Case {
        const char* what;
        int goOnBeforeGivingUp;  // state-1 calls answered true before false
        bool feedOnGoOn;         // a sheet is put in the hopper at the first state-1 call
        std::vector<int32_t> states;
    };
    const Case cases[] = {
        {"gives up at once", 0, false, {WaitBegins, WaitGoesOn, WaitEnds}},
        {"gives up after two", 2, false, {WaitBegins, WaitGoesOn, WaitGoesOn, WaitGoesOn, WaitEnds}},
        {"sheet fed while waiting", 5, true, {WaitBegins, WaitGoesOn, WaitEnds}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DriverBench bench(ModelPellamScore);
        bench.driver->SetReady(true);
        std::vector<int32_t> states;
        int goOn = 0;
        // The driver reports its state through the pointer and goes by the result while the wait
        // goes on. With goOnBeforeGivingUp at 2 the answers are 0 < 2, 1 < 2 and then 2 < 2, which
        // is false, so WaitGoesOn appears three times before WaitEnds.
        bench.driver->SetWaitCallback([&](int32_t* s) {
            states.push_back(*s);
            if (*s != WaitGoesOn) return true;
            // Feeds at the first of these calls only, since goOn is counted up in the return
            // below. The limit of 5 in that case leaves room to spare, so the wait ends through
            // the sheet and not by giving up.
            if (c.feedOnGoOn && goOn == 0) bench.sim->Deck().Add(MakeDemoSheet(4, 2, 2).record);
            return goOn++ < c.goOnBeforeGivingUp;
        });
        std::vector<uint8_t> raw(32768);
        uint32_t count = 0;
        if (c.feedOnGoOn) {
            bench.driver->ReadSheetRaw(raw.data(), static_cast<uint32_t>(raw.size()), &count, 150, 1);
            const auto text = RS232Simulator::SheetReplyText(MakeDemoSheet(4, 2, 2));
            // The raw read hands over the reply text with its section letters and digits, not a
            // decoded record. CR LF is gone and runs are expanded by then.
            EXPECT_EQ(std::vector<uint8_t>(raw.begin(), raw.begin() + count), text);
            // A raw read ends with the stack command and does not wait for an answer, so the log
            // is looked at after a Sync. ReadSheet needs none: its status query comes after the
            // stack command.
            bench.Sync();
            EXPECT_EQ(bench.sim->Log().stacked, std::vector<int>{1});
        } else {
            // Giving up through the callback is the program's own decision and has its own error;
            // it must not look like a device timeout. WaitEnds is still reported before the
            // exception gets out.
            ExpectThrowsWithMessage<OMRScanner::DocumentReadAborted>(
                [&] { bench.driver->ReadSheetRaw(raw.data(), static_cast<uint32_t>(raw.size()), &count, 100, 1); },
                "Document Read Aborted");
        }
        EXPECT_EQ(states, c.states);
    }

    // Without a callback the silence is the error.
    DriverBench bench(ModelCorvan2);
    bench.driver->SetReady(true);
    uint8_t raw[64];
    uint32_t count = 0;
    EXPECT_THROW(bench.driver->ReadSheetRaw(raw, sizeof raw, &count, 100, 1), OMRScanner::DeviceReadTimeout);
}

TEST(RS232Driver, RawReadChecksStatusBeforeStacking) {
    DriverBench bench(ModelCorvan3);
    bench.driver->SetReady(true);
    bench.sim->Deck().Set({SimulatedSheet{MakeDemoSheet(1, 1, 0).record, SheetFault::Jam}, MakeDemoSheet(2, 1, 0)});
    uint8_t raw[200];
    uint32_t count = 0;
    EXPECT_THROW(bench.driver->ReadSheetRaw(raw, sizeof raw, &count, 1000, 1), OMRScanner::CommandJamError);
    // One row of 48 digits and one further byte. The count is valid although the call threw, so a
    // program can look at the sheet that failed.
    EXPECT_EQ(count, 49u);
    bench.Sync();
    EXPECT_TRUE(bench.sim->Log().stacked.empty()) << "a failed raw read does not stack";
    bench.driver->SetReady(true);  // the jam cleared: its sheet back on the hopper
    // Ten bytes are room for a part of the reply. The rest is read up to its CR LF and dropped, so
    // it does not turn up in front of the next reply.
    EXPECT_EQ(bench.driver->ReadSheetRaw(raw, 10, &count, 1000, 2), '0');
    EXPECT_EQ(count, 10u) << "only what fits is stored";
    bench.Sync();
    EXPECT_EQ(bench.sim->Log().stacked, (std::vector<int>{2})) << "the jammed sheet, read again";
    // Had the jammed sheet been skipped, this read would have taken the second one and left the
    // hopper empty.
    EXPECT_EQ(bench.sim->Deck().Size(), 1u) << "the second sheet is still in the hopper";
}

TEST(RS232Driver, DataLostAndNullRecord) {
    DriverBench bench(ModelCorvanLucen2);
    bench.driver->SetReady(true);
    bench.sim->Deck().Set({SimulatedSheet{MakeDemoSheet(5, 4, 4).record, SheetFault::DataLost}, MakeDemoSheet(6)});
    auto record = NewRecord();
    bench.driver->ReadSheet(record.get(), 1, false);
    EXPECT_EQ(record->Side(0).tmCount, 4u);
    // The front arrives as 4 * 48 + 3 = 195 digits: 195 / 48 gives 4 whole rows, and the remainder
    // of 3 is reported as lost, not decoded. This is no error, so ReadSheet returns normally.
    EXPECT_EQ(record->Side(0).dataLost, 3u);
    EXPECT_EQ(record->Side(1).dataLost, 0u);
    // Without a record the sheet is still read, stacked and checked.
    EXPECT_EQ(bench.driver->ReadSheet(nullptr, 2, false), '0');
    // The second entry belongs to the read without a record, so leaving out the record does not
    // leave out the stacking.
    EXPECT_EQ(bench.sim->Log().stacked, (std::vector<int>{1, 2}));
    EXPECT_EQ(bench.sim->Deck().Size(), 0u);
}

// ---- scan modes ----

TEST(RS232Driver, ScanModeSwitchGoesThroughW) {
    DriverBench bench(ModelCorvan3);
    bench.sim->SetScanModeLetter('d');
    const size_t mark = bench.Mark();
    // Index 4 is 'i'. The driver asks for the current mode, goes to 'w', asks again to see that it
    // took, and then does the same for 'i'. The closing status query confirms the final mode.
    bench.driver->SetScanMode(4);
    EXPECT_EQ(bench.SentSince(mark),
              Bytes("s0") + Bytes("ew") + trailer + Bytes("s0") + Bytes("ei") + trailer + Bytes("s0"));
    EXPECT_EQ(bench.driver->GetScanMode(), 4);

    // Without 'o', which needs the optical character reader. The index is looked up in the full
    // list for that reason: 't' is at 6 in this string but at 7 in "adehinotwx".
    const char letters[] = "adehintwx";
    for (const char* l = letters; *l; ++l) {
        SCOPED_TRACE(*l);
        const int index = static_cast<int>(std::string("adehinotwx").find(*l));
        bench.driver->SetScanMode(index);
        EXPECT_EQ(bench.sim->State().scanMode, *l);
        EXPECT_EQ(bench.driver->GetScanMode(), index);
    }
    // The ten letters have the indexes 0 to 9, so 10 and -1 lie just outside on either side.
    EXPECT_THROW(bench.driver->SetScanMode(10), OMRScanner::InvalidArgument);
    EXPECT_THROW(bench.driver->SetScanMode(-1), OMRScanner::InvalidArgument);
}

TEST(RS232Driver, ScanModeHoldAndRefusal) {
    DriverBench bench(ModelCorvan8);
    // A scanner that holds after a switch gets a proceed, and it is not taken as a read.
    bench.sim->SetHoldAfterModeSwitch(true);
    // The proceed and the request for a sheet are the same byte, 0x11. A sheet waits in the hopper
    // so that a proceed taken for a read would show up in sheetsFed.
    bench.sim->Deck().Set(MakeDemoDeck(1));
    size_t mark = bench.Mark();
    bench.driver->SetScanMode(3);
    EXPECT_EQ(bench.SentSince(mark), Bytes("s0") + Bytes("ew") + trailer + Bytes({0x11}) + Bytes("s0") + Bytes("eh") +
                                         trailer + Bytes({0x11}) + Bytes("s0"));
    EXPECT_EQ(bench.sim->State().sheetsFed, 0u);
    bench.driver->SetReady(true);
    auto record = NewRecord();
    bench.driver->ReadSheet(record.get(), 1, false);
    EXPECT_EQ(*record, MakeDemoSheet(0).record);

    bench.sim->SetHoldAfterModeSwitch(false);
    bench.sim->SetRefuseModeSwitch(true);
    const auto start = Clock::now();
    ExpectThrowsWithMessage<OMRScanner::SetScanModeError>([&] { bench.driver->SetScanMode(4); }, "Set Scan Mode Error");
    // The error must not come at once: the driver gives the scanner time to change over before it
    // decides that the switch was refused.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(450));
}

// ---- display, printer, option data ----

TEST(RS232Driver, DisplayPrintAndOptionData) {
    DriverBench bench(ModelCorvan6);
    size_t mark = bench.Mark();
    // A null text is allowed with length 0 and still sends a complete command, which the simulator
    // logs as an empty text.
    bench.driver->Display(nullptr, 0);
    EXPECT_EQ(bench.SentSince(mark), Bytes({0x07, 0x60, 0x04}));
    bench.driver->Display("READY 1", 7);

    mark = bench.Mark();
    const std::string longText(100, 'P');
    // Text and position are both cut to 63 and not refused: 100 characters become 63, and position
    // 200 goes out as "63". The position command comes first, then the text.
    bench.driver->Print(longText.c_str(), static_cast<int>(longText.size()), 200);
    EXPECT_EQ(bench.SentSince(mark),
              Bytes({0x31}) + Bytes("63") + Bytes({0x04, 0x32}) + Bytes(std::string(63, 'P')) + Bytes({0x04}));
    mark = bench.Mark();
    // At position 0 the position command is left out and just the text is sent.
    bench.driver->Print("AB", 2, 0);
    EXPECT_EQ(bench.SentSince(mark), Bytes({0x32, 'A', 'B', 0x04}));
    bench.driver->Print("X", 1, 7);

    const uint8_t option[] = {'1', '2', '3'};
    bench.driver->SendOptionData(option, sizeof option);
    // The log is copied once, so the last command has to arrive before that.
    bench.Sync();

    const SimulatorLog log = bench.sim->Log();
    EXPECT_EQ(log.displayed, (std::vector<std::string>{"", "READY 1"}));
    EXPECT_EQ(log.printed, (std::vector<std::string>{std::string(63, 'P'), "AB", "X"}));
    EXPECT_EQ(bench.sim->OptionData(), (std::vector<std::vector<uint8_t>>{{'1', '2', '3'}}));
    EXPECT_THROW(bench.driver->Print("AB", -1, 0), OMRScanner::InvalidArgument);
}

TEST(RS232Driver, DisplayButtons) {
    DriverBench bench(ModelCorvan2);
    EXPECT_FALSE(bench.driver->IsDisplayButtonPressed(0));
    bench.sim->SetButton(1, true);
    // Button 1 is down and button 0 is not: the driver must look at the button asked for, not at
    // whether any is pressed.
    EXPECT_FALSE(bench.driver->IsDisplayButtonPressed(0));
    EXPECT_TRUE(bench.driver->IsDisplayButtonPressed(1));
    bench.sim->SetButton(0, true);
    EXPECT_TRUE(bench.driver->IsDisplayButtonPressed(0));
    EXPECT_THROW(bench.driver->IsDisplayButtonPressed(2), OMRScanner::InvalidArgument);
}

// ---- downloads ----

TEST(RS232Driver, ApplicationDownloadWithProgress) {
    DriverBench bench(ModelCorvanLucen2);
    std::vector<uint8_t> image(1000);
    // The cast keeps the low eight bits. As 13 is odd, 256 steps run through every byte value, so
    // the image contains CR, LF and the other control bytes, which must reach the scanner
    // unchanged.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13);
    std::vector<DownloadProgress> progress;
    uint8_t reply[16] = {};
    uint32_t replyCount = 0;
    bench.driver->DownloadApplication(image.data(), static_cast<uint32_t>(image.size()), reply, sizeof reply,
                                      &replyCount, [&](DownloadProgress* p) {
                                          // Stores a copy of the struct, because the pointer is
                                          // good for the duration of the call at most as far as
                                          // this test relies on it.
                                          progress.push_back(*p);
                                          return false;  // ignored
                                      });
    ASSERT_EQ(progress.size(), 5u);
    // State, position and total of each call: one at the start, one after every full 256 bytes,
    // and a last one at the end. The final 1000 - 768 = 232 bytes are reported by the closing call
    // alone.
    const uint32_t expected[][3] = {{0, 0, 1000}, {1, 256, 1000}, {1, 512, 1000}, {1, 768, 1000}, {2, 1000, 1000}};
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].state, expected[i][0]);
        EXPECT_EQ(progress[i].position, expected[i][1]);
        EXPECT_EQ(progress[i].total, expected[i][2]);
    }
    EXPECT_EQ(replyCount, 1u);
    EXPECT_EQ(reply[0], 'G');
    ASSERT_EQ(bench.sim->Log().downloads.size(), 1u);
    EXPECT_EQ(bench.sim->Log().downloads[0], image);
    // A download leaves the scanner in mode 't' and not ready, so a program has to set both again
    // before it reads sheets.
    EXPECT_EQ(bench.sim->State().scanMode, 't');
    EXPECT_FALSE(bench.sim->State().ready);

    bench.sim->SetRefuseDownloads(true);
    ExpectThrowsWithMessage<OMRScanner::DownloadApplicationTranslationError>(
        [&] { bench.driver->DownloadApplication(image.data(), 10, reply, sizeof reply, &replyCount, nullptr); },
        "Download Application Translation Error");
    // The scanner's answer is copied out before the exception is thrown, so the caller can still
    // see why the image was refused.
    EXPECT_EQ(reply[0], 'E');
}

TEST(RS232Driver, RuntimeParameterDownload) {
    struct Case {
        bool refuse;
        bool proceedAfter;
        int proceedsAfterReply;
    };
    // After an accepted download the extra proceed is sent if the caller asked for it. After a
    // refusal it is sent either way, which is why the last two cases both expect 1.
    const Case cases[] = {{false, true, 1}, {false, false, 0}, {true, false, 1}, {true, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "refuse " << c.refuse << " proceed " << c.proceedAfter);
        DriverBench bench(ModelCorvan8);
        bench.sim->SetRefuseDownloads(c.refuse);
        // The zero byte in the middle shows that the length decides how much is sent, not a
        // terminator.
        const uint8_t params[] = {'P', '1', 0x00, 0xFF};
        uint8_t reply[8] = {};
        uint32_t count = 0;
        const size_t mark = bench.Mark();
        if (c.refuse) {
            EXPECT_THROW(bench.driver->DownloadRuntimeParameters(params, sizeof params, reply, sizeof reply, &count,
                                                                 c.proceedAfter),
                         OMRScanner::DownloadRuntimeParameterError);
        } else {
            bench.driver->DownloadRuntimeParameters(params, sizeof params, reply, sizeof reply, &count, c.proceedAfter);
        }
        // The last proceed has no reply that the call waits for; the pause lets it reach the
        // simulator before the bytes are counted.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto sent = bench.SentSince(mark);
        // Bytes after the last mode switch's status poll: proceed (the reply trigger) and maybe one more.
        const auto lastPoll = std::string(sent.begin(), sent.end()).rfind("s0");
        ASSERT_NE(lastPoll, std::string::npos);
        // The 2 takes off the "s0" itself. One proceed triggers the reply, so a case with
        // proceedsAfterReply 1 leaves two bytes after the poll and one with 0 leaves a single
        // byte.
        EXPECT_EQ(static_cast<int>(sent.size() - lastPoll - 2), 1 + c.proceedsAfterReply);
        EXPECT_EQ(bench.sim->Log().downloads.back(), std::vector<uint8_t>(params, params + sizeof params));
        EXPECT_EQ(bench.sim->State().scanMode, 'd');
    }
}

// ---- Lucen read mode and form type, Corvan8 reader set-up ----

TEST(RS232Driver, LucenReadModeAndFormType) {
    DriverBench bench(ModelCorvanLucen2);
    bench.driver->SetReady(true);
    bench.sim->Deck().Set(MakeDemoDeck(4, 2, 2));
    size_t mark = bench.Mark();
    bench.driver->ReadSheet(nullptr, 1, false);
    EXPECT_EQ(bench.SentSince(mark)[0], 0x11) << "defaults: no read mode command";

    // Sends nothing by itself: the mode is stored and goes out with the next ReadSheet. The driver
    // then looks at page 8, sends the command, looks again to see that it took, and asks for the
    // sheet after that. Mode 8 goes out as '3', three above the default of 5.
    bench.driver->SetReadMode(8);
    mark = bench.Mark();
    bench.driver->ReadSheet(nullptr, 1, false);
    EXPECT_EQ(bench.SentSince(mark),
              Bytes("s8") + Bytes({0x1E, '0', '3', '0', '0', 0x04}) + Bytes("s8") + Bytes({0x11, 0x12}) + Bytes("s0"));
    bench.driver->SetFormType(2);
    bench.driver->ReadSheet(nullptr, 1, false);
    // The read mode set earlier must survive a change of the form type, since both travel in one
    // command.
    EXPECT_EQ(bench.sim->State().readMode, '3');
    EXPECT_EQ(bench.sim->State().formType[0], '2');
    uint8_t page8[6];
    bench.driver->GetReadModeStatus(page8);
    // After the page letter come the read mode '3' and the form type '2' that were just set.
    EXPECT_EQ(std::string(page8, page8 + 6), "s32200");

    // A scanner that does not know the mode.
    bench.sim->SetSupportedReadModes("0123");
    // Ten is within the driver's range, so the setter accepts it. That this scanner lacks the mode
    // comes out at the next read.
    bench.driver->SetReadMode(10);
    ExpectThrowsWithMessage<OMRScanner::SetReadModeError>([&] { bench.driver->ReadSheet(nullptr, 1, false); },
                                                          "Set Read Mode Error");
    // The failed read does not roll the settings back: the driver keeps what the program asked for
    // and would try it again.
    EXPECT_EQ(bench.driver->GetReadMode(), 10);
    EXPECT_EQ(bench.driver->GetFormType(), 2);
    // The accepted modes run from 5 to 10, and 4 and 11 are the nearest values outside.
    EXPECT_THROW(bench.driver->SetReadMode(4), OMRScanner::InvalidArgument);
    EXPECT_THROW(bench.driver->SetReadMode(11), OMRScanner::InvalidArgument);
    EXPECT_THROW(bench.driver->SetFormType(3), OMRScanner::InvalidArgument);
    // Settings are plain driver fields: they survive a reopen.
    bench.Reopen();
    EXPECT_EQ(bench.driver->GetReadMode(), 10);
}

TEST(RS232Driver, Corvan8ReaderSetUp) {
    struct Case {
        int font;
        bool spaces, inverted;
        const char* setUp;
    };
    // The font is counted from 0 by the program and from 1 by the scanner, so font 3 becomes "F4".
    // S and M carry spaces and inverted as 0 or 1.
    const Case cases[] = {{0, false, false, "F1S0M0"}, {3, true, false, "F4S1M0"}, {2, false, true, "F3S0M1"}};
    DriverBench bench(ModelCorvan8);
    bench.driver->SetScanMode(3);  // 'h', restored afterwards
    for (const Case& c : cases) {
        bench.driver->SetOpticalCharacterReaderMode(c.font, c.spaces, c.inverted);
        EXPECT_EQ(bench.sim->State().readerSetUp, c.setUp);
        // The set-up needs another scan mode for its download; the driver must return to the mode
        // it found, here 'h'.
        EXPECT_EQ(bench.sim->State().scanMode, 'h');
    }
    EXPECT_THROW(bench.driver->SetOpticalCharacterReaderMode(4, false, false), OMRScanner::InvalidArgument);
    bench.sim->SetRefuseDownloads(true);
    EXPECT_THROW(bench.driver->SetOpticalCharacterReaderMode(1, false, false),
                 OMRScanner::SetOpticalCharacterReaderModeError);
    // The old scan mode is restored on the failing path too, before the error reaches the program.
    EXPECT_EQ(bench.sim->State().scanMode, 'h');
}

TEST(RS232Driver, FailedStatusAtOpenLeavesThePortToClose) {
    DriverBench bench(ModelCorvan6, false);
    // Set before the open, so the reset goes out but the status query after it gets no answer.
    bench.sim->SetStandingFault(SheetFault::Silence);
    EXPECT_THROW(bench.Open(), OMRScanner::DeviceReadTimeout);
    EXPECT_THROW(bench.Open(), OMRScanner::AlreadyOpen) << "the driver stays open";
    // Nonzero shows that there was a port to close after the failed open. Without this call the
    // last Open() would throw AlreadyOpen again, even with the scanner answering.
    EXPECT_NE(bench.driver->Close(), 0);
    bench.sim->SetStandingFault(SheetFault::None);
    EXPECT_NO_THROW(bench.Open());
}
