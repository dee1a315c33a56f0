// The virtual USB scanner seen from the wire: raw bytes through SerialPort, no driver code.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "drivers/serial/SerialPort.h"
#include "simulator/usb/USBSimulator.h"
#include "models/ModelCatalogue.h"
#include "drivers/serial/VirtualLine.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Host port numbers for links 0 to 3. Rig maps Ports[i] to its own virtual line and keeps that
// line's name in lineNames[i], so one index serves for the port, the name and the controller.
constexpr int Ports[4] = {10, 11, 12, 13};
constexpr int ReaderPort = 14;

struct Rig {
    explicit Rig(bool nZeb, USBSimReader reader = USBSimReader::None, int sheetExitMs = 10) {
        // The counter gives each rig fresh line names: the first gets "usbsim1-0" to "usbsim1-3"
        // and "usbsim1-r". A test with two rigs alive at once therefore never joins their lines,
        // although both use the same port numbers.
        static int serial = 0;
        const std::string base = "usbsim" + std::to_string(++serial);
        std::string names[4];
        for (int i = 0; i < 4; ++i) {
            names[i] = base + "-" + std::to_string(i);
            lineNames[i] = names[i];
            PortTable::SetOverride(Ports[i], "virtual:" + names[i]);
        }
        PortTable::SetOverride(ReaderPort, "virtual:" + base + "-r");
        USBSimulatorOptions options;
        options.nZeb = nZeb;
        options.reader = reader;
        options.sheetExitMs = sheetExitMs;
        sim = CreateUSBSimulator(ModelCorvan21USB, names, base + "-r", options);
        SerialSettings settings;
        settings.baudRate = nZeb ? 9 : 7;
        settings.linkFlag = nZeb;
        SerialTimeouts timeouts;
        timeouts.readTotalConstant = 100;
        for (int i = 0; i < 4; ++i) port[i].Open(Ports[i], settings, timeouts);
    }
    // The host ports close while the simulator still exists, then the simulator goes, and only
    // then are the port overrides cleared.
    ~Rig() {
        for (auto& p : port) p.Close();
        sim.reset();
        for (int p : Ports) PortTable::SetOverride(p, "");
        PortTable::SetOverride(ReaderPort, "");
    }
    // Sends a framed command and returns its acknowledgement.
    uint8_t Command(int c, uint8_t command) {
        // Only for the N-ZEB board: 0x1E leads each command and one byte comes back, which the
        // tests expect to be 0xC6. The earlier board sends no such reply, so its tests write the
        // bare command byte instead.
        const uint8_t framed[2] = {0x1E, command};
        port[c].Write(framed, 2);
        return port[c].ReadByte(500);
    }
    // Returns just the bytes that came before the timeout, so a short or silent answer shows as a
    // shorter or empty vector. Comparing with an expected vector thus checks the length as well as
    // the content.
    Bytes Read(int c, size_t count, int timeoutMs = 1000) {
        Bytes b(count);
        size_t got = 0;
        port[c].Read(b.data(), count, &got, timeoutMs);
        b.resize(got);
        return b;
    }

    // Waits (bounded) until the host's end of link c has seen `count` breaks in all.
    bool AwaitBreaks(int c, uint32_t count, int timeoutMs = 5000) {
        VirtualLineEnd& host = VirtualLine::Find(lineNames[c])->HostEnd();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        // The event number is taken before the count is tested, so a break that lands between the
        // test and the wait is not slept through.
        uint64_t seen = host.EventNumber();
        while (host.PeerBreakCount() < count) {
            // The time left is worked out anew on each turn, so events other than breaks cannot
            // stretch the wait past the deadline.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            seen = host.WaitEvent(seen, static_cast<int>(left.count()));
        }
        return true;
    }

    std::string lineNames[4];
    std::unique_ptr<USBSimulator> sim;
    SerialPort port[4];
};

// Appends what ends a head's stream on the N-ZEB board: 24 zero bytes and 0xCD, 25 bytes together.
Bytes WithMarker(Bytes b) {
    b.insert(b.end(), 24, 0);
    b.push_back(0xCD);
    return b;
}

// Builds a sheet whose levels differ by row, cell and side, so a shifted row or swapped heads
// would show. Row 1, cell 2 of side 1 holds (7 + 2 + 1) % 16 = 10. Levels stay within 0 to 15 and
// so fit in four bits.
SheetRecord Sheet(int tms) {
    SheetRecord r{};
    for (int s = 0; s < 2; ++s) {
        r.Side(s).tmCount = static_cast<uint32_t>(tms);
        for (int t = 0; t < tms; ++t)
            for (int c = 0; c < 48; ++c) r.Side(s).rows[t][c] = static_cast<uint8_t>((t * 7 + c + s) % 16);
    }
    r.thickness = 5;
    return r;
}

TEST(USBSimulatorWire, OnlyTheNZebBoardLoopsDsrToDtr) {
    Rig nZeb(true);
    EXPECT_TRUE(nZeb.port[0].IsDsrLoopedToDtr());
    // The second rig takes over the same port numbers while the first is alive; the first has
    // already opened its ports by then.
    Rig earlier(false);
    EXPECT_FALSE(earlier.port[0].IsDsrLoopedToDtr());
}

TEST(USBSimulatorWire, NZebBedAcknowledgesAnswersAndEndsWithTheEndByte) {
    Rig rig(true);
    ASSERT_EQ(rig.Command(0, 0x12), 0xC6);
    Bytes status = rig.Read(0, 11);
    ASSERT_EQ(status.size(), 11u);
    EXPECT_EQ(status[1] & 0x01, 0x01) << "not ready before the ready command";
    EXPECT_EQ(status[10], 0xCD);
    ASSERT_EQ(rig.Command(0, 0x10), 0xC6);
    EXPECT_EQ(rig.Read(0, 1), Bytes{0xCD});
    ASSERT_EQ(rig.Command(0, 0x12), 0xC6);
    status = rig.Read(0, 11);
    // The mask 0x0B looks at bits 0, 1 and 3 together. The value 0x03 means that bits 0 and 1 are
    // set and bit 3 is clear.
    EXPECT_EQ(status[1] & 0x0B, 0x03) << "readied with an empty hopper: not ready, input hopper is empty";
    EXPECT_EQ(status[2] & 0x01, 0x01) << "the hopper is empty";
    // Adding a sheet is enough to change the next status; no second ready command is sent.
    rig.sim->Deck().Add(Sheet(1));
    ASSERT_EQ(rig.Command(0, 0x12), 0xC6);
    status = rig.Read(0, 11);
    EXPECT_EQ(status[1] & 0x0B, 0x00) << "loaded: ready";
    EXPECT_EQ(status[2] & 0x01, 0x00);
}

TEST(USBSimulatorWire, NZebHeadsStreamPackedLevelsThenTheMarker) {
    Rig rig(true);
    const SheetRecord sheet = Sheet(7);
    rig.sim->Deck().Add(sheet);
    ASSERT_EQ(rig.Command(0, 0x10), 0xC6);
    // Takes the end byte of the ready command, so that the 0xCD read from the bed further down can
    // only belong to the feed.
    rig.Read(0, 1);
    // Both heads get their read command before the bed feeds, so they are waiting when the sheet
    // passes.
    ASSERT_EQ(rig.Command(1, 0x21), 0xC6);
    ASSERT_EQ(rig.Command(2, 0x21), 0xC6);
    ASSERT_EQ(rig.Command(0, 0x13), 0xC6);
    const Bytes top = WithMarker(USBHeadStreamFor(sheet.Side(0), 1));
    EXPECT_EQ(rig.Read(1, top.size()), top);
    // Two levels share a byte, so 48 cells make 24 bytes; 7 rows give 168, and with the pad and
    // the marker the total is 194.
    EXPECT_EQ(top.size(), 7u * 24 + 1 + 25) << "24 bytes a row, the pad, the marker";
    EXPECT_EQ(rig.Read(2, top.size()), WithMarker(USBHeadStreamFor(sheet.Side(1), 1)));
    EXPECT_EQ(rig.Read(0, 1), Bytes{0xCD}) << "the bed ends after the heads";
    ASSERT_EQ(rig.Command(1, 0x20), 0xC6);
    EXPECT_EQ(rig.Read(1, 2), (Bytes{0x00, 0xCD}));
}

// Paced as a real scanner, a sheet takes the model's transport time from the feed command to the
// bed's end, and the heads' bytes the line's time on top (at 153600 baud, ten bits a character):
// the bed ends only after the heads' last byte is at the host. Told on the lines' own clock.
TEST(USBSimulatorPace, TheTransportTimeThenTheHeadsBytesAtTheLinesRateThenTheBedsEnd) {
    Rig rig(true);
    rig.sim->SetPaced(true);
    const SheetRecord sheet = Sheet(7);
    rig.sim->Deck().Add(sheet);
    ASSERT_EQ(rig.Command(0, 0x10), 0xC6);
    rig.Read(0, 1);
    ASSERT_EQ(rig.Command(1, 0x21), 0xC6);
    ASSERT_EQ(rig.Command(2, 0x21), 0xC6);
    ASSERT_EQ(rig.Command(0, 0x13), 0xC6);
    VirtualLine& bed = *VirtualLine::Find(rig.lineNames[0]);
    VirtualLineEnd& top = VirtualLine::Find(rig.lineNames[1])->HostEnd();
    const Bytes stream = WithMarker(USBHeadStreamFor(sheet.Side(0), 1));
    ASSERT_EQ(rig.Read(1, 1), Bytes{stream[0]});
    const auto firstDue = top.LastArrival();
    const auto feedDue = bed.DeviceEnd().LastArrival();  // the feed command, the bed's last byte in
    EXPECT_EQ(rig.Read(1, stream.size() - 1), Bytes(stream.begin() + 1, stream.end()));
    const auto lastDue = top.LastArrival();
    EXPECT_EQ(rig.Read(2, stream.size()).size(), stream.size());
    EXPECT_EQ(rig.Read(0, 1), Bytes{0xCD});
    const auto bedEndDue = bed.HostEnd().LastArrival();

    const auto wire = lastDue - firstDue;
    EXPECT_EQ(wire, static_cast<int64_t>(stream.size() - 1) * std::chrono::nanoseconds(1000000000LL * 10 / 153600));
    EXPECT_GT(firstDue, feedDue) << "the sheet reaches the heads first";
    EXPECT_GE(bedEndDue - lastDue, std::chrono::milliseconds(10)) << "the sheet's way out to the stacker";
    EXPECT_GE(bedEndDue - feedDue, std::chrono::milliseconds(ModelEntryOf(ModelCorvan21USB).sheetTransportMs) + wire)
        << "the transport's whole time, and the heads' bytes on top";
}

TEST(USBSimulatorWire, EarlierBoardStreamsOneBytePerCellThenBreaks) {
    Rig rig(false);
    const SheetRecord sheet = Sheet(3);
    rig.sim->Deck().Add(sheet);
    rig.port[0].WriteByte(0x10);
    ASSERT_TRUE(rig.AwaitBreaks(0, 1)) << "the ready command's end of operation";
    // The ready command's break would otherwise still be flagged and would satisfy the later check
    // for the bed's end of operation.
    rig.port[0].ClearLineErrors();
    rig.port[1].PurgeInput();
    // No acknowledgements on this board: the feed follows the head's command at once.
    rig.port[1].WriteByte(0x22);
    rig.port[0].WriteByte(0x13);
    const Bytes expected = USBHeadStreamFor(sheet.Side(0), 2);
    EXPECT_EQ(rig.Read(1, expected.size()), expected);
    // Here each cell takes a whole byte: 3 rows of 48 and one byte more make 145.
    EXPECT_EQ(expected.size(), 3u * 48 + 1);
    ASSERT_TRUE(rig.AwaitBreaks(1, 1));
    EXPECT_TRUE(rig.port[1].GetLineErrors() & LineBreak) << "the head's end of operation";
    // The count runs from the opening of the line: break 1 ended the ready command, break 2 ends
    // the feed.
    ASSERT_TRUE(rig.AwaitBreaks(0, 2));
    EXPECT_TRUE(rig.port[0].GetLineErrors() & LineBreak) << "the bed's end of operation";
    EXPECT_EQ(rig.Read(1, 1, 30), Bytes{}) << "nothing after the break";
}

TEST(USBSimulatorWire, EarlierBoardWriteStreamEndsAtTheHostsBreakHoweverLateTheBedLooks) {
    // The bed is busy with a sheet for a while; meanwhile the host sends a memory write, ended
    // only by its break, and the next commands. The bed takes them all at once afterwards.
    Rig rig(false, USBSimReader::None, 300);
    rig.sim->Deck().Add(Sheet(2));
    rig.port[0].WriteByte(0x10);
    ASSERT_TRUE(rig.AwaitBreaks(0, 1));
    rig.port[0].WriteByte(0x13);
    const Bytes setAddress = {0x01, 0xC0, 0x00};
    const Bytes data = {'A', 'B', 'C', 'D'};
    // This break separates the address command from the feed before it. The address goes high byte
    // first, so 0xC0, 0x00 means 0xC000.
    rig.port[0].PulseBreak(0);
    rig.port[0].Write(setAddress.data(), setAddress.size());
    rig.port[0].PulseBreak(0);
    // The write command carries no length. All bytes after 0x05 are data until the break, so the
    // bed must keep the break's place among the queued bytes.
    rig.port[0].WriteByte(0x05);
    rig.port[0].Write(data.data(), data.size());
    rig.port[0].PulseBreak(0);
    // Sets the address back to 0xC000 so that the read command answers with the first byte
    // written.
    rig.port[0].Write(setAddress.data(), setAddress.size());
    rig.port[0].PulseBreak(0);
    rig.port[0].WriteByte(0x03);
    // This answer comes only after the bed has worked through the whole queue, so the checks below
    // need no further wait. The long timeout covers the 300 ms sheet exit.
    EXPECT_EQ(rig.Read(0, 1, 5000), Bytes{'A'});
    // The two 0xFF cells after the data show that the address command following the break was not
    // stored as data.
    EXPECT_EQ(rig.sim->Memory(USBSimulator::Bed, 0xC000, 6), (Bytes{'A', 'B', 'C', 'D', 0xFF, 0xFF}));
    ASSERT_FALSE(rig.sim->Log().downloads.empty());
    EXPECT_EQ(rig.sim->Log().downloads.back(), data);
    // The four breaks are those before and after each of the address command and the data.
    EXPECT_EQ(rig.sim->HostBreaks(USBSimulator::Bed), 4u);
}

TEST(USBSimulatorWire, GainReplyCarriesTheGainRegisters) {
    Rig rig(true);
    // Register i holds i + 1, so each place in the reply has its own value. Registers 0 to 47 come
    // back at reply[2] to reply[49], and the end byte is reply[50].
    for (int i = 0; i < 48; ++i)
        rig.sim->SetRegister(USBSimulator::TopHead, static_cast<uint8_t>(i), static_cast<uint8_t>(i + 1));
    ASSERT_EQ(rig.Command(1, 44), 0xC6);
    const Bytes reply = rig.Read(1, 51);
    ASSERT_EQ(reply.size(), 51u);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(reply[2 + i], i + 1);
    EXPECT_EQ(reply[50], 0xCD);
    ASSERT_EQ(rig.Command(1, 41), 0xC6);  // gain calibration
    EXPECT_EQ(rig.Read(1, 1), Bytes{0xCD});
    // Register 0 was set to 1 above, so any other value shows that the calibration wrote it.
    EXPECT_NE(rig.sim->Register(USBSimulator::TopHead, 0), 1);
}

TEST(USBSimulatorWire, FoldedSheetCommandsAndMotorRegister) {
    Rig rig(true);
    ASSERT_EQ(rig.Command(0, 26), 0xC6);
    // Waiting for the end byte lets the bed finish before its state is asked for.
    rig.Read(0, 1);
    EXPECT_TRUE(rig.sim->Folded());
    ASSERT_EQ(rig.Command(0, 25), 0xC6);
    rig.Read(0, 1);
    EXPECT_FALSE(rig.sim->Folded());
    EXPECT_EQ(rig.sim->Register(USBSimulator::Bed, 7), 0x80) << "motor stopped";
}

TEST(USBSimulatorWire, ReaderKindBGreetsOnlyAtItsOwnRate) {
    Rig rig(true, USBSimReader::KindB);
    SerialPort reader;
    SerialSettings settings;
    settings.dataBits = 0;
    settings.parity = 2;
    settings.stopBits = 1;
    // The two rates share all other settings, so the silence at 3 and the greeting at 4 come from
    // the rate alone.
    for (int baud : {3, 4}) {
        settings.baudRate = baud;
        reader.Open(ReaderPort, settings);
        // The literal is split because a hex escape takes every hex digit that follows: written as
        // one piece, the E would become part of the number.
        reader.WriteString(
            "\x1B"
            "E");
        // The expected greeting is 24 characters and the read allows 39, so extra text would be
        // noticed.
        char buf[40] = {};
        size_t got = 0;
        reader.Read(buf, 39, &got, 300);
        if (baud == 4)
            EXPECT_EQ(std::string(buf, got), "ready 02.7\r\nready 02.7\r\n");
        else
            EXPECT_EQ(got, 0u);
        reader.Close();
    }
}

// Row indexes count from 0, so TM 16 is row 15. Turning the sheet over moves the rows to side 1 in
// reverse order: of 27 rows, row r becomes 26 - r, so 15 goes to 11, 21 to 5 and 23 to 3.
TEST(USBSimulatorDeck, CalibrationRowsFollowTheFace) {
    const auto up = CalibrationDeck(true);
    const auto down = CalibrationDeck(false);
    ASSERT_EQ(up.size(), 5u);
    for (int c = 0; c < 47; ++c) {
        EXPECT_GE(up[0].record.Side(0).rows[15][c], 32) << "black row at TM 16 face up";
        EXPECT_LE(up[0].record.Side(0).rows[21][c], 32) << "white row at TM 22";
        EXPECT_GE(down[0].record.Side(1).rows[11][c], 32) << "black row at TM 12 face down";
        EXPECT_LE(down[0].record.Side(1).rows[5][c], 32) << "white row at TM 6";
        EXPECT_EQ(down[1].record.Side(1).rows[3][c], up[1].record.Side(0).rows[23][c]) << "level 7 row";
    }
    EXPECT_NE(std::memcmp(&up[0].record, &up[1].record, sizeof(SheetRecord)), 0) << "sheets differ a little";
    EXPECT_EQ(up[0].record.Side(0).tmCount, 27u);
}

// The boot loader's session, seen from the wire of the earlier board: each command after a break.
TEST(USBBootLoaderSession, CountsWritesAndStrayBytesAndStartsAfreshOnEachEntry) {
    Rig rig(false);
    SerialPort& bed = rig.port[0];
    // The break in front also closes a memory write that is still open from the command before.
    auto command = [&](std::initializer_list<uint8_t> bytes) {
        bed.PulseBreak(1);
        const Bytes b(bytes);
        bed.Write(b.data(), b.size());
    };
    auto settle = [&] {  // a register read answers once everything before it was taken
        command({0x02});
        return rig.Read(0, 1).size() == 1;
    };
    // Setting address 0x0020 and sending 0x06 enters the boot loader. The 0x07 and 0x08 that
    // follow are the two stray bytes counted below.
    command({0x01, 0x00, 0x20});
    command({0x06});
    command({0x07});
    command({0x08});
    command({0x01, 0x01, 0x00});
    command({0x05, 0xAA, 0xBB, 0xCC});
    ASSERT_TRUE(settle());
    USBBootLoaderSession s = rig.sim->BootLoaderSession(0);
    EXPECT_TRUE(s.entered);
    EXPECT_EQ(s.strayBytes, 2u);
    EXPECT_EQ(s.bytesWritten, 3u);
    EXPECT_FALSE(s.running);
    const auto writes = rig.sim->Writes(0);
    ASSERT_FALSE(writes.empty());
    EXPECT_TRUE(writes.back().bootLoader && writes.back().toMemory);
    EXPECT_EQ(writes.back().start, 0x0100);
    EXPECT_EQ(writes.back().bytes, (Bytes{0xAA, 0xBB, 0xCC}));

    // With the address back at 0x0100, the same 0x06 now starts the written image, and that
    // address is reported as the entry.
    command({0x01, 0x01, 0x00});
    command({0x06});
    ASSERT_TRUE(settle());
    s = rig.sim->BootLoaderSession(0);
    EXPECT_TRUE(s.running);
    EXPECT_EQ(s.entry, 0x0100);
    EXPECT_EQ(s.imageSum, USBImageSum({{0x0100, Bytes{0xAA, 0xBB, 0xCC}}}));
    EXPECT_FALSE(rig.sim->InBootLoader(0));

    // Entering again through 0x0020 must clear the earlier session: the 3 written bytes and 2
    // stray ones go back to 0.
    command({0x01, 0x00, 0x20});
    command({0x06});
    ASSERT_TRUE(settle());
    s = rig.sim->BootLoaderSession(0);
    EXPECT_TRUE(s.entered);
    EXPECT_FALSE(s.running);
    EXPECT_EQ(s.bytesWritten, 0u);
    EXPECT_EQ(s.strayBytes, 0u);
}

}  // namespace

TEST(USBSimulatorFiber, HostLinesArePatchedBothWaysWithBreaksAndACableFaultSpoilsOneDirection) {
    Rig rig(false);
    rig.sim->SetFiberLoopback(true);
    // The controllers are cut off: what the host sends arrives on the peer's line instead.
    const Bytes hello = {0x01, 0x02, 0x03};
    // The patch joins the bed's line to the top head's and the printer's to the bottom head's.
    rig.port[USBSimulator::Bed].Write(hello.data(), hello.size());
    EXPECT_EQ(rig.Read(USBSimulator::TopHead, 3), hello);
    rig.port[USBSimulator::Printer].Write(hello.data(), hello.size());
    EXPECT_EQ(rig.Read(USBSimulator::BottomHead, 3), hello);
    EXPECT_TRUE(rig.sim->Commands(USBSimulator::Bed).empty());

    rig.port[USBSimulator::BottomHead].PulseBreak(2);
    EXPECT_TRUE(rig.AwaitBreaks(USBSimulator::Printer, 1));

    // A cable that loses the tail of each burst, top to bed only.
    USBFiberFault drop;
    drop.kind = USBFiberFault::DropAfter;
    drop.from = USBSimulator::TopHead;
    drop.byte = 2;
    rig.sim->SetFiberFault(drop);
    const Bytes four = {9, 8, 7, 6};
    rig.port[USBSimulator::TopHead].Write(four.data(), four.size());
    // Four bytes are asked for, but the fault passes only the first two of the burst, so the read
    // runs into its timeout.
    EXPECT_EQ(rig.Read(USBSimulator::Bed, 4, 300), (Bytes{9, 8}));
    // The fault names only the top head as its source, so the opposite direction still delivers
    // all four bytes.
    rig.port[USBSimulator::Bed].Write(four.data(), four.size());
    EXPECT_EQ(rig.Read(USBSimulator::TopHead, 4), four);
}

// ---- A sheet on its way through the bed ----
namespace {

// One status report on the N-ZEB board, read while anything else may also be under way: end
// bytes of an earlier operation before the acknowledgement are counted, not taken as status.
struct StatusRead {
    Bytes status;
    int earlierEnds = 0;
};
StatusRead ReadStatus(Rig& rig) {
    StatusRead r;
    const uint8_t framed[2] = {0x1E, 0x12};
    rig.port[0].Write(framed, 2);
    for (;;) {
        const uint8_t b = rig.port[0].ReadByte(500);
        if (b == 0xC6) break;
        EXPECT_EQ(b, 0xCD) << "only an earlier end byte comes before the acknowledgement";
        if (b != 0xCD) return r;
        ++r.earlierEnds;
    }
    r.status = rig.Read(0, 10);
    for (uint8_t b = rig.port[0].ReadByte(500); b != 0xCD; b = rig.port[0].ReadByte(500)) {
        ADD_FAILURE() << "the status report ends with its end byte";
        return r;
    }
    return r;
}

// Which sensors the status shows: E entry (byte 4 bit 4), H heads (5), X exit (6), S a sheet
// waiting at the stacking position (byte 7 bit 0).
std::string Sensors(const Bytes& s) {
    std::string out;
    if (s.size() < 10) return "?";
    if (s[4] & 0x10) out += 'E';
    if (s[5] & 0x10) out += 'H';
    if (s[6] & 0x10) out += 'X';
    if (s[7] & 0x01) out += 'S';
    return out.empty() ? "-" : out;
}

}  // namespace

// While a sheet moves the bed keeps answering: its status shows the sheet cover the entry, reach
// the heads, pass under them, leave over the exit and wait at the stacking position, where it
// stays; a register read is answered too, the feed ends once, and the stack command empties the
// stacking position. The transport is moved by hand, so every place is seen however slowly the
// host runs.
TEST(USBSimulatorFeed, StatusFollowsTheSheetThroughThePathAndSettles) {
    Rig rig(true);
    rig.sim->SetFeedInterval(300);
    rig.sim->SetFeedStepped(true);
    rig.sim->Deck().Add(Sheet(7));
    rig.sim->Deck().Add(Sheet(7));
    ASSERT_EQ(rig.Command(0, 0x10), 0xC6);
    ASSERT_EQ(rig.Read(0, 1), Bytes{0xCD});
    std::vector<std::string> seen{Sensors(ReadStatus(rig).status)};
    ASSERT_EQ(rig.Command(0, 0x13), 0xC6);
    ASSERT_TRUE(rig.sim->AwaitFeedStep(5000));
    int ends = 0;
    bool registerRead = false;
    for (int place = 0; place < 5; ++place) {
        const StatusRead r = ReadStatus(rig);
        ASSERT_EQ(r.status.size(), 10u);
        ends += r.earlierEnds;
        const std::string now = Sensors(r.status);
        if (seen.back() != now) seen.push_back(now);
        if (now == "E" && !registerRead) {
            // The input sensor's reading, shaded by the sheet over it.
            const uint8_t address[4] = {0x1E, 0x01, 0x00, 136};
            rig.port[0].Write(address, 4);
            ASSERT_EQ(rig.Read(0, 2), (Bytes{0xC6, 0xCD}));
            ASSERT_EQ(rig.Command(0, 0x02), 0xC6);
            EXPECT_EQ(rig.Read(0, 2), (Bytes{0x80 - 0x58, 0xCD}));
            registerRead = true;
        }
        if (place < 4) {
            ASSERT_TRUE(rig.sim->StepFeed(5000)) << "at place " << place;
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"-", "E", "EH", "H", "X", "S"}));
    EXPECT_TRUE(registerRead);
    EXPECT_EQ(ends, 1) << "the feed's own end, once";
    // Settled: the sheet waits until it is stacked.
    EXPECT_EQ(Sensors(ReadStatus(rig).status), "S");
    ASSERT_EQ(rig.Command(0, 0x17), 0xC6);
    ASSERT_EQ(rig.Read(0, 1), Bytes{0xCD});
    const StatusRead after = ReadStatus(rig);
    EXPECT_EQ(Sensors(after.status), "-");
    EXPECT_EQ(after.status[9], 5) << "the last sheet's thickness";
    EXPECT_EQ(rig.sim->Log().stacked, std::vector<int>{1});
}

// The bed's own commands sent while a sheet moves wait for it: a stack command right after the
// feed is acknowledged after the feed's end and stacks that sheet.
TEST(USBSimulatorFeed, ACommandSentDuringTheFeedWaitsForTheSheet) {
    Rig rig(true);
    rig.sim->SetFeedInterval(150);
    rig.sim->Deck().Add(Sheet(7));
    ASSERT_EQ(rig.Command(0, 0x10), 0xC6);
    ASSERT_EQ(rig.Read(0, 1), Bytes{0xCD});
    ASSERT_EQ(rig.Command(0, 0x13), 0xC6);
    const uint8_t stack[2] = {0x1E, 0x17};
    rig.port[0].Write(stack, 2);
    EXPECT_EQ(rig.Read(0, 3), (Bytes{0xCD, 0xC6, 0xCD})) << "feed ends, then the stack command is taken";
    EXPECT_EQ(rig.sim->Log().stacked, std::vector<int>{1});
    EXPECT_EQ(Sensors(ReadStatus(rig).status), "-");
}
