#include "VirtualLine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "SerialPort.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The host end only receives while a port has it open, so these tests open one.
class VirtualLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        line = VirtualLine::Create(name);
        PortTable::SetOverride(index, "virtual:" + name);
        port.Open(index, SerialSettings{});
    }
    void TearDown() override {
        port.Close();
        PortTable::SetOverride(index, "");
    }

    static constexpr int index = 7;
    std::string name;
    std::shared_ptr<VirtualLine> line;
    SerialPort port;
};

TEST_F(VirtualLineTest, EveryByteValuePassesBothWays) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);

    line->DeviceEnd().Write(all.data(), all.size());
    std::vector<uint8_t> got(256);
    size_t n = 0;
    port.Read(got.data(), got.size(), &n, 100);
    EXPECT_EQ(n, 256u);
    EXPECT_EQ(got, all);

    port.Write(all.data(), all.size());
    std::vector<uint8_t> back(300);
    size_t total = 0;
    while (total < 256) {
        const size_t r = line->DeviceEnd().Read(back.data() + total, back.size() - total, 100);
        ASSERT_GT(r, 0u);
        total += r;
    }
    back.resize(total);
    EXPECT_EQ(back, all);
}

TEST_F(VirtualLineTest, DeviceReadHonoursItsTimeout) {
    uint8_t b = 0;
    auto start = Clock::now();
    EXPECT_EQ(line->DeviceEnd().Read(&b, 1, 0), 0u);
    EXPECT_LT(MsSince(start), 20);
    start = Clock::now();
    EXPECT_EQ(line->DeviceEnd().Read(&b, 1, 60), 0u);
    EXPECT_GE(MsSince(start), 60);
    EXPECT_LT(MsSince(start), 200);
}

TEST_F(VirtualLineTest, DeviceReadWakesWhenTheHostWrites) {
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        port.WriteByte(0x5A);
    });
    uint8_t b = 0;
    const auto start = Clock::now();
    const size_t n = line->DeviceEnd().Read(&b, 1, -1);
    writer.join();
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(b, 0x5A);
    EXPECT_LT(MsSince(start), 500);
}

TEST_F(VirtualLineTest, BytesSentToAClosedHostAreLost) {
    port.Close();
    line->DeviceEnd().Write("lost");
    port.Open(index, SerialSettings{});
    EXPECT_FALSE(port.HasInput());
    line->DeviceEnd().Write("kept");
    char text[5] = {};
    port.Read(text, 4, nullptr, 100);
    EXPECT_STREQ(text, "kept");
}

TEST_F(VirtualLineTest, BreakIsSeenAndCountedAtTheOtherEnd) {
    VirtualLineEnd& device = line->DeviceEnd();
    EXPECT_FALSE(device.PeerBreak());
    port.SetBreak(true);
    EXPECT_TRUE(device.PeerBreak());
    EXPECT_EQ(device.PeerBreakCount(), 1u);
    EXPECT_EQ(device.TakeLineErrors() & LineBreak, LineBreak);
    port.SetBreak(true);  // held, not a new break
    EXPECT_EQ(device.PeerBreakCount(), 1u);
    port.SetBreak(false);
    EXPECT_FALSE(device.PeerBreak());
    port.PulseBreak(2);
    EXPECT_EQ(device.PeerBreakCount(), 2u);
    EXPECT_FALSE(device.PeerBreak());

    device.SetBreak(true);
    device.SetBreak(false);
    EXPECT_EQ(port.GetLineErrors() & LineBreak, LineBreak);
    EXPECT_EQ(line->HostEnd().PeerBreakCount(), 1u);
}

TEST_F(VirtualLineTest, ModemLinesCrossUnlessLooped) {
    VirtualLineEnd& device = line->DeviceEnd();
    EXPECT_TRUE(device.Dsr()) << "an open port holds DTR on";
    port.SetDtr(false);
    EXPECT_FALSE(device.Dsr());
    port.SetDtr(true);
    EXPECT_TRUE(device.Dsr());

    device.SetDtr(true);
    EXPECT_TRUE(line->HostEnd().Dsr());
    device.SetDtr(false);
    EXPECT_FALSE(line->HostEnd().Dsr());

    line->LoopHostDsrToDtr(true);
    EXPECT_TRUE(line->HostEnd().Dsr()) << "the host's own DTR comes back";
}

TEST_F(VirtualLineTest, WaitEventWakesOnChangesFromTheOtherEnd) {
    VirtualLineEnd& device = line->DeviceEnd();
    const uint64_t seen = device.EventNumber();
    EXPECT_EQ(device.WaitEvent(seen, 20), seen) << "nothing happened";
    std::thread host([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        port.SetDtr(false);
    });
    const auto start = Clock::now();
    EXPECT_NE(device.WaitEvent(seen, 2000), seen);
    host.join();
    EXPECT_LT(MsSince(start), 1000);
}

TEST_F(VirtualLineTest, UnplugFailsTheDeviceEndRead) {
    line->Unplug();
    uint8_t b;
    EXPECT_THROW(line->DeviceEnd().Read(&b, 1, 10), std::runtime_error);
    EXPECT_TRUE(line->IsUnplugged());
}

TEST_F(VirtualLineTest, HostSettingsFollowTheOpenPortAndAreRestoredAtClose) {
    EXPECT_EQ(line->HostBaudRate(), 115200u);
    port.Close();
    EXPECT_EQ(line->HostBaudRate(), 0u);
    EXPECT_FALSE(line->IsHostOpen());
    SerialSettings s;
    s.baudRate = 9;
    s.dataBits = 0;
    s.parity = 3;
    s.stopBits = 1;
    port.Open(index, s);
    const VirtualLine::Settings h = line->HostSettings();
    EXPECT_EQ(h.baudRate, 153600u);
    EXPECT_EQ(h.dataBits, 7);
    EXPECT_EQ(h.parity, 3);
    EXPECT_EQ(h.stopBits, 2);
    EXPECT_TRUE(line->IsHostOpen());
}

TEST(VirtualLineRegistry, FindsLiveLinesByNameOnly) {
    EXPECT_EQ(VirtualLine::Find("registry-none"), nullptr);
    auto first = VirtualLine::Create("registry-a");
    EXPECT_EQ(VirtualLine::Find("registry-a"), first);
    auto second = VirtualLine::Create("registry-a");
    EXPECT_EQ(VirtualLine::Find("registry-a"), second) << "a new line of the same name replaces the old";
    EXPECT_EQ(second->Name(), "registry-a");
    second.reset();
    EXPECT_EQ(VirtualLine::Find("registry-a"), nullptr) << "the registry does not keep a line alive";
}

}  // namespace
