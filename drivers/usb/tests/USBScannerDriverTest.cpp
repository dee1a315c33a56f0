/*
 * Runs the two USB scanner drivers end to end against a simulated scanner: opening, reader
 * detection, sheet reads, faults, printing, service access and timing. The Scanner helper names a
 * fresh set of virtual lines, points the ports at them, starts the simulator and then makes the
 * driver for the model. A test puts sheets or faults into the simulator, calls the driver, and
 * checks the record it got as well as the simulator's log of commands, breaks and stacked sheets.
 * The driver runs on the test's thread while the device side answers independently, so effects on
 * a board that does not acknowledge are polled for. The last tests use paced lines, where bytes
 * take their real time on the wire.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <chrono>
#include <thread>
#include <cstring>
#include <memory>
#include <string>

#include "drivers/module/ModuleVersion.h"
#include "drivers/usb/USBScannerDriver.h"
#include "simulator/usb/USBSimulator.h"
#include "drivers/serial/VirtualLine.h"

// This test program carries a version of its own, so the version lookup has a file to read.
CORVAN_MODULE_VERSION("9.8.7.6");

namespace {

using Clock = std::chrono::steady_clock;

// Ports count from 0; the reader has one of its own beside the four controller ports.
constexpr int ReaderPort = 0;  // COM1
constexpr int FirstPort = 2;   // COM3..COM6

// The earlier board acknowledges nothing: what it did shows a moment later.
template <typename Pred>
bool Eventually(Pred pred, int ms = 500) {
    // The steady clock keeps the deadline right if the system time is changed during the wait.
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    // The condition is tried before the deadline is looked at, so it runs at least once even with
    // ms 0.
    while (!pred()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int ElapsedMs(Clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// A sheet whose every level tells where it is, with reader text and a thickness.
SimulatedSheet NumberedSheet(int tms, int seed, bool raw = false) {
    SimulatedSheet s;
    s.record.Clear();
    for (int side = 0; side < 2; ++side) {
        SheetSide& sd = s.record.Side(side);
        // The back gets one row more than the front, so sides that were mixed up show in the
        // counts alone.
        sd.tmCount = static_cast<uint32_t>(tms + side);
        // Plain levels stay below 16 to fit a nibble, raw ones below 64. With seed 4, row 2, cell
        // 5 of the back holds (2 + 5 + 4 + 1) % 16 = 12.
        for (int t = 0; t < tms + side; ++t)
            for (int c = 0; c < 48; ++c)
                sd.rows[t][c] = static_cast<uint8_t>(raw ? (t * 3 + c + seed + side) % 64 : (t + c + seed + side) % 16);
    }
    const char text[] = "BC123\0X9\0";
    std::memcpy(s.record.optionText, text, sizeof text - 1);
    // Nine bytes are copied, BC123 and X9 each with its NUL; the tenth is the NUL that closes the
    // list.
    s.record.optionTextLength = 10;
    // Gives 3 to 7: seed 3 makes 6 and seed 4 makes 7, numbers that later tests rely on.
    s.record.thickness = static_cast<uint32_t>(3 + seed % 5);
    return s;
}

// A simulated scanner and the driver for it. Making one redirects the ports for the whole program,
// so a test holds only one at a time.
struct Scanner {
    Scanner(Model model, bool nZeb, USBSimReader reader, bool paced = false) {
        // Counts up over the whole run, so no two scanners share a line name.
        static int serial = 0;
        const std::string base = "usbdrv" + std::to_string(++serial);
        std::string names[4];
        for (int i = 0; i < 4; ++i) {
            names[i] = base + "-" + std::to_string(i);
            PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);
        }
        PortTable::SetOverride(ReaderPort, "virtual:" + base + "-reader");
        USBSimulatorOptions options;
        options.nZeb = nZeb;
        options.reader = reader;
        options.paced = paced;
        // The lines must exist before the driver opens its ports, and the simulator brings them.
        sim = CreateUSBSimulator(model, names, base + "-reader", options);
        if (model == ModelCorvan15USB)
            driver = std::make_unique<Corvan15USB>();
        else
            driver = std::make_unique<Corvan21USB>();
    }
    ~Scanner() {
        driver.reset();  // closes the ports before the lines go
        sim.reset();
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
        PortTable::SetOverride(ReaderPort, "");
    }
    // Most tests need the scanner switched to ready as well; those that examine the open itself
    // call OpenUSB directly.
    void Open(bool detect = false) {
        driver->OpenUSB(FirstPort, detect);
        driver->SetReady(true);
    }

    std::unique_ptr<USBSimulator> sim;
    std::unique_ptr<USBScannerDriver> driver;
};

struct Board {
    Model model;
    bool nZeb;
};
// Test names may hold only letters, digits and underscores and must differ, which rules out the
// board's usual spelling with a hyphen.
std::string BoardName(const ::testing::TestParamInfo<Board>& info) {
    return std::string(info.param.model == ModelCorvan15USB ? "Corvan15" : "Corvan21") +
           (info.param.nZeb ? "NZeb" : "Earlier");
}

// Runs a test once for every pair of model and board, as the two boards use different link
// protocols for the same driver calls.
class EachBoard : public ::testing::TestWithParam<Board> {};
INSTANTIATE_TEST_SUITE_P(USB, EachBoard,
                         ::testing::Values(Board{ModelCorvan15USB, true}, Board{ModelCorvan15USB, false},
                                           Board{ModelCorvan21USB, true}, Board{ModelCorvan21USB, false}),
                         BoardName);

// Ready takes a sheet in the hopper and the operator's switch together; taking either away makes
// IsReady false. A second open is refused, and Close returns 1 only when it closed something.
TEST_P(EachBoard, OpensAndTellsTheBoardApart) {
    Scanner s(GetParam().model, GetParam().nZeb, USBSimReader::None);
    s.Open();
    EXPECT_EQ(s.driver->GetModel(), GetParam().model);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.driver->GetController(i)->IsNZebInterface(), GetParam().nZeb) << i;
    EXPECT_EQ(s.driver->GetReaderOption(), NoReader);
    EXPECT_FALSE(s.driver->IsReady()) << "not ready with an empty input hopper";
    s.sim->Deck().Add(NumberedSheet(1, 4).record);
    EXPECT_TRUE(s.driver->IsReady());
    s.sim->SetOperatorReady(false);
    EXPECT_FALSE(s.driver->IsReady());
    EXPECT_THROW(s.driver->OpenUSB(FirstPort, false), OMRScanner::AlreadyOpen);
    EXPECT_EQ(s.driver->Close(), 1);
    EXPECT_EQ(s.driver->Close(), 0);
    s.driver->OpenUSB(FirstPort, false);  // reopens
    if (!GetParam().nZeb) {
        const auto wake = s.sim->Commands(USBSimulator::Printer);
        ASSERT_FALSE(wake.empty());
        EXPECT_EQ(wake.front(), 0x00) << "the earlier board's controllers are woken at open";
    }
}

// Feeds one sheet per read mode and compares it with the record. Reader text and thickness must
// arrive in every mode, levels only in modes 1 and 2.
TEST_P(EachBoard, ReadsSheetsInEveryReadMode) {
    Scanner s(GetParam().model, GetParam().nZeb, USBSimReader::KindB);
    s.Open(true);
    ASSERT_EQ(s.driver->GetReaderOption(), ReaderKindB);
    for (int mode = 0; mode <= 4; ++mode) {
        SCOPED_TRACE("read mode " + std::to_string(mode));
        // Mode 2 carries a whole byte per cell, so its sheet uses the raw levels up to 63.
        const SimulatedSheet sheet = NumberedSheet(20 + mode, mode, mode == 2);
        s.sim->Deck().Add(sheet);
        s.driver->SetReadMode(mode);
        SheetRecord rec;
        // Filling the record with 0xEE proves that ReadSheet clears it: any byte it left alone
        // would differ from the sheet.
        std::memset(&rec, 0xEE, sizeof rec);
        s.driver->ReadSheet(&rec, 1, false);
        if (mode == 1 || mode == 2) {
            for (int side = 0; side < 2; ++side) {
                EXPECT_EQ(rec.Side(side).tmCount, sheet.record.Side(side).tmCount) << side;
                EXPECT_EQ(rec.Side(side).dataLost, 0u) << side;
                // Compares the full row array and not just tmCount rows, so the unused rows must
                // be zero too.
                EXPECT_EQ(std::memcmp(rec.Side(side).rows, sheet.record.Side(side).rows, sizeof rec.Side(side).rows), 0)
                    << "side " << side;
            }
        } else {
            SheetRecord blank{};
            // Relies on the two sides being the first members of the record; text and thickness
            // come after them and are checked below.
            EXPECT_EQ(std::memcmp(&rec, &blank, 2 * sizeof(SheetSide)), 0) << "no levels in this mode";
        }
        EXPECT_EQ(rec.OptionFields(), (std::vector<std::string>{"BC123", "X9"}));
        EXPECT_EQ(rec.optionTextLength, 10u);
        EXPECT_EQ(rec.thickness, sheet.record.thickness);
    }
    EXPECT_EQ(s.sim->Log().stacked, (std::vector<int>{1, 1, 1, 1, 1}));
}

// One scanner goes through all faults in turn, so each round also proves that the driver can be
// brought back after an error.
TEST_P(EachBoard, ReportsEachSheetFaultWithItsError) {
    struct Case {
        SheetFault fault;
        const char* message;
    };
    const Case cases[] = {
        {SheetFault::StackerFull, "Command Stacker Full Error"},
        {SheetFault::Skew, "Command Skew Error"},
        {SheetFault::Thickness, "Command Thickness Error"},
        {SheetFault::Jam, "Command Jam Error"},
        {SheetFault::NotReady, "Command Not Ready Error"},
        {SheetFault::LightCheck, "Read Head Light Check Error"},
        {SheetFault::DarkCheck, "Read Head Dark Check Error"},
    };
    Scanner s(GetParam().model, GetParam().nZeb, USBSimReader::None);
    s.Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Empties the hopper first, so that a sheet left from the previous fault cannot be fed in
        // place of the new one.
        s.sim->Deck().Set({});
        s.sim->Deck().Add(NumberedSheet(10, 1).record, c.fault);
        SheetRecord rec{};
        try {
            s.driver->ReadSheet(&rec, 1, false);
            ADD_FAILURE() << "no error";
        } catch (const OMRScanner::DocumentReadError& e) {
            EXPECT_STREQ(e.message, c.message);
        }
        // A fault may have left the operator switch off and a sheet in the path; both are put
        // right before the scanner is set ready again.
        s.sim->SetOperatorReady(true);
        s.driver->FlushTransport(-1);
        s.driver->SetReady(true);
    }
    s.sim->Deck().Set({});
    SheetRecord rec{};
    // With no sheet at all the read ends in the hopper-empty error, not in a timeout.
    EXPECT_THROW(s.driver->ReadSheet(&rec, 1, false), OMRScanner::CommandInputHopperEmptyError);
}

// With the last argument true a head's dark check raises no error: the call returns the bed's
// status, 0 here, and the levels are still stored.
TEST_P(EachBoard, NoHeadCheckReturnsBedStatusAndSkipsHeadErrors) {
    Scanner s(GetParam().model, GetParam().nZeb, USBSimReader::None);
    s.Open();
    s.sim->Deck().Add(NumberedSheet(10, 2).record, SheetFault::DarkCheck);
    SheetRecord rec{};
    EXPECT_EQ(s.driver->ReadSheet(&rec, 1, true), 0);
    EXPECT_EQ(rec.Side(0).tmCount, 10u);
}

// After a jam the sheet is in no stacker but still in the path, which the status shows;
// FlushTransport then carries it to the stacker it is given.
TEST_P(EachBoard, JammedSheetIsFedOutByFlushTransport) {
    Scanner s(GetParam().model, GetParam().nZeb, USBSimReader::None);
    s.Open();
    s.sim->Deck().Add(NumberedSheet(10, 2).record, SheetFault::Jam);
    SheetRecord rec{};
    EXPECT_THROW(s.driver->ReadSheet(&rec, 1, false), OMRScanner::CommandJamError);
    EXPECT_TRUE(s.sim->Log().stacked.empty());
    uint8_t status[12] = {};
    if (GetParam().model == ModelCorvan15USB)
        s.driver->GetBedStatus15(status);
    else
        s.driver->GetBedStatus21(status);
    // Bit 0x10 in any one of the three bytes is enough, since the sheet may have stopped at
    // different places.
    EXPECT_TRUE((status[4] | status[5] | status[6]) & 0x10) << "the sheet is still in the path";
    s.driver->FlushTransport(2);
    EXPECT_EQ(s.sim->Log().stacked, (std::vector<int>{2}));
}

// Ten whole rows and 6 cells of an eleventh arrive. The read succeeds, and the caller learns of
// the loss only from dataLost; the partial row sits at index 10, just past tmCount.
TEST_P(EachBoard, DataLostShowsInTheRecord) {
    Scanner s(GetParam().model, GetParam().nZeb, USBSimReader::None);
    s.Open();
    s.sim->Deck().Add(NumberedSheet(10, 2).record, SheetFault::DataLost);
    SheetRecord rec{};
    s.driver->ReadSheet(&rec, 1, false);
    EXPECT_EQ(rec.Side(0).tmCount, 10u);
    EXPECT_EQ(rec.Side(0).dataLost, 6u);
    EXPECT_EQ(rec.Side(0).rows[10][0], 1);
    EXPECT_EQ(rec.Side(1).dataLost, 0u);
}

// The bed acknowledges or accepts 0x10 but never reports its end, so SetReady runs into the short
// end-of-operation timeout, which names the port.
TEST_P(EachBoard, ControllerThatDoesNotEndTheOperationTimesOut) {
    Scanner s(GetParam().model, GetParam().nZeb, USBSimReader::None);
    s.Open();
    s.sim->InjectLinkFault(USBScannerDriver::Bed, USBLinkFault::NoEndOfOperation, 0x10);
    const auto start = Clock::now();
    try {
        s.driver->SetReady(true);
        ADD_FAILURE() << "no error";
    } catch (const OMRScanner::EndOfOperationTimeout& e) {
        EXPECT_EQ(std::string(e.message),
                  std::string("End Of Operation Timeout on ") + s.driver->GetController(0)->GetPort().DevicePath());
    }
    EXPECT_GE(ElapsedMs(start), 100);
    EXPECT_LT(ElapsedMs(start), 400);
}

// Plants a wrong acknowledgement on one command of a sheet read, at the bed or at a head, and
// expects the error to name that controller's port.
TEST(USBDriverLinkFaults, NZebAcknowledgementFaultsRaiseProtocolErrors) {
    struct Case {
        int controller;
        USBLinkFault fault;
        int command;
        const char* expected;
    };
    const Case cases[] = {
        {USBScannerDriver::Bed, USBLinkFault::Nak, 0x13, "Protocol received NAK Error on "},
        {USBScannerDriver::Bed, USBLinkFault::NoAck, 0x13, "Wait for ACK Timeout Error on "},
        {USBScannerDriver::TopHead, USBLinkFault::WrongAck, 0x21, "Protocol ACK Not Received Error (Got 5A) on "},
        {USBScannerDriver::BottomHead, USBLinkFault::NoAck, 0x21, "Wait for ACK Timeout Error on "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // A new scanner for each case, since a broken exchange leaves the link and the sheet in
        // the middle of an operation.
        Scanner s(ModelCorvan21USB, true, USBSimReader::None);
        s.Open();
        s.sim->Deck().Add(NumberedSheet(5, 1));
        s.sim->InjectLinkFault(c.controller, c.fault, c.command);
        try {
            // A null record is allowed: the sheet is read and its data is dropped.
            s.driver->ReadSheet(nullptr, 1, false);
            ADD_FAILURE() << "no error";
        } catch (const OMRScanner::ProtocolError& e) {
            EXPECT_EQ(std::string(e.message),
                      std::string(c.expected) + s.driver->GetController(c.controller)->GetPort().DevicePath());
        }
    }
}

// The wait for a sheet covers the bed and both heads at once, so its message names all three and
// no port. Its limit is 10 s, far above the one for a single command.
TEST(USBDriverLinkFaults, SilentReadEndsAfterTenSecondsWithBedHeadHead) {
    Scanner s(ModelCorvan15USB, true, USBSimReader::None);
    s.Open();
    s.sim->Deck().Add(NumberedSheet(5, 1).record, SheetFault::Silence);
    const auto start = Clock::now();
    try {
        s.driver->ReadSheet(nullptr, 1, false);
        ADD_FAILURE() << "no error";
    } catch (const OMRScanner::EndOfOperationTimeout& e) {
        EXPECT_STREQ(e.message, "End Of Operation Timeout on Bed/Head/Head");
    }
    EXPECT_GE(ElapsedMs(start), 10000);
    EXPECT_LT(ElapsedMs(start), 11000);
}

// With no head reading, only the bed can end the read; on the N-ZEB board a bed whose port
// fails gives no end byte, and the read runs out to the sheet timeout like a silent one.
TEST(USBDriverLinkFaults, NZebBedVanishingWithNoHeadReadingEndsWithBedHeadHead) {
    // Mode 0 leaves both heads out, so no head's port can end the wait before the bed's does.
    Scanner s(ModelCorvan15USB, true, USBSimReader::None);
    s.Open();
    s.driver->SetReadMode(0);
    s.sim->Deck().Add(NumberedSheet(5, 1).record, SheetFault::Silence);
    std::thread unplug([&] {
        // Holds the unplugging back until 0x13 has reached the bed; any earlier and the failure
        // would hit the sending of a command, not the wait for the end.
        Eventually([&] {
            const auto bed = s.sim->Commands(USBSimulator::Bed);
            return std::find(bed.begin(), bed.end(), 0x13) != bed.end();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s.sim->Unplug(USBSimulator::Bed);
    });
    const auto start = Clock::now();
    try {
        s.driver->ReadSheet(nullptr, 1, false);
        ADD_FAILURE() << "no error";
    } catch (const OMRScanner::EndOfOperationTimeout& e) {
        // The expected class is caught before the general one; the other way round the general
        // handler would take every error.
        EXPECT_STREQ(e.message, "End Of Operation Timeout on Bed/Head/Head");
    } catch (const OMRScanner::Error& e) {
        ADD_FAILURE() << "wrong error: " << e.message;
    }
    // The thread refers to the scanner, so it has to finish before the scanner goes out of scope.
    unplug.join();
    EXPECT_GE(ElapsedMs(start), 10000);
}

TEST(USBDriverLinkFaults, ControllerVanishingMidReadGivesOSError) {
    Scanner s(ModelCorvan21USB, false, USBSimReader::None);
    s.Open();
    s.sim->Deck().Add(NumberedSheet(5, 1));
    // The head is cut off after a good open, so the OSError comes out of ReadSheet and not out of
    // OpenUSB.
    s.sim->Unplug(USBScannerDriver::BottomHead);
    EXPECT_THROW(s.driver->ReadSheet(nullptr, 1, false), OMRScanner::OSError);
}

// Every reader kind must be told by its own answers and deliver the same two fields from a sheet.
TEST(USBDriverReader, DetectsEachReaderKind) {
    struct Case {
        USBSimReader kind;
        int option;
    };
    const Case cases[] = {{USBSimReader::KindA, ReaderKindA},
                          {USBSimReader::KindAWithDtr, ReaderKindAWithDtr},
                          {USBSimReader::KindB, ReaderKindB}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        Scanner s(ModelCorvan15USB, true, c.kind);
        s.Open(true);
        EXPECT_EQ(s.driver->GetReaderOption(), c.option);
        s.sim->Deck().Add(NumberedSheet(5, 1));
        SheetRecord rec{};
        s.driver->ReadSheet(&rec, 1, false);
        EXPECT_EQ(rec.OptionFields(), (std::vector<std::string>{"BC123", "X9"}));
        // The reader port stays open across a close, and a new detection finds the reader again.
        s.driver->Close();
        s.driver->OpenUSB(FirstPort, true);
        EXPECT_EQ(s.driver->GetReaderOption(), c.option);
    }
}

// Silence is not an error: the open goes through with no reader set. The repeated attempts show
// only in the time, at least 6 s in all.
TEST(USBDriverReader, SilentReaderGivesNoReaderAfterThreeAttempts) {
    Scanner s(ModelCorvan21USB, true, USBSimReader::KindB);
    s.sim->SetSilent(USBSimulator::Reader, true);
    const auto start = Clock::now();
    s.Open(true);
    EXPECT_EQ(s.driver->GetReaderOption(), NoReader);
    EXPECT_GE(ElapsedMs(start), 6000);
}

// A port that cannot be opened does end the open, unlike a silent reader. The four links opened
// before it must be let go, or the second OpenUSB would fail.
TEST(USBDriverReader, MissingReaderPortEndsOpenWithTheOpenErrorAndReleasesTheLinks) {
    Scanner s(ModelCorvan21USB, true, USBSimReader::None);
    PortTable::SetOverride(ReaderPort, "virtual:no-such-line");
    EXPECT_THROW(s.driver->OpenUSB(FirstPort, true), OMRScanner::DeviceOpenError);
    EXPECT_FALSE(s.driver->IsOpen());
    s.driver->OpenUSB(FirstPort, false);  // the links were let go
    EXPECT_TRUE(s.driver->IsOpen());
}

// A new detection lets go of the reader found before; when it then fails to open the port,
// the old reader must not linger in the reader option of a later open.
TEST(USBDriverReader, FailedRedetectionForgetsTheReaderFoundBefore) {
    Scanner s(ModelCorvan21USB, true, USBSimReader::KindB);
    s.Open(true);
    ASSERT_EQ(s.driver->GetReaderOption(), ReaderKindB);
    s.driver->Close();
    PortTable::SetOverride(ReaderPort, "virtual:no-such-line");
    EXPECT_THROW(s.driver->OpenUSB(FirstPort, true), OMRScanner::DeviceOpenError);
    s.driver->OpenUSB(FirstPort, false);
    EXPECT_EQ(s.driver->GetReaderOption(), NoReader);
    s.driver->SetReady(true);
    s.sim->Deck().Add(NumberedSheet(5, 1));
    SheetRecord rec{};
    EXPECT_NO_THROW(s.driver->ReadSheet(&rec, 1, false));
    // Length 1 is the closing NUL alone: the reader found earlier adds no text.
    EXPECT_EQ(rec.optionTextLength, 1u);
}

// The reader's own exchanges, byte for byte, against a scripted reader: four bare N-ZEB
// link lines (nothing is sent to them at open) and one reader line that answers only at
// its own rate and records what the host sent.
TEST(USBDriverReader, DetectionExchangesAreByteExact) {
    // One reader to imitate, with the exact bytes it expects, the bytes it answers with and the
    // option that must result.
    struct Case {
        const char* name;
        uint32_t baud;          // the reader's rate
        std::string greeting;   // the expected host greeting
        std::string answer;     // the reader's reply to it
        std::string setup;      // what the host must send next
        std::string dtrAnswer;  // sent when DTR comes back on (kind A only)
        int option;
    };
    const std::string dtrCheck = "1 <<\r\n";
    // The literals are split because a hex escape takes every hex digit after it: the 2423 after
    // \x11, or the E after \x1B, would become part of the escape if written together.
    const Case cases[] = {
        {"kind A answering the DTR test", 9600,
         "\x11"
         "2423"
         "\x1A",
         "AA8B0000",
         "\x11"
         "2880"
         "\x1A"
         "8C"
         "\x1A"
         "80"
         "\x1A"
         "80"
         "\x1A"
         "EF"
         "\x1A"
         "EF"
         "\x1A"
         "E0"
         "\x1A"
         "00"
         "\x1A"
         "4431"
         "\x1A"
         "20"
         "\x1A"
         "4A0D"
         "\x1A",
         dtrCheck, ReaderKindAWithDtr},
        {"kind A without the DTR answer", 9600,
         "\x11"
         "2423"
         "\x1A",
         "AA8B0000",
         "\x11"
         "2880"
         "\x1A"
         "8C"
         "\x1A"
         "80"
         "\x1A"
         "80"
         "\x1A"
         "EF"
         "\x1A"
         "EF"
         "\x1A"
         "E0"
         "\x1A"
         "00"
         "\x1A"
         "4431"
         "\x1A"
         "20"
         "\x1A"
         "4A0D"
         "\x1A",
         "", ReaderKindA},
        {"kind B, other version digits", 19200,
         "\x1B"
         "E",
         "ready 13.4\r\nready 13.4\r\n",
         "\x1B"
         "-y31f"
         "\x1B"
         "-y88h",
         "", ReaderKindB},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<VirtualLine>> links;
        // The driver needs all four links to open, so bare lines with nobody behind them stand in
        // for the controllers.
        for (int i = 0; i < 4; ++i) {
            const std::string name = std::string("usb-exact-link-") + std::to_string(i);
            links.push_back(VirtualLine::Create(name));
            PortTable::SetOverride(FirstPort + i, "virtual:" + name);
        }
        // The looped DSR on the first line makes the driver take the board for an N-ZEB one.
        links[0]->LoopHostDsrToDtr(true);
        auto readerLine = VirtualLine::Create("usb-exact-reader");
        PortTable::SetOverride(ReaderPort, "virtual:usb-exact-reader");
        std::atomic<bool> stop{false};
        std::string received;  // at the reader's own rate, in order
        std::mutex receivedMutex;
        // Plays the reader: it listens at one rate, answers the greeting once and, if the case
        // asks for it, answers a DTR line that drops and comes back.
        std::thread peer([&] {
            auto& end = readerLine->DeviceEnd();
            uint64_t seen = 0;
            bool dtr = end.Dsr(), greeted = false, sawDrop = false;
            uint8_t buf[256];
            while (!stop) {
                // Wakes on line changes as well as on data, and after 20 ms at the latest, so that
                // stop is seen.
                seen = end.WaitEvent(seen, 20);
                const size_t n = end.Read(buf, sizeof buf, 0);
                // The bytes have already been taken off the line, so what the host sends at
                // another rate is lost, just as a real reader could not understand it.
                if (readerLine->HostBaudRate() != c.baud) continue;
                std::string now;
                {
                    std::lock_guard lock(receivedMutex);
                    received.append(reinterpret_cast<char*>(buf), n);
                    now = received;
                }
                // The match is exact, so one extra byte before the greeting leaves the reader
                // silent and the case fails.
                if (!greeted && now == c.greeting) {
                    greeted = true;
                    end.Write(c.answer);
                }
                const bool d = end.Dsr();
                // The device's DSR is the host's DTR. A drop is remembered first and answered only
                // when the line rises again, once for each drop.
                if (dtr && !d) sawDrop = true;
                if (!dtr && d && sawDrop && !c.dtrAnswer.empty()) {
                    end.Write(c.dtrAnswer);
                    sawDrop = false;
                }
                dtr = d;
            }
        });
        {
            // The inner scope destroys the driver, and with it the reader port, before the peer
            // thread is stopped.
            Corvan21USB driver;
            driver.OpenUSB(FirstPort, true);
            EXPECT_EQ(driver.GetReaderOption(), c.option);
            // The host does not wait for a reply to its last setup bytes, so the peer gets a
            // moment to collect them.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::lock_guard lock(receivedMutex);
            EXPECT_EQ(received, c.greeting + c.setup);
        }
        stop = true;
        peer.join();
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
        PortTable::SetOverride(ReaderPort, "");
    }
}

// Several arguments here are also out of range, such as stacker 9 or limits 5 and 1; NotOpen must
// win, so the open check comes before the argument checks.
TEST(USBDriverOperations, OperationsNeedTheDriverOpenFirst) {
    Corvan21USB d;
    uint8_t buf[12] = {};
    EXPECT_THROW(d.SetReady(true), OMRScanner::NotOpen);
    EXPECT_THROW(d.ReadSheet(nullptr, 9, false), OMRScanner::NotOpen);
    EXPECT_THROW(d.StackSheet(7), OMRScanner::NotOpen);
    EXPECT_THROW(d.SetReadMode(9), OMRScanner::NotOpen);
    EXPECT_THROW(d.SetThicknessLimits(5, 1), OMRScanner::NotOpen);
    EXPECT_THROW(d.GetBedStatus21(buf), OMRScanner::NotOpen);
    EXPECT_THROW(d.IsReady(), OMRScanner::NotOpen);
    EXPECT_THROW(d.Print("x", 1, 0), OMRScanner::NotOpen);
    EXPECT_THROW(d.FlushTransport(-1), OMRScanner::NotOpen);
    // These work on a closed driver.
    EXPECT_EQ(d.GetModel(), ModelCorvan21USB);
    // The defaults of a new driver: read mode 1, no pre-pick, normal print.
    EXPECT_EQ(d.GetReadMode(), 1);
    EXPECT_FALSE(d.IsPrePick());
    EXPECT_FALSE(d.IsPrintInverted());
    EXPECT_EQ(d.Close(), 0);
    EXPECT_NE(d.GetController(3), nullptr);
    // The controllers are numbered 0 to 3.
    EXPECT_THROW(d.GetController(4), OMRScanner::InvalidArgument);
    // Not this family's, or not this model's.
    EXPECT_THROW(d.GetBedStatus15(buf), OMRScanner::FunctionNotImplemented);
    // Calls the model does not have are refused as such even on a closed driver, ahead of the open
    // check.
    EXPECT_THROW(d.Open(0, PortSettings{}), OMRScanner::FunctionNotImplemented);
    EXPECT_THROW(d.SetScanMode(1), OMRScanner::FunctionNotImplemented);
    Corvan15USB d15;
    EXPECT_THROW(d15.GetStatus21(buf), OMRScanner::FunctionNotImplemented);
    EXPECT_EQ(d15.GetModel(), ModelCorvan15USB);
}

// Uses the first value past a limit where there is one: read modes run from 0 to 4, thickness
// limits from 0 to 255 with the lower one first, and 4 is one stacker too many.
TEST(USBDriverOperations, ArgumentsOutsideTheirRange) {
    Scanner s(ModelCorvan21USB, true, USBSimReader::None);
    s.Open();
    EXPECT_THROW(s.driver->SetReadMode(5), OMRScanner::InvalidArgument);
    EXPECT_THROW(s.driver->SetReadMode(-1), OMRScanner::InvalidArgument);
    EXPECT_THROW(s.driver->SetPrintInverted(2), OMRScanner::InvalidArgument);
    EXPECT_THROW(s.driver->StackSheet(4), OMRScanner::InvalidArgument);
    EXPECT_THROW(s.driver->FlushTransport(0), OMRScanner::InvalidArgument);
    EXPECT_THROW(s.driver->SetThicknessLimits(10, 9), OMRScanner::InvalidArgument);
    EXPECT_THROW(s.driver->SetThicknessLimits(0, 256), OMRScanner::InvalidArgument);
    EXPECT_THROW(s.driver->ReadSheet(nullptr, 4, false), OMRScanner::InvalidArgument);
    s.driver->SetThicknessLimits(3, 9);
    // Read back from the simulator, which shows that the rejected pairs did not stop the good one
    // from reaching the bed.
    EXPECT_EQ(s.sim->ThicknessLimits(), std::make_pair(3, 9));
}

TEST(USBDriverOperations, ThicknessOutsideTheLimitsIsAThicknessError) {
    Scanner s(ModelCorvan15USB, false, USBSimReader::None);
    s.Open();
    s.driver->SetThicknessLimits(2, 4);
    SimulatedSheet thick = NumberedSheet(5, 3);  // thickness 6
    s.sim->Deck().Add(thick);
    // Thickness 6 lies above the upper limit of 4, and the sheet itself carries no planted fault.
    EXPECT_THROW(s.driver->ReadSheet(nullptr, 1, false), OMRScanner::CommandThicknessError);
}

// The settings belong to the driver object and not to the connection, so a reopened scanner has to
// work by them again. The read at the end checks this at the controllers, not just at the getters.
TEST(USBDriverOperations, SettingsSurviveCloseAndReopen) {
    Scanner s(ModelCorvan21USB, true, USBSimReader::None);
    s.Open();
    s.driver->SetReadMode(3);
    s.driver->SetPrePick(true);
    s.driver->SetPrintInverted(1);
    s.driver->Close();
    s.driver->OpenUSB(FirstPort, false);
    EXPECT_EQ(s.driver->GetReadMode(), 3);
    EXPECT_TRUE(s.driver->IsPrePick());
    EXPECT_TRUE(s.driver->IsPrintInverted());
    s.sim->Deck().Add(NumberedSheet(5, 1));
    s.driver->ReadSheet(nullptr, 3, true);
    const auto bed = s.sim->Commands(USBSimulator::Bed);
    EXPECT_NE(std::find(bed.begin(), bed.end(), 0x14), bed.end()) << "pre-pick feed";
    // The third stacker is the highest one a read accepts, and the log shows that the number went
    // through unchanged.
    EXPECT_EQ(s.sim->Log().stacked, (std::vector<int>{3}));
    const auto top = s.sim->Commands(USBSimulator::TopHead);
    const auto bottom = s.sim->Commands(USBSimulator::BottomHead);
    EXPECT_NE(std::find(top.begin(), top.end(), 0x2A), top.end());
    // The top head receives its command 0x2A in mode 3, while 0x2B must never appear at the bottom
    // head.
    EXPECT_EQ(std::find(bottom.begin(), bottom.end(), 0x2B), bottom.end()) << "only the top head reads in mode 3";
}

// The length decides how much is printed: the NUL inside AB\0C goes out like any character. The
// inverted setting is taken at each print, so the first text stays normal.
TEST(USBDriverOperations, PrintSendsTheWholeTextAndIgnoresThePosition) {
    Scanner s(ModelCorvan21USB, true, USBSimReader::None);
    s.Open();
    s.driver->Print("HELLO", 5, 40);
    s.driver->SetPrintInverted(1);
    s.driver->Print("AB\0C", 4, 0);
    s.driver->SetReady(false);  // any later command makes sure the printer had its text
    for (int i = 0; i < 100 && s.sim->Log().printed.size() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(s.sim->Log().printed, (std::vector<std::string>{"HELLO", std::string("AB\0C", 4)}));
    EXPECT_EQ(s.sim->PrintedInverted(), (std::vector<bool>{false, true}));
}

TEST(USBDriverOperations, SuppressHeadBreakStopsTheBreaksToTheHeadsOnly) {
    Scanner s(ModelCorvan15USB, false, USBSimReader::None);
    s.Open();
    s.driver->SuppressHeadBreak(true);
    // Counted after the switch, because opening the scanner has already sent breaks to both
    // controllers.
    const size_t topBefore = s.sim->HostBreaks(USBSimulator::TopHead);
    const size_t bedBefore = s.sim->HostBreaks(USBSimulator::Bed);
    uint8_t status[2] = {};
    // This call talks to the heads and SetReady talks to the bed, so each side gets traffic to
    // compare.
    s.driver->GetReadHeadStatus15(status);
    s.driver->SetReady(true);
    // The earlier board confirms nothing, so a late break gets time to arrive before the counts
    // are compared.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(s.sim->HostBreaks(USBSimulator::TopHead), topBefore);
    EXPECT_GT(s.sim->HostBreaks(USBSimulator::Bed), bedBefore);
}

TEST(USBDriverOperations, StatusTripleOfEachModel) {
    for (Model model : {ModelCorvan15USB, ModelCorvan21USB}) {
        Scanner s(model, true, USBSimReader::None);
        s.Open();
        s.sim->Deck().Add(NumberedSheet(5, 4).record, SheetFault::DarkCheck);
        // Without a second sheet the read would empty the hopper, and bit 0x01 of status[1] is
        // expected to be clear below.
        s.sim->Deck().Add(NumberedSheet(6, 4).record);  // the hopper is not empty afterwards
        // The head check is skipped so that the planted dark check shows in the status instead of
        // ending the read with an error.
        s.driver->ReadSheet(nullptr, 1, true);
        uint8_t status[12] = {};
        if (model == ModelCorvan15USB)
            s.driver->GetStatus15(status);
        else
            s.driver->GetStatus21(status);
        EXPECT_EQ(status[9], 7) << "thickness of the last sheet";
        EXPECT_EQ(status[10], 0x01) << "top head's dark check";
        EXPECT_EQ(status[11], 0x00);
        EXPECT_EQ(status[1] & 0x01, 0);
    }
}

// Works on a driver that was never opened. A small buffer takes what fits: four bytes hold 9.8 and
// the NUL.
TEST(USBDriverOperations, DriverVersionComesFromTheFile) {
    Corvan15USB d;
    char version[32] = {};
    d.GetDriverVersion(version, sizeof version);
    EXPECT_STREQ(version, "9.8.7.6");
    char small[4];
    d.GetDriverVersion(small, sizeof small);
    EXPECT_STREQ(small, "9.8");  // cut, and still terminated
}

// What the service program does with the links: registers, memory, the boot loader and the
// calibration deck in raw read mode.
TEST(USBDriverService, RegistersMemoryAndBootLoaderThroughTheLinks) {
    // Goes through the same steps on both boards, from register access to a full download, using
    // only the controller interface.
    for (bool nZeb : {true, false}) {
        SCOPED_TRACE(nZeb ? "N-ZEB" : "earlier board");
        Scanner s(ModelCorvan21USB, nZeb, USBSimReader::None);
        s.Open();
        ScannerController* bed = s.driver->GetController(0);
        bed->WriteRegister(155, 2);
        // A read needs an answer, so once it returns the write before it has been handled too,
        // even on the board that acknowledges nothing.
        EXPECT_EQ(bed->ReadRegister(138), 8);
        EXPECT_EQ(s.sim->Register(USBSimulator::Bed, 155), 2) << "written before the read was answered";
        uint8_t block[16];
        for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(0x40 + i);
        ScannerController* top = s.driver->GetController(1);
        top->WriteMemoryBlock(0xC000, block, 16);
        // One byte more than was written is read back; only the first 16 are compared.
        uint8_t back[17] = {};
        top->ReadMemoryBlock(0xC000, back, 17);
        EXPECT_EQ(std::vector<uint8_t>(back, back + 16), std::vector<uint8_t>(block, block + 16));
        top->Execute(0x0020);
        EXPECT_TRUE(Eventually([&] { return s.sim->InBootLoader(USBSimulator::TopHead); }));
        // The link's mode and the controller's are separate: the host may switch its protocol only
        // after the controller has really entered the boot loader.
        top->SetBootLoaderMode(true);
        const uint8_t image[5] = {1, 2, 3, 4, 5};
        top->SetAddress(0x0400);
        // 5 is the memory write command, not the length of the image; no length is sent here.
        // WriteBytes then streams the data, which lasts until the next command.
        top->SendCommand(5);
        top->WriteBytes(image, 5);
        // Executing the loaded image ends the boot loader, so the link goes back to normal
        // commands right after it.
        top->Execute(0x0400);
        top->SetBootLoaderMode(false);
        EXPECT_TRUE(Eventually([&] { return !s.sim->InBootLoader(USBSimulator::TopHead); }));
        EXPECT_EQ(s.sim->Memory(USBSimulator::TopHead, 0x0400, 5), std::vector<uint8_t>(image, image + 5));
        EXPECT_EQ(s.sim->Log().downloads.back(), std::vector<uint8_t>(image, image + 5));
    }
}

// Reads the deck's first sheet in mode 4, asks the bottom head for its gains, then reads four more
// sheets raw and compares their rows.
TEST(USBDriverService, CalibrationDeckReadsRawRowsAndTheGainReply) {
    Scanner s(ModelCorvan15USB, true, USBSimReader::None);
    s.Open();
    s.sim->Deck().Set(CalibrationDeck(false));
    s.driver->SetReadMode(4);
    s.driver->ReadSheet(nullptr, 1, true);
    ScannerController* bottom = s.driver->GetController(2);
    bottom->SendCommand(44);
    uint8_t gain[50] = {};
    bottom->ReadBytes(gain, 50, nullptr, -1);
    // The reply has two bytes in front of the 48 gains, so gain[2] to gain[49] match registers 0
    // to 47.
    EXPECT_EQ(gain[2], s.sim->Register(USBSimulator::BottomHead, 0));
    EXPECT_EQ(gain[49], s.sim->Register(USBSimulator::BottomHead, 47));
    // Mode 2 is needed from here on: the comparisons use cell values that do not fit into four
    // bits.
    s.driver->SetReadMode(2);
    for (int i = 0; i < 4; ++i) {
        SheetRecord rec{};
        s.driver->ReadSheet(&rec, 1, true);
        const SheetSide& side = rec.Side(SheetRecord::Back);
        ASSERT_EQ(side.tmCount, 27u);
        EXPECT_EQ(side.dataLost, 0u);
        // Row indexes are one less than the TM numbers in the messages. Cell 47 is left out of the
        // comparison.
        for (int c = 0; c < 47; ++c) {
            EXPECT_GE(side.rows[11][c], 32) << "black row, TM 12";
            EXPECT_LE(side.rows[5][c], 32) << "white row, TM 6";
            EXPECT_GE(side.rows[3][c] - side.rows[5][c], 7) << "level 7 row, TM 4";
            EXPECT_GE(side.rows[8][c] - side.rows[3][c], 8) << "level F row, TM 9";
        }
    }
}

// Reads three sheets at wire speed and compares processor time with elapsed time, so a read loop
// that polls without blocking shows up.
TEST(USBDriverPerformance, PacedReadLeavesTheCoreAlmostIdle) {
    Scanner s(ModelCorvan21USB, true, USBSimReader::None, true);
    s.Open();
    for (int i = 0; i < 3; ++i) s.sim->Deck().Add(NumberedSheet(60, i));
    timespec t0{}, t1{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t0);
    const auto start = Clock::now();
    for (int i = 0; i < 3; ++i) {
        SheetRecord rec{};
        s.driver->ReadSheet(&rec, 1, false);
        // The back has one row more than the 60 asked for.
        ASSERT_EQ(rec.Side(1).tmCount, 61u);
    }
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t1);
    const double cpuMs = (t1.tv_sec - t0.tv_sec) * 1000.0 + (t1.tv_nsec - t0.tv_nsec) / 1e6;
    const int wallMs = ElapsedMs(start);
    // 61 * 24 bytes at ten bits each take 95 ms; the rest of each sheet's time has to lift the
    // three reads above 300 ms.
    EXPECT_GT(wallMs, 3 * 100) << "paced: 61 rows of 24 bytes take about 100 ms at 153600 baud";
    // The bound here is loose (sanitizers, shared cores); the benchmark measures the real figure.
    EXPECT_LT(cpuMs, 0.25 * wallMs) << "cpu " << cpuMs << " ms of " << wallMs << " ms";
}

}  // namespace

namespace {

// Adding 13 modulo 256 runs through all 256 values before it repeats, so a lost or shifted byte
// shows in the comparison.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 13);
    return bytes;
}

// A write returns once its bytes are queued; the end-of-operation clock must not start before
// they have left, or a long N-ZEB write always runs out of its 150 ms.
TEST(PacedLink, LongNZebWriteEndsWithinItsEndWait) {
    Scanner s(ModelCorvan15USB, true, USBSimReader::None, true);
    s.Open();
    // 3008 bytes at ten bits each need longer than the 150 ms allowed for the end byte, so the
    // write passes only if that clock starts after the last byte has left.
    const std::vector<uint8_t> block = Pattern(3008, 5);  // about 196 ms on the wire at 153600 baud
    ScannerController* top = s.driver->GetController(1);
    EXPECT_NO_THROW(top->WriteMemoryBlock(0x1000, block.data(), block.size()));
    EXPECT_EQ(s.sim->Memory(1, 0x1000, block.size()), block);
}

// A break cuts what the transmitter has not sent yet: the boot loader's write stream, ended by
// the next command's break, must arrive whole on both boards.
TEST(PacedLink, BreakAfterABootLoaderStreamWaitsForItsTail) {
    for (bool nZeb : {false, true}) {
        Scanner s(ModelCorvan21USB, nZeb, USBSimReader::None, true);
        s.Open();
        // The device path of an overridden port is the override itself; without its prefix it is
        // the name of the line.
        auto line = VirtualLine::Find(PortTable::DevicePath(FirstPort).substr(std::strlen("virtual:")));
        ASSERT_TRUE(line);
        // Switched on before the download, so that a break sent too early really destroys bytes
        // and is counted.
        line->SetHostBreakCutsOutput(true);
        ScannerController* bed = s.driver->GetController(0);
        bed->Execute(0x0020);
        bed->SetBootLoaderMode(true);
        // 1500 bytes take about 98 ms on the wire, so most are still waiting when WriteBytes
        // returns and the next command comes.
        const std::vector<uint8_t> image = Pattern(1500, 9);
        bed->SetAddress(0x0200);
        bed->SendCommand(5, false);
        bed->WriteBytes(image.data(), image.size());
        bed->SetAddress(0x0000);  // its break ends the stream
        // The count shows whether the break cut anything; the memory check after it shows that the
        // image also arrived in order.
        EXPECT_EQ(line->HostBytesCutByBreak(), 0u) << (nZeb ? "N-ZEB" : "earlier board");
        EXPECT_EQ(s.sim->Memory(0, 0x0200, image.size()), image) << (nZeb ? "N-ZEB" : "earlier board");
    }
}

}  // namespace
