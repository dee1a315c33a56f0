// SerialPort driven over a virtual line: the whole logic above the device layer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "drivers/serial/SerialPort.h"
#include "drivers/serial/VirtualLine.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Every test talks over a line of its own, named after the test. The port opens the host end
// through the overridden index, while the test plays the device at the other end.
class SerialPortVirtual : public ::testing::Test {
protected:
    void SetUp() override {
        name = std::string("port-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        line = VirtualLine::Create(name);
        // The "virtual:" prefix makes the port look up a VirtualLine by name instead of opening a
        // device path. The line has to exist before Open, so it is created first.
        PortTable::SetOverride(index, "virtual:" + name);
    }
    void TearDown() override {
        // Closed before the override is reset and before the fixture lets go of the line.
        port.Close();
        PortTable::SetOverride(index, "");
    }
    // Without an argument the port timeouts are all zero, so a read with timeout -1 has no time
    // limit. Tests that need a limit pass their own values.
    void Open(SerialTimeouts timeouts = {}) { port.Open(index, SerialSettings{}, timeouts); }
    VirtualLineEnd& Device() { return line->DeviceEnd(); }

    static constexpr int index = 4;
    std::string name;
    std::shared_ptr<VirtualLine> line;
    SerialPort port;
};

TEST_F(SerialPortVirtual, OutOfRangeOpenArgumentsAreRefusedBeforeTheDeviceIsTouched) {
    struct Case {
        const char* what;
        int index;
        SerialSettings settings;
    };
    auto with = [](int baud, int data, int parity, int stop) {
        SerialSettings s;
        s.baudRate = baud;
        s.dataBits = data;
        s.parity = parity;
        s.stopBits = stop;
        return s;
    };
    // Each case moves one argument a single step outside its range, below or above, and keeps the
    // others valid. The exception can then have only that one cause.
    const Case cases[] = {
        {"index 20", 20, with(8, 1, 0, 0)},    {"index -1", -1, with(8, 1, 0, 0)},
        {"baud 10", index, with(10, 1, 0, 0)}, {"baud -1", index, with(-1, 1, 0, 0)},
        {"data 2", index, with(8, 2, 0, 0)},   {"data -1", index, with(8, -1, 0, 0)},
        {"parity 5", index, with(8, 1, 5, 0)}, {"parity -1", index, with(8, 1, -1, 0)},
        {"stop 2", index, with(8, 1, 0, 2)},   {"stop -1", index, with(8, 1, 0, -1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(port.Open(c.index, c.settings), OMRScanner::InvalidArgument);
        EXPECT_FALSE(port.IsOpen());
        // The line is still unopened on the host side, which shows that the arguments were checked
        // before the device was opened.
        EXPECT_FALSE(line->IsHostOpen());
    }
    port.Open(index, with(9, 0, 4, 1));  // the highest of every index is accepted
    EXPECT_TRUE(port.IsOpen());
}

TEST_F(SerialPortVirtual, EveryOperationNeedsAnOpenPort) {
    uint8_t buffer[4];
    size_t n;
    // The arguments are ordinary ones, so the closed port is the only reason for a call to fail. A
    // method that skipped the check would return normally and reach ADD_FAILURE.
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"Write", [&] { port.Write(buffer, 1); }},
        {"WriteByte", [&] { port.WriteByte(1); }},
        {"WriteString", [&] { port.WriteString("x"); }},
        {"WriteFormatted", [&] { port.WriteFormatted("%d", 1); }},
        {"Read", [&] { port.Read(buffer, 1, &n, 0); }},
        {"ReadByte", [&] { port.ReadByte(0); }},
        {"GetLineStatus", [&] { port.GetLineStatus(); }},
        {"GetLineErrors", [&] { port.GetLineErrors(); }},
        {"ClearLineErrors", [&] { port.ClearLineErrors(); }},
        {"PurgeInput", [&] { port.PurgeInput(); }},
        {"HasInput", [&] { port.HasInput(); }},
        {"SetDtr", [&] { port.SetDtr(true); }},
        {"SetBreak", [&] { port.SetBreak(true); }},
        {"PulseBreak", [&] { port.PulseBreak(1); }},
        {"IsDsrLoopedToDtr", [&] { port.IsDsrLoopedToDtr(); }},
        {"WaitForInput", [&] { port.WaitForInput(0); }},
    };
    for (const auto& [what, operation] : operations) {
        SCOPED_TRACE(what);
        try {
            operation();
            ADD_FAILURE() << "no error";
        } catch (const OMRScanner::NotOpen& e) {
            EXPECT_STREQ(e.message, "Unexpected Port Not Open Error");
        }
    }
}

TEST_F(SerialPortVirtual, OpenTwiceIsAlreadyOpenAndCloseTwiceReturnsZero) {
    Open();
    // The refused second open must not disturb the first: the port stays open and the next Close
    // still has something to close.
    EXPECT_THROW(Open(), OMRScanner::AlreadyOpen);
    EXPECT_TRUE(port.IsOpen());
    // Close reports whether it closed anything: nonzero for an open port, zero when there was
    // none.
    EXPECT_NE(port.Close(), 0);
    EXPECT_EQ(port.Close(), 0);
    EXPECT_FALSE(port.IsOpen());
    Open();  // reopenable
    EXPECT_TRUE(port.IsOpen());
}

TEST_F(SerialPortVirtual, OpenFieldsAfterOpen) {
    SerialSettings s;
    s.linkFlag = 1;
    port.Open(index, s);
    EXPECT_STREQ(port.DevicePath(), ("virtual:" + name).c_str());
    EXPECT_EQ(port.LinkFlag(), 1);
    EXPECT_FALSE(port.BootLoaderMode());
    // Set only to be lost again: the flag belongs to one open and must not carry over into the
    // next. The link flag likewise comes from the settings of each open, 1 before and 0 after.
    port.SetBootLoaderMode(true);
    port.Close();
    port.Open(index, SerialSettings{});
    EXPECT_FALSE(port.BootLoaderMode()) << "every open starts outside the boot loader";
    EXPECT_EQ(port.LinkFlag(), 0);
}

TEST_F(SerialPortVirtual, AHeldPortGivesDeviceOpenErrorNamingThePath) {
    Open();
    SerialPort second;
    try {
        second.Open(index, SerialSettings{});
        FAIL() << "opened a held port";
    } catch (const OMRScanner::DeviceOpenError& e) {
        const std::string expected = "virtual:" + name + "\nSystem Message: Device or resource busy";
        // The device field holds more than the path: the system's message follows on a second
        // line, and the full message is built from both.
        EXPECT_EQ(std::string(e.device), expected);
        EXPECT_EQ(std::string(e.message), "Device Open Error on " + expected);
    }
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(port.IsOpen()) << "the holder keeps working";
}

TEST_F(SerialPortVirtual, AMissingLineGivesDeviceOpenError) {
    // No line of this name is created, so the lookup fails as a missing device file would, with
    // the same system text.
    PortTable::SetOverride(index, "virtual:no-such-line");
    try {
        Open();
        FAIL();
    } catch (const OMRScanner::DeviceOpenError& e) {
        EXPECT_STREQ(e.device, "virtual:no-such-line\nSystem Message: No such file or directory");
    }
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialPortVirtual, ReadWithTimeoutZeroReturnsAtOnce) {
    Open();
    uint8_t buffer[8];
    size_t n = 99;
    const auto start = Clock::now();
    port.Read(buffer, sizeof buffer, &n, 0);
    EXPECT_EQ(n, 0u);
    // With timeout 0 a short read is no error even without a count pointer. Only a positive
    // timeout turns a null count into an exception.
    EXPECT_NO_THROW(port.Read(buffer, sizeof buffer, nullptr, 0));
    EXPECT_LT(MsSince(start), 50);

    Device().Write("abc");
    // Timeout 0 still hands over what has already arrived, here three of the eight bytes asked
    // for.
    port.Read(buffer, sizeof buffer, &n, 0);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(memcmp(buffer, "abc", 3), 0);
}

TEST_F(SerialPortVirtual, ShortReadWithPositiveTimeout) {
    Open();
    uint8_t buffer[50];
    Device().Write("xyz");
    const auto start = Clock::now();
    try {
        // The count pointer decides how a short read ends. Null means the caller cannot learn that
        // bytes are missing, so the timeout throws; with a pointer the same read returns normally
        // and reports 3.
        port.Read(buffer, 50, nullptr, 300);
        FAIL() << "no timeout";
    } catch (const OMRScanner::DeviceReadTimeout& e) {
        EXPECT_EQ(std::string(e.message), "Device Read Timeout on virtual:" + name);
    }
    EXPECT_GE(MsSince(start), 300);
    EXPECT_LT(MsSince(start), 600);

    // Sent afresh because the read that threw has consumed the first "xyz". If those bytes were
    // still waiting, the count below would be 6.
    Device().Write("xyz");
    size_t n = 0;
    port.Read(buffer, 50, &n, 300);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(memcmp(buffer, "xyz", 3), 0);
}

TEST_F(SerialPortVirtual, ReadByteWithAPositiveTimeoutAndNoByteThrows) {
    Open();
    const auto start = Clock::now();
    EXPECT_THROW(port.ReadByte(100), OMRScanner::DeviceReadTimeout);
    EXPECT_GE(MsSince(start), 100);
    EXPECT_LT(MsSince(start), 300);
    Device().Write("\x7F");
    EXPECT_EQ(port.ReadByte(100), 0x7F);
}

TEST_F(SerialPortVirtual, NegativeTimeoutUsesThePortTimeouts) {
    // All zero: wait until count bytes arrive, however long that takes.
    Open();
    // Five bytes 15 ms apart take about 75 ms, so the read must keep waiting across the gaps and
    // may not return with the first byte.
    std::thread feeder([&] {
        for (char c : std::string("12345")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            Device().Write(std::string(1, c));
        }
    });
    char text[6] = {};
    port.Read(text, 5, nullptr, -1);
    // Joined before the port is closed and reopened, so the feeder cannot write into the later
    // part of the test.
    feeder.join();
    EXPECT_STREQ(text, "12345");
    port.Close();

    // The controller link's timeouts: a 100 ms total, and no error when it runs out.
    Open({0, 0, 100, 0, 0});
    const auto start = Clock::now();
    size_t n = 9;
    port.Read(text, 5, &n, -1);
    EXPECT_EQ(n, 0u);
    EXPECT_NO_THROW(port.ReadByte(-1));
    // Two waits are measured, the Read and the ReadByte. Each runs for the full 100 ms total,
    // which gives the lower bound of 200.
    EXPECT_GE(MsSince(start), 200);
    EXPECT_LT(MsSince(start), 500);
}

TEST_F(SerialPortVirtual, ReadIntervalEndsAReadAtAGap) {
    // The first value is the longest allowed gap between bytes, in milliseconds. No total is set,
    // so only the gap can end this read.
    Open({40, 0, 0, 0, 0});
    std::thread feeder([&] {
        Device().Write("ab");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        Device().Write("cd");
    });
    char text[8] = {};
    size_t n = 0;
    const auto start = Clock::now();
    port.Read(text, 8, &n, -1);
    // Taken before the join, which waits for the feeder's full 400 ms and would hide how early the
    // read returned.
    const auto elapsed = MsSince(start);
    feeder.join();
    EXPECT_EQ(n, 2u);
    EXPECT_STREQ(text, "ab");
    EXPECT_GE(elapsed, 40);
    // Less than the feeder's 400 ms pause: the read ended because of the silence after "ab", not
    // because "cd" came.
    EXPECT_LT(elapsed, 350);
}

TEST_F(SerialPortVirtual, WriteVariantsSendExactBytes) {
    Open();
    port.WriteByte(0x00);
    port.WriteByte(0xFF);
    port.WriteString("AB");
    port.WriteFormatted("%03d|%s", 7, "z");
    // Zero bytes, 0xFF and a CR LF pair are the values that string handling or terminal processing
    // would cut, double or translate. They must arrive unchanged.
    const uint8_t block[] = {0xFF, 0x00, 0xFF, 0xFF, 0x0D, 0x0A};
    port.Write(block, sizeof block);
    std::vector<uint8_t> expected = {0x00, 0xFF, 'A', 'B', '0', '0', '7', '|', 'z'};
    expected.insert(expected.end(), block, block + sizeof block);
    // Much larger than the 15 bytes expected, so surplus bytes have room to show up and spoil the
    // comparison.
    std::vector<uint8_t> got(64);
    size_t total = 0;
    // One Read may return only part of the data, so the parts are gathered. The assertion ends the
    // loop when nothing comes for 100 ms; otherwise lost bytes would keep it running forever.
    while (total < expected.size()) {
        const size_t r = Device().Read(got.data() + total, got.size() - total, 100);
        ASSERT_GT(r, 0u);
        total += r;
    }
    got.resize(total);
    EXPECT_EQ(got, expected);
}

TEST_F(SerialPortVirtual, WriteFormattedIsCutAtItsBuffer) {
    Open();
    const std::string longText(1500, 'q');
    port.WriteFormatted("%s", longText.c_str());
    // Larger than the 1500 characters offered, so text sent without a cut would be counted in
    // full. The loop stops at the first 50 ms without data.
    std::vector<uint8_t> got(2000);
    size_t total = 0;
    while (size_t r = Device().Read(got.data() + total, got.size() - total, 50)) total += r;
    // 1023 characters are what 1024 bytes hold beside the terminating null. The rest is dropped
    // without an error.
    EXPECT_EQ(total, 1023u);
}

TEST_F(SerialPortVirtual, LineErrorsStayUntilCleared) {
    Open();
    Device().InjectLineErrors(LineParity);
    // The errors of a status are those since the last query, and asking clears them on the line.
    // The port adds each result to a sum of its own, which GetLineErrors returns.
    EXPECT_EQ(port.GetLineStatus().errors, LineParity);
    EXPECT_EQ(port.GetLineStatus().errors, 0) << "the device's state was cleared by the query";
    EXPECT_EQ(port.GetLineErrors(), LineParity) << "but the port keeps it";
    Device().InjectLineErrors(LineFraming | LineOverrun);
    // No status query came in between, so GetLineErrors itself fetches new errors from the line
    // before it answers, and joins them to the parity error kept from before.
    EXPECT_EQ(port.GetLineErrors(), LineParity | LineFraming | LineOverrun);
    port.ClearLineErrors();
    EXPECT_EQ(port.GetLineErrors(), 0);

    Device().InjectLineErrors(LineInputOverflow | LineTxWaitingForDsr);
    EXPECT_EQ(port.GetLineErrors(), LineInputOverflow | LineTxWaitingForDsr);
    // The errors are still set at this point and ClearLineErrors is not called; opening the port
    // again has to drop them.
    port.Close();
    Open();
    EXPECT_EQ(port.GetLineErrors(), 0) << "open starts clean";
}

TEST_F(SerialPortVirtual, PurgeInputDropsWaitingBytesAndErrors) {
    Open();
    Device().Write("stale");
    Device().InjectLineErrors(LineFraming);
    EXPECT_TRUE(port.HasInput());
    EXPECT_EQ(port.GetLineStatus().bytesWaiting, 5u);
    port.PurgeInput();
    EXPECT_FALSE(port.HasInput());
    EXPECT_EQ(port.GetLineErrors(), 0);
    Device().Write("new");
    char text[4] = {};
    // Reads exactly three bytes. If the purge had left "stale" in the queue, the text would be
    // "sta".
    port.Read(text, 3, nullptr, 100);
    EXPECT_STREQ(text, "new");
}

TEST_F(SerialPortVirtual, IsDsrLoopedToDtr) {
    struct Case {
        const char* what;
        bool loop;
        bool deviceDtr;
        bool looped;
    };
    // In the third case DSR is on although the wiring is plain, because the device drives it.
    // Looking at DSR once would give the wrong answer; it has to be seen following the host's DTR.
    const Case cases[] = {
        {"looped wiring", true, false, true},
        {"looped wiring, device DTR on too", true, true, true},
        {"plain wiring, device DTR on", false, true, false},
        {"plain wiring, device DTR off", false, false, false},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        line->LoopHostDsrToDtr(c.loop);
        Device().SetDtr(c.deviceDtr);
        EXPECT_EQ(port.IsDsrLoopedToDtr(), c.looped);
        // The device's DSR shows the host's DTR, so this checks that the probe leaves the line as
        // it found it.
        EXPECT_TRUE(Device().Dsr()) << "DTR is back on afterwards";
    }
}

TEST_F(SerialPortVirtual, BreaksBothWays) {
    Open();
    port.PulseBreak(1);
    // The count catches a break that has already ended, while PeerBreak shows only the present
    // state. Together they prove exactly one break, on and then off.
    EXPECT_EQ(Device().PeerBreakCount(), 1u);
    EXPECT_FALSE(Device().PeerBreak());
    port.SetBreak(true);
    EXPECT_TRUE(Device().PeerBreak());
    // Closed on purpose with the break still on; otherwise the device would go on seeing a break
    // from a port nobody holds.
    port.Close();
    EXPECT_FALSE(Device().PeerBreak()) << "closing ends a break";

    Open();
    EXPECT_EQ(port.GetLineErrors() & LineBreak, 0);
    Device().SetBreak(true);
    // The break is over before the port asks, yet it must still be reported: it is recorded as an
    // event, not read as a level.
    Device().SetBreak(false);
    EXPECT_EQ(port.GetLineErrors() & LineBreak, LineBreak);
    port.PurgeInput();
    EXPECT_EQ(port.GetLineErrors() & LineBreak, 0) << "the next command's purge clears it";
}

TEST_F(SerialPortVirtual, UnpluggedLineFailsLikeAVanishedDevice) {
    Open();
    line->Unplug();
    const std::string ioError = "OS Error 5: Input/output error";
    uint8_t b;
    struct Operation {
        const char* what;
        std::function<void()> run;
        const char* call;  // the call the detail names, after the device
    };
    // The port stays open after each failure, so every later operation reaches the line too and
    // names its own call. If an error closed the port, the next entry would get NotOpen instead.
    const Operation operations[] = {
        {"Read", [&] { port.Read(&b, 1, nullptr, 100); }, "read"},
        {"Write", [&] { port.WriteByte(1); }, "write"},
        {"HasInput", [&] { port.HasInput(); }, "count input"},
        {"PurgeInput", [&] { port.PurgeInput(); }, "purge input"},
        {"SetBreak", [&] { port.SetBreak(true); }, "set break"},
        {"SetDtr", [&] { port.SetDtr(false); }, "set DTR"},
    };
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.what);
        try {
            op.run();
            ADD_FAILURE() << "no error";
        } catch (const OMRScanner::OSError& e) {
            EXPECT_EQ(std::string(e.message), ioError);
            EXPECT_EQ(std::string(e.Detail()), "virtual:" + name + ": " + op.call + " failed: Input/output error");
        }
    }
    // The wiring probe answers no on a dead line, whereas SetDtr called directly throws.
    EXPECT_FALSE(port.IsDsrLoopedToDtr());
    EXPECT_NE(port.Close(), 0);
    // The name still resolves through the override, but an unplugged line refuses a new host.
    EXPECT_THROW(Open(), OMRScanner::DeviceOpenError);
}

TEST_F(SerialPortVirtual, UnplugInTheMiddleOfAReadEndsItWithOSError) {
    Open();
    std::thread unplug([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        line->Unplug();
    });
    uint8_t buffer[10];
    const auto start = Clock::now();
    // The port timeouts are zero and the read uses them, so it has no time limit. Only the unplug
    // after 50 ms can end it.
    EXPECT_THROW(port.Read(buffer, 10, nullptr, -1), OMRScanner::OSError);
    unplug.join();
    EXPECT_LT(MsSince(start), 1000);
}

TEST_F(SerialPortVirtual, WaitForInputBlocksUntilDataOrTime) {
    Open();
    auto start = Clock::now();
    // Running out of time is an ordinary result here: false after the full 50 ms, no exception.
    EXPECT_FALSE(port.WaitForInput(50));
    EXPECT_GE(MsSince(start), 50);
    std::thread feeder([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Device().Write("!");
    });
    start = Clock::now();
    EXPECT_TRUE(port.WaitForInput(2000));
    feeder.join();
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_TRUE(port.HasInput()) << "waiting consumes nothing";
}

// Pacing: bytes arrive at the rate and character size the host set.
TEST_F(SerialPortVirtual, PacedBytesArriveAtTheLineRate) {
    // The first four numbers are setting indices, not values. The expected time is bytes times
    // bits per character divided by the rate: 96 * 10 / 9600 s is 100 ms, and 12 * 11 / 1200 s is
    // 110 ms.
    struct Case {
        int baud, dataBits, parity, stopBits;
        size_t bytes;
        double expectedMs;
    };
    const Case cases[] = {
        {3, 1, 0, 0, 96, 100.0},          // 9600 8N1: 10 bits a byte
        {0, 0, 2, 1, 12, 12 * 11 / 1.2},  // 1200 7E2: 11 bits a byte
        {9, 1, 0, 0, 1536, 100.0},        // 153600 8N1
    };
    line->SetPacing(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        SerialSettings s;
        s.baudRate = c.baud;
        s.dataBits = c.dataBits;
        s.parity = c.parity;
        s.stopBits = c.stopBits;
        port.Open(index, s);
        // 0x55 fits in seven bits, so the 7-bit case can be compared byte for byte like the
        // others.
        std::vector<uint8_t> data(c.bytes, 0x55), got(c.bytes);
        const auto start = Clock::now();
        Device().Write(data.data(), data.size());
        port.Read(got.data(), got.size(), nullptr, 2000);
        const auto elapsed = MsSince(start);
        // The lower bound allows 5 percent for timer rounding; the upper one leaves 150 ms for a
        // busy machine. Arriving too early is the failure that would show missing pacing.
        EXPECT_GE(elapsed, c.expectedMs * 0.95);
        EXPECT_LT(elapsed, c.expectedMs + 150);
        EXPECT_EQ(got, data);
        port.Close();
    }
}

TEST_F(SerialPortVirtual, PacedBreakArrivesAfterTheBytesSentBeforeIt) {
    line->SetPacing(true);
    SerialSettings s;
    s.baudRate = 0;  // 1200 baud: about 8 ms a byte
    port.Open(index, s);
    Device().Write("0123456789");
    Device().SetBreak(true);
    Device().SetBreak(false);
    // Injected after the break, so it has to queue behind the ten bytes as well, about 83 ms of
    // line time at 1200 baud. That is why the check right below still finds nothing.
    Device().InjectLineErrors(LineParity);
    EXPECT_EQ(port.GetLineErrors(), 0) << "the bytes before the break are still on the wire";
    char text[11] = {};
    port.Read(text, 10, nullptr, 1000);
    EXPECT_STREQ(text, "0123456789");
    // Reading the tenth byte means the wire has been worked off up to the break, and both events
    // are now due.
    EXPECT_EQ(port.GetLineErrors(), LineBreak | LineParity);
}

// A write returns once its bytes are queued; a break started then would cut the tail off, as a
// transmitter does. The port waits for them first, and DrainOutput waits for them on request.
TEST_F(SerialPortVirtual, BreakAndDrainWaitForTheBytesWritten) {
    line->SetPacing(true);
    line->SetHostBreakCutsOutput(true);
    SerialSettings s;
    s.baudRate = 3;  // 9600 baud: about 1 ms a byte
    port.Open(index, s);
    const std::string text(40, 'x');
    auto start = Clock::now();
    port.WriteString(text.c_str());
    port.PulseBreak(1);
    // 40 bytes of 10 bits at 9600 baud need about 41.7 ms. A pulse that did not wait would be
    // finished after little more than its own 1 ms.
    EXPECT_GE(MsSince(start), 40 * 0.95);
    EXPECT_EQ(line->HostBytesCutByBreak(), 0u);
    uint8_t got[64] = {};
    uint32_t breaks = 0;
    // Takes the bytes and reports in breaks how many breaks came ahead of them. This also empties
    // the queue, so the count after the drain below covers the second text alone.
    EXPECT_EQ(Device().ReadSegment(got, sizeof got, 1000, breaks), text.size());
    EXPECT_EQ(breaks, 0u) << "every byte came before the break";

    start = Clock::now();
    port.WriteString(text.c_str());
    port.DrainOutput();
    EXPECT_GE(MsSince(start), 40 * 0.95);
    // Asked without any further wait: when DrainOutput returns, all 40 bytes must already be at
    // the device.
    EXPECT_EQ(Device().Available(), text.size());

    // The line's own model: a break over bytes still on the wire loses them.
    port.WriteString(text.c_str());
    // Goes to the line's host end directly, past the port and its wait. It shows that the model
    // does cut bytes, without which the zero checked earlier would prove nothing.
    line->HostEnd().SetBreak(true);
    EXPECT_GT(line->HostBytesCutByBreak(), 0u);
}

}  // namespace
