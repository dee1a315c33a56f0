// The contract of the device layer, run against both backends: a tty (over a pseudo-
// terminal pair) and the host end of a virtual line. SerialPort relies on exactly this.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "testsupport/PtyPair.h"
#include "drivers/serial/SerialDevice.h"
#include "drivers/serial/SerialPort.h"
#include "drivers/serial/TtyLine.h"
#include "drivers/serial/VirtualLine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Rounds down to whole milliseconds, so a check for at least 80 passes only when the full 80 ms
// have gone by.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// One backend with the far end of its wire.
class Rig {
public:
    virtual ~Rig() = default;
    virtual std::string Path() = 0;
    virtual void FarSend(const std::vector<uint8_t>& data) = 0;
    virtual std::vector<uint8_t> FarReceive(size_t count) = 0;
    virtual void Vanish() = 0;  // the device goes away under the open port
    // The text is compared only for equality with an earlier result of the same rig, so each
    // backend is free to choose its own format.
    virtual std::string SettingsNow() = 0;
};

class PtyRig final : public Rig {
public:
    std::string Path() override { return pty.SlavePath(); }
    void FarSend(const std::vector<uint8_t>& data) override { pty.Send(data.data(), data.size()); }
    std::vector<uint8_t> FarReceive(size_t count) override { return pty.Receive(count); }
    // Closing the master end hangs up the slave, which is how a pseudo-terminal loses its device
    // while the port is open.
    void Vanish() override { pty.CloseMaster(); }
    std::string SettingsNow() override {
        ttyline::Settings s;
        if (ttyline::Get(pty.Keeper(), s) != 0) return "unreadable";
        // The explicit size matters: the settings bytes may include NULs, which would end a plain
        // C string early.
        return std::string(reinterpret_cast<const char*>(s.bytes), sizeof s.bytes);
    }

private:
    PtyPair pty;
};

class VirtualRig final : public Rig {
public:
    // The counter gives every rig its own line name, contract-1, contract-2 and so on, so a test
    // does not meet a line left in use by another.
    VirtualRig() : line(VirtualLine::Create("contract-" + std::to_string(++serial))) {}
    std::string Path() override { return "virtual:" + line->Name(); }
    void FarSend(const std::vector<uint8_t>& data) override { line->DeviceEnd().Write(data.data(), data.size()); }
    std::vector<uint8_t> FarReceive(size_t count) override {
        std::vector<uint8_t> got(count);
        size_t total = 0;
        while (total < count) {
            const size_t n = line->DeviceEnd().Read(got.data() + total, count - total, 1000);
            // A read that brings nothing ends the loop. The result is then shorter than asked, and
            // the caller's comparison fails instead of the test spinning here.
            if (n == 0) break;
            total += n;
        }
        got.resize(total);
        return got;
    }
    void Vanish() override { line->Unplug(); }
    std::string SettingsNow() override {
        const VirtualLine::Settings s = line->HostSettings();
        return std::to_string(s.baudRate) + "/" + std::to_string(s.dataBits) + "/" + std::to_string(s.parity) + "/" +
               std::to_string(s.stopBits);
    }

private:
    static inline int serial = 0;
    std::shared_ptr<VirtualLine> line;
};

class DeviceContract : public ::testing::TestWithParam<const char*> {
protected:
    // Runs before each test, so a test that unplugs its device or changes the settings leaves
    // nothing behind for the next. Any parameter other than "pty" selects the virtual line.
    void SetUp() override {
        if (std::string(GetParam()) == "pty")
            rig = std::make_unique<PtyRig>();
        else
            rig = std::make_unique<VirtualRig>();
    }
    std::unique_ptr<SerialDevice> OpenConfigured(uint32_t baud = 153600) {
        auto device = OpenSerialDevice(rig->Path());
        SerialLineParams p;
        p.baudRate = baud;
        device->Configure(p);
        return device;
    }
    // Reads `count` bytes with waits, as SerialPort does.
    static std::vector<uint8_t> ReadAll(SerialDevice& device, size_t count, int timeoutMs = 2000) {
        std::vector<uint8_t> got(count);
        size_t total = 0;
        // One deadline for the whole block, not one for each piece: a slow trickle of bytes cannot
        // stretch the wait beyond timeoutMs.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (total < count) {
            total += device.ReadSome(got.data() + total, count - total);
            // Waits only after a read has left the block short, since the bytes may already be
            // there. On a timeout the caller gets what has arrived so far.
            if (total < count && !device.WaitReadable(deadline)) break;
        }
        got.resize(total);
        return got;
    }

    std::unique_ptr<Rig> rig;
};

TEST_P(DeviceContract, EveryByteValueAndLargeBlocksPassBothWays) {
    auto device = OpenConfigured();
    std::vector<uint8_t> data(20000);
    // 7 is odd, so 256 consecutive indexes run through all byte values. Adding i / 256 shifts the
    // pattern from block to block (index 0 computes 0, index 256 computes 1), so a lost or
    // repeated block of 256 bytes is noticed.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 256);
    // 0xFF 0x00 0x00 is also how a marked input line reports a break, and 0xFF 0xFF how it reports
    // a single data 0xFF. Sent as data, these bytes must arrive unchanged and in full number.
    data[0] = 0xFF;  // a data 0xFF and the start of what could look like a mark
    data[1] = 0x00;
    data[2] = 0x00;
    data[3] = 0xFF;
    data[4] = 0xFF;

    // The far end sends from its own thread because 20000 bytes may not fit in the line's buffers;
    // sending them all before the first read could block for good.
    std::thread sender([&] { rig->FarSend(data); });
    const std::vector<uint8_t> got = ReadAll(*device, data.size());
    sender.join();
    EXPECT_EQ(got, data);

    std::vector<uint8_t> received;
    std::thread receiver([&] { received = rig->FarReceive(data.size()); });
    EXPECT_EQ(device->Write(data.data(), data.size(), std::nullopt), data.size());
    receiver.join();
    EXPECT_EQ(received, data);
}

TEST_P(DeviceContract, NothingWaitingReturnsAtOnce) {
    auto device = OpenConfigured();
    uint8_t buffer[16];
    const auto start = Clock::now();
    EXPECT_EQ(device->ReadSome(buffer, sizeof buffer), 0u);
    EXPECT_EQ(device->InputWaiting(), 0u);
    // A deadline that has already been reached turns the wait into a plain poll.
    EXPECT_FALSE(device->WaitReadable(Clock::now()));
    EXPECT_LT(MsSince(start), 50);
}

TEST_P(DeviceContract, WaitReadableEndsAtItsDeadlineOrAtData) {
    auto device = OpenConfigured();
    auto start = Clock::now();
    // The deadline and the measurement use the same start, so a wait that returns even slightly
    // early fails the lower bound.
    EXPECT_FALSE(device->WaitReadable(start + std::chrono::milliseconds(80)));
    EXPECT_GE(MsSince(start), 80);
    EXPECT_LT(MsSince(start), 300);

    std::thread sender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        rig->FarSend({1, 2, 3});
    });
    start = Clock::now();
    EXPECT_TRUE(device->WaitReadable(start + std::chrono::milliseconds(2000)));
    sender.join();
    // Far below the 2000 ms deadline, so it was the arriving data that ended the wait.
    EXPECT_LT(MsSince(start), 1000);
    EXPECT_EQ(ReadAll(*device, 3), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_P(DeviceContract, InputWaitingAndPurge) {
    auto device = OpenConfigured();
    rig->FarSend({9, 8, 7, 6});
    // Returns as soon as something can be read, which need not be all four bytes; the count is
    // therefore polled before it is checked.
    ASSERT_TRUE(device->WaitReadable(Clock::now() + std::chrono::seconds(2)));
    // A pseudo-terminal may hand the bytes over in parts.
    for (int i = 0; i < 100 && device->InputWaiting() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(device->InputWaiting(), 4u);
    device->PurgeInput();
    EXPECT_EQ(device->InputWaiting(), 0u);
    uint8_t b;
    EXPECT_EQ(device->ReadSome(&b, 1), 0u);
    // The purge drops only what was waiting at that moment; a byte sent afterwards must still come
    // through.
    rig->FarSend({5});
    EXPECT_EQ(ReadAll(*device, 1), (std::vector<uint8_t>{5}));
}

TEST_P(DeviceContract, CloseRestoresTheSettingsFoundAtOpen) {
    const std::string before = rig->SettingsNow();
    auto device = OpenConfigured(76800);
    EXPECT_NE(rig->SettingsNow(), before) << "the open changed the line";
    // Close answers non-zero when it really closes the device and 0 when there is nothing left to
    // close, unlike the POSIX close, where 0 is success.
    EXPECT_NE(device->Close(), 0);
    EXPECT_EQ(rig->SettingsNow(), before);
    EXPECT_EQ(device->Close(), 0) << "a second close does nothing";
}

TEST_P(DeviceContract, TheDeviceIsExclusive) {
    auto device = OpenConfigured();
    try {
        OpenSerialDevice(rig->Path());
        FAIL() << "opened twice";
    } catch (const OMRScanner::DeviceOpenError& e) {
        // Both backends must give the same text, path first and then the system's message, so the
        // virtual line imitates the tty's busy error word for word.
        EXPECT_EQ(std::string(e.device), rig->Path() + "\nSystem Message: Device or resource busy");
    }
    device->Close();
    EXPECT_NO_THROW(OpenConfigured()->Close()) << "free again after the close";
}

TEST_P(DeviceContract, AVanishedDeviceFailsWithOSErrorAndNeverHangs) {
    auto device = OpenConfigured();
    std::thread vanish([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        rig->Vanish();
    });
    const auto start = Clock::now();
    // The wait has no deadline, so only the exception ends the loop. Either call may be the one
    // that throws, depending on where the loop stands when the device goes away.
    EXPECT_THROW(
        {
            for (;;) {
                uint8_t b;
                device->ReadSome(&b, 1);
                device->WaitReadable(std::nullopt);
            }
        },
        OMRScanner::OSError);
    vanish.join();
    EXPECT_LT(MsSince(start), 1000);
    const uint8_t data[4] = {1, 2, 3, 4};
    // Once the device is gone a write must also fail with OSError, not report a short count at its
    // deadline. Close must still work without throwing.
    EXPECT_THROW(device->Write(data, 4, Clock::now() + std::chrono::milliseconds(100)), OMRScanner::OSError);
    EXPECT_NO_THROW(device->Close());
}

// The parameter becomes the end of the test name, as in
// Backends/DeviceContract.TheDeviceIsExclusive/pty, so it may hold only letters, digits and
// underscores. A further backend needs a value here and a branch in SetUp.
INSTANTIATE_TEST_SUITE_P(Backends, DeviceContract, ::testing::Values("pty", "virtual"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
