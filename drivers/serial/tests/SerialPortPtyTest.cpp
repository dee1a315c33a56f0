// SerialPort on a real tty: a pseudo-terminal pair, so the termios code runs for real.
// What a pseudo-terminal cannot carry (modem lines, breaks, line errors) is tested on the
// virtual line.
#include <gtest/gtest.h>
#include <sys/file.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "testsupport/PtyPair.h"
#include "drivers/serial/SerialPort.h"
#include "drivers/serial/TtyLine.h"

namespace {

using Clock = std::chrono::steady_clock;

// The cast drops the fraction, so 149.9 ms counts as 149. A lower bound such as EXPECT_GE(...,
// 150) therefore passes only when the full time has gone by.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class SerialPortPty : public ::testing::Test {
protected:
    void SetUp() override { PortTable::SetOverride(index, pty.SlavePath()); }
    // The override is set through a static call and outlives the fixture, so it is reset after
    // each test. Closing comes first, which also covers a test that an assertion ended with the
    // port still open.
    void TearDown() override {
        port.Close();
        PortTable::SetOverride(index, "");
    }
    // The arguments are indices, not values: baud 3 is 9600 and baud 8 is 115200. The defaults
    // give 8 data bits, no parity and one stop bit.
    static SerialSettings Settings(int baud, int data = 1, int parity = 0, int stop = 0) {
        SerialSettings s;
        s.baudRate = baud;
        s.dataBits = data;
        s.parity = parity;
        s.stopBits = stop;
        return s;
    }
    // Asks the pair's Keeper() rather than the port, so the check does not depend on what
    // SerialPort believes it has set, and it also works while the port is closed.
    uint32_t LineBaud() {
        ttyline::Settings s;
        EXPECT_EQ(ttyline::Get(pty.Keeper(), s), 0);
        return ttyline::Baud(s);
    }

    static constexpr int index = 11;
    PtyPair pty;
    SerialPort port;
};

TEST_F(SerialPortPty, EveryRateOfTheTableIsSetAndCarriesData) {
    // The order matters: position i must be the rate that baud index i selects, because the loop
    // opens the port with Settings(i) and expects rates[i].
    const uint32_t rates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 76800, 115200, 153600};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(rates[i]);
        port.Open(index, Settings(i));
        EXPECT_EQ(LineBaud(), rates[i]);
        pty.Send("ping");
        char text[5] = {};
        // With a null count a short read is an error, so this passes only if all four bytes arrive
        // within the second. The fifth byte of text stays zero and ends the string for the
        // comparison.
        port.Read(text, 4, nullptr, 1000);
        EXPECT_STREQ(text, "ping");
        port.WriteString("pong");
        const std::vector<uint8_t> back = pty.Receive(4);
        EXPECT_EQ(std::string(back.begin(), back.end()), "pong");
        port.Close();
    }
}

TEST_F(SerialPortPty, CharacterFormatsAreAcceptedThoughAPseudoTerminalForcesEightBits) {
    for (int data = 0; data <= 1; ++data)
        for (int parity = 0; parity <= 4; ++parity)
            for (int stop = 0; stop <= 1; ++stop) {
                SCOPED_TRACE(testing::Message() << data << parity << stop);
                // Two data sizes, five parities and two stop settings make 20 opens. Only
                // acceptance is checked; the format the line ends up with is not read back.
                EXPECT_NO_THROW(port.Open(index, Settings(3, data, parity, stop)));
                port.Close();
            }
}

TEST_F(SerialPortPty, CloseRestoresAnArbitraryRateFoundAtOpen) {
    ttyline::Settings before;
    ASSERT_EQ(ttyline::Get(pty.Keeper(), before), 0);
    ttyline::Settings custom = before;
    ttyline::MakeRaw(custom, 31250, 8, 0, 1);  // a rate no table has
    ASSERT_EQ(ttyline::Set(pty.Keeper(), custom), 0);
    ASSERT_EQ(LineBaud(), 31250u);
    // Read again after the custom rate went in, so the byte comparison at the end is against the
    // settings as the tty reports them, not as they were requested.
    ASSERT_EQ(ttyline::Get(pty.Keeper(), before), 0);

    port.Open(index, Settings(8));
    EXPECT_EQ(LineBaud(), 115200u);
    port.Close();
    ttyline::Settings after;
    ASSERT_EQ(ttyline::Get(pty.Keeper(), after), 0);
    EXPECT_EQ(ttyline::Baud(after), 31250u);
    // Comparing the raw bytes catches a flag or control character that was not put back, which the
    // rate check alone would miss.
    EXPECT_EQ(memcmp(before.bytes, after.bytes, sizeof before.bytes), 0);
}

TEST_F(SerialPortPty, ReadTimeouts) {
    port.Open(index, Settings(8));
    uint8_t buffer[50];
    // A value no read here can produce, so a Read that leaves the count unwritten is noticed.
    size_t n = 99;
    auto start = Clock::now();
    port.Read(buffer, 50, &n, 0);
    EXPECT_EQ(n, 0u);
    EXPECT_LT(MsSince(start), 50);

    start = Clock::now();
    EXPECT_THROW(port.ReadByte(150), OMRScanner::DeviceReadTimeout);
    EXPECT_GE(MsSince(start), 150);
    EXPECT_LT(MsSince(start), 350);

    pty.Send("abc");
    start = Clock::now();
    try {
        port.Read(buffer, 50, nullptr, 200);
        FAIL() << "no timeout";
    } catch (const OMRScanner::DeviceReadTimeout& e) {
        EXPECT_EQ(std::string(e.message), "Device Read Timeout on " + pty.SlavePath());
    }
    EXPECT_GE(MsSince(start), 200);
    // The read that timed out has already taken the first "abc". Had it left those bytes behind,
    // the next read would report 6 instead of 3.
    pty.Send("abc");
    port.Read(buffer, 50, &n, 200);
    EXPECT_EQ(n, 3u);
    port.Close();

    // Here the limit comes from the port's own timeouts: -1 selects them, and the 100 ms total
    // runs out without an exception, unlike the explicit 150 ms above.
    port.Open(index, Settings(9), {0, 0, 100, 0, 0});
    start = Clock::now();
    EXPECT_NO_THROW(port.ReadByte(-1));
    EXPECT_GE(MsSince(start), 100);
    EXPECT_LT(MsSince(start), 300);
}

TEST_F(SerialPortPty, AWriteThatCannotFinishInItsTimeIsAWriteTimeout) {
    // Nobody reads the far end, so the pseudo-terminal's buffers fill up.
    port.Open(index, Settings(8), {0, 0, 0, 0, 100});
    // 1 << 20 is 1048576, the total that the error detail has to name further down.
    const std::vector<uint8_t> block(1 << 20, 0x33);
    const auto start = Clock::now();
    try {
        port.Write(block.data(), block.size());
        ADD_FAILURE() << "no write timeout";
    } catch (const OMRScanner::DeviceWriteTimeout& e) {
        EXPECT_STREQ(e.message, "Device Write Timeout");
        const std::string detail = e.Detail();
        EXPECT_EQ(detail.rfind(pty.SlavePath() + ": write timed out after ", 0), 0u) << detail;
        EXPECT_NE(detail.find(" of 1048576 bytes"), std::string::npos) << detail;
    }
    EXPECT_GE(MsSince(start), 100);
    EXPECT_LT(MsSince(start), 400);
    // Collects what got through before the timeout. The count must lie strictly between zero and
    // the block size: a timed-out write is partial, not undone.
    const size_t sent = pty.Receive(block.size(), 100).size();
    EXPECT_GT(sent, 0u) << "what fitted was sent";
    EXPECT_LT(sent, block.size());
}

TEST_F(SerialPortPty, APortHeldByAnotherDescriptorCannotBeOpened) {
    // A flock lock belongs to the open file description, so this second open conflicts with the
    // port even within one process. O_NOCTTY keeps the terminal from becoming the controlling
    // terminal of the test.
    const int holder = open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    try {
        port.Open(index, Settings(8));
        FAIL() << "opened a held port";
    } catch (const OMRScanner::DeviceOpenError& e) {
        EXPECT_EQ(std::string(e.device), pty.SlavePath() + "\nSystem Message: Device or resource busy");
    }
    EXPECT_FALSE(port.IsOpen());
    // Closing the only descriptor drops the lock. The same port object must then open, which shows
    // that the refused attempt left nothing behind in it.
    close(holder);
    EXPECT_NO_THROW(port.Open(index, Settings(8)));
}

TEST_F(SerialPortPty, OpenFailuresOfThePath) {
    PortTable::SetOverride(index, "/dev/corvan-no-such-port");
    try {
        port.Open(index, Settings(8));
        FAIL();
    } catch (const OMRScanner::DeviceOpenError& e) {
        EXPECT_STREQ(e.device, "/dev/corvan-no-such-port\nSystem Message: No such file or directory");
    }

    // Not a serial device: the settings cannot be read.
    char file[] = "/tmp/corvan-serial-notatty-XXXXXX";
    // mkstemp creates the file and writes the chosen name over the X characters, so from here on
    // the array holds the real path.
    const int fd = mkstemp(file);
    ASSERT_GE(fd, 0);
    PortTable::SetOverride(index, file);
    try {
        port.Open(index, Settings(8));
        ADD_FAILURE() << "opened a file that is no serial device";
    } catch (const OMRScanner::DeviceSetupError& e) {
        EXPECT_STREQ(e.message, "Device Setup Error");
        EXPECT_EQ(std::string(e.Detail()),
                  std::string(file) + ": get line settings failed: Inappropriate ioctl for device");
    }
    EXPECT_FALSE(port.IsOpen());
    // fd is a separate open file description, so a lock still held by the failed Open would make
    // this call return -1.
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0) << "the failed open let the device go";
    close(fd);
    unlink(file);
}

TEST_F(SerialPortPty, NoModemLinesIsNoFailure) {
    port.Open(index, Settings(8));
    EXPECT_NO_THROW(port.SetDtr(false));
    EXPECT_NO_THROW(port.SetDtr(true));
    EXPECT_NO_THROW(port.PulseBreak(1));
    EXPECT_FALSE(port.IsDsrLoopedToDtr());
    EXPECT_EQ(port.GetLineErrors(), 0);
}

TEST_F(SerialPortPty, HasInputAndPurge) {
    port.Open(index, Settings(8));
    EXPECT_FALSE(port.HasInput());
    pty.Send("xyz");
    // Waits for the bytes to come through the pseudo-terminal; asking HasInput straight after Send
    // could be too early.
    EXPECT_TRUE(port.WaitForInput(1000));
    EXPECT_TRUE(port.HasInput());
    port.PurgeInput();
    EXPECT_FALSE(port.HasInput());
}

TEST_F(SerialPortPty, DeviceGoneInTheMiddleOfAReadIsOSError) {
    port.Open(index, Settings(8));
    std::thread gone([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        pty.CloseMaster();
    });
    uint8_t buffer[8];
    const auto start = Clock::now();
    try {
        port.Read(buffer, 8, nullptr, 5000);
        // Not FAIL(), which would return while the thread is still joinable; destroying it then
        // calls std::terminate and ends the whole test program.
        ADD_FAILURE() << "no error";
    } catch (const OMRScanner::OSError& e) {
        EXPECT_STREQ(e.message, "OS Error 5: Input/output error");
        const std::string detail = e.Detail();
        // rfind with position 0 tests for a prefix. Only the start and the end of the detail are
        // fixed, and the text between them is left open.
        EXPECT_EQ(detail.rfind(pty.SlavePath() + ": read", 0), 0u) << detail;
        EXPECT_NE(detail.find("failed: Input/output error"), std::string::npos) << detail;
    }
    gone.join();
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_THROW(port.WriteByte(1), OMRScanner::OSError);
    // A nonzero result means there was an open port to close. The read and write errors before it
    // did not close the port by themselves.
    EXPECT_NE(port.Close(), 0);
}

}  // namespace
