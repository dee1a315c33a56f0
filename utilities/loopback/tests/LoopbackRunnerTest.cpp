// The loopback passes against the virtual scanner through the real USB driver: the fiber wiring
// with good and faulty cables on both boards, the controller tests with the firmware and with the
// boot loader, a stuck memory bit, the stop after the current pass; the texts of a pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <thread>

#include "utilities/worker/DialogWorker.h"
#include "utilities/loopback/LoopbackTest.h"
#include "utilities/core/ScannerConnection.h"
#include "testsupport/SimulatedUSBRig.h"
#include "drivers/serial/VirtualLine.h"

namespace {

struct Board {
    const char* name;
    bool nZeb;
};
void PrintTo(const Board& b, std::ostream* os) { *os << b.name; }
const Board Boards[] = {{"NZeb", true}, {"Earlier", false}};

USBSimulatorOptions Fiber(bool nZeb) {
    USBSimulatorOptions o;
    o.nZeb = nZeb;
    o.fiberLoopback = true;
    return o;
}

// Runs passes 1..n on an open connection; returns what each pass reported.
std::vector<LoopbackPass> Passes(ScannerConnection& connection, int mode, uint32_t n) {
    LoopbackRunner runner([&](int i) -> ScannerController& { return connection.Controller(i); }, mode);
    RunControl control;
    control.Set(RunMode::Running);
    std::vector<LoopbackPass> out;
    runner.Run(
        control, [&](const LoopbackPass& p) { out.push_back(p); }, n + 1);
    return out;
}

// Bytes the open sent (the earlier board's wake-ups) cross the loop a little later; a cable fault set
// before they have crossed would count them as its first burst. Waits until every line is quiet.
void AwaitQuietLines(ScannerConnection& connection) {
    for (bool quiet = false; !quiet;) {
        quiet = true;
        for (int i = 0; i < 4; ++i) {
            uint8_t buffer[64];
            size_t got = 0;
            connection.Controller(i).ReadBytes(buffer, sizeof buffer, &got, 100);
            quiet = quiet && got == 0;
        }
    }
}

// The same wake-up bytes cross when the simulator's relay threads get to them: under load that can
// be after the runner's first steps have purged their lines (a real fiber carries them at once).
// Waits until the simulator has taken everything from the host and what waits at the host has
// settled, without taking it: the runner's purge must.
void AwaitCrossedWakeUps(const std::string& prefix, ScannerConnection& connection) {
    static const char* const parts[4] = {"-bed", "-top", "-bottom", "-printer"};
    size_t settled = SIZE_MAX;
    for (int look = 0; look < 100; ++look) {
        size_t onTheirWay = 0, waiting = 0;
        for (int i = 0; i < 4; ++i) {
            onTheirWay += VirtualLine::Find(prefix + parts[i])->DeviceEnd().Available();
            waiting += connection.Controller(i).GetPort().GetLineStatus().bytesWaiting;
        }
        if (onTheirWay == 0 && waiting == settled) return;
        settled = onTheirWay == 0 ? waiting : SIZE_MAX;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    FAIL() << "the lines never settled";
}

std::string Lines(const std::vector<LoopbackPass>& passes) {
    std::string out;
    for (const auto& p : passes) out += LoopbackPassLine(p) + "\n";
    return out;
}

TEST(LoopbackTexts, BlocksLinesAndTimes) {
    for (int mode : {1, 2, 3}) {
        const LoopbackBlocks blocks = MakeLoopbackBlocks(mode);
        EXPECT_EQ(blocks, MakeLoopbackBlocks(mode)) << "every run sends the same blocks";
        for (const auto& b : blocks) {
            EXPECT_EQ(b.size(), mode == 1 ? 1024u : 16u);
            EXPECT_EQ(std::count(b.begin(), b.end(), 0x1E), 0) << "1Eh is the command prefix";
        }
        EXPECT_NE(blocks[0], blocks[1]);
        EXPECT_NE(blocks[2], blocks[3]);
    }
    // The generator is drawn from in channel order, so the short blocks begin the long run.
    const LoopbackBlocks shortBlocks = MakeLoopbackBlocks(2), longBlocks = MakeLoopbackBlocks(1);
    EXPECT_TRUE(std::equal(shortBlocks[0].begin(), shortBlocks[0].end(), longBlocks[0].begin()));

    LoopbackPass p;
    p.pass = 12;
    p.failed = {false, true, false, true};
    p.failCount = 3;
    EXPECT_EQ(LoopbackPassLine(p), "12\tPass\tFail\tPass\tFail\t3");
    EXPECT_EQ(LoopbackElapsedText(0), "00:00:00.0 ");
    EXPECT_EQ(LoopbackElapsedText(3723456), "01:02:03.4 ");
    EXPECT_EQ(LoopbackElapsedText(100 * 3600000ull + 59999), "100:00:59.9 ");
    EXPECT_STREQ(LoopbackCaption(1), "Fiber-optic Loopback Test");
    EXPECT_STREQ(LoopbackCaption(2), "Controller Loopback Test (Firmware)");
    EXPECT_STREQ(LoopbackCaption(3), "Controller Loopback Test (Bootloader)");
}

class FiberLoop : public ::testing::TestWithParam<Board> {};

// On the earlier board the open's wake-up bytes cross the loop and wait in the receiving line:
// without a purge before each step "Top" and "Printer" fail in every pass.
TEST_P(FiberLoop, GoodCablesPassEveryChannel) {
    const std::string prefix = std::string("fiber-good-") + GetParam().name;
    SimulatedUSBRig rig(prefix, ModelCorvan15USB, Fiber(GetParam().nZeb));
    ScannerConnection connection(rig.context, false, false);
    AwaitCrossedWakeUps(prefix, connection);
    const auto passes = Passes(connection, FiberOptic, 3);
    EXPECT_EQ(Lines(passes),
              "1\tPass\tPass\tPass\tPass\t0\n2\tPass\tPass\tPass\tPass\t0\n3\tPass\tPass\tPass\tPass\t0\n");
    for (const auto& p : passes) EXPECT_EQ(p.errorText, "");
}

TEST_P(FiberLoop, ACableDroppingTheTailFailsOnlyTheBlocksItSpoils) {
    SimulatedUSBRig rig(std::string("fiber-drop-") + GetParam().name, ModelCorvan15USB, Fiber(GetParam().nZeb));
    ScannerConnection connection(rig.context, false, false);
    AwaitQuietLines(connection);
    USBFiberFault drop;
    drop.kind = USBFiberFault::DropAfter;
    drop.from = USBSimulator::Bed;
    drop.byte = 1000;
    drop.everyNth = 2;  // the bed's first and third blocks lose their last 24 bytes
    rig.Sim().SetFiberFault(drop);
    const auto passes = Passes(connection, FiberOptic, 3);
    EXPECT_EQ(Lines(passes),
              "1\tFail\tPass\tPass\tPass\t1\n2\tPass\tPass\tPass\tPass\t1\n3\tFail\tPass\tPass\tPass\t2\n");
    EXPECT_EQ(passes[0].errorText, "Block Compare Error - Bed");
}

TEST_P(FiberLoop, AFlippedBitShowsAsAPatternOnItsChannel) {
    SimulatedUSBRig rig(std::string("fiber-flip-") + GetParam().name, ModelCorvan15USB, Fiber(GetParam().nZeb));
    ScannerConnection connection(rig.context, false, false);
    AwaitQuietLines(connection);
    USBFiberFault flip;
    flip.kind = USBFiberFault::FlipBits;
    flip.from = USBSimulator::Printer;
    flip.byte = 512;
    flip.mask = 0x10;
    flip.everyNth = 3;
    rig.Sim().SetFiberFault(flip);
    const auto passes = Passes(connection, FiberOptic, 4);
    std::string printer;
    for (const auto& p : passes) printer += p.failed[3] ? 'F' : 'P';
    EXPECT_EQ(printer, "FPPF");
    for (const auto& p : passes) EXPECT_FALSE(p.failed[0] || p.failed[1] || p.failed[2]) << LoopbackPassLine(p);
    EXPECT_EQ(passes[3].errorText, "Block Compare Error - Printer");
}

INSTANTIATE_TEST_SUITE_P(Boards, FiberLoop, ::testing::ValuesIn(Boards));

class ControllerLoop : public ::testing::TestWithParam<Board> {};

TEST_P(ControllerLoop, FirmwareModeWithEveryControllerAnsweringPassesAndLeavesTheBlocksAtC000h) {
    USBSimulatorOptions o;
    o.nZeb = GetParam().nZeb;
    SimulatedUSBRig rig(std::string("ctl-fw-") + GetParam().name, ModelCorvan21USB, o);
    rig.context.settings.model = ModelCorvan21USB;
    ScannerConnection connection(rig.context, false, false);
    const auto passes = Passes(connection, ControllerFirmware, 2);
    EXPECT_EQ(Lines(passes), "1\tPass\tPass\tPass\tPass\t0\n2\tPass\tPass\tPass\tPass\t0\n");
    const LoopbackBlocks blocks = MakeLoopbackBlocks(ControllerFirmware);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rig.Sim().Memory(i, ControllerBlockAddress, 16), blocks[i]) << i;
        EXPECT_FALSE(rig.Sim().InBootLoader(i));
    }
}

TEST_P(ControllerLoop, AStuckMemoryBitFailsOnlyItsControllerWithTheLinkIntact) {
    USBSimulatorOptions o;
    o.nZeb = GetParam().nZeb;
    SimulatedUSBRig rig(std::string("ctl-stuck-") + GetParam().name, ModelCorvan15USB, o);
    const LoopbackBlocks blocks = MakeLoopbackBlocks(ControllerFirmware);
    // Bit 0 held at the opposite of the top block's first byte, so the block cannot come back whole.
    rig.Sim().SetStuckBits(USBSimulator::TopHead, 0xC000, 0xC00F, 0x01, static_cast<uint8_t>(~blocks[1][0] & 1));
    ScannerConnection connection(rig.context, false, false);
    const auto passes = Passes(connection, ControllerFirmware, 2);
    EXPECT_EQ(Lines(passes), "1\tPass\tFail\tPass\tPass\t1\n2\tPass\tFail\tPass\tPass\t2\n");
    EXPECT_EQ(passes[1].errorText, "Block Compare Error - Top") << "acknowledgements intact: no link error";
}

TEST_P(ControllerLoop, BootLoaderModeIsSetOnlyOnTheNZebBoard) {
    USBSimulatorOptions o;
    o.nZeb = GetParam().nZeb;
    SimulatedUSBRig rig(std::string("ctl-boot-") + GetParam().name, ModelCorvan15USB, o);
    for (int i = 0; i < 4; ++i) rig.Sim().SetBootLoader(i, true);  // powered up without firmware
    ScannerConnection connection(rig.context, false, false);
    const auto passes = Passes(connection, ControllerBootLoader, 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(connection.Controller(i).IsBootLoaderMode(), GetParam().nZeb) << "controller " << i;
    EXPECT_EQ(Lines(passes), "1\tPass\tPass\tPass\tPass\t0\n2\tPass\tPass\tPass\tPass\t0\n");
    const LoopbackBlocks blocks = MakeLoopbackBlocks(ControllerBootLoader);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.Sim().Memory(i, ControllerBlockAddress, 16), blocks[i]) << i;
}

INSTANTIATE_TEST_SUITE_P(Boards, ControllerLoop, ::testing::ValuesIn(Boards));

TEST(LoopbackRun, AStopDuringPassTenEndsAfterItAndTheLimitEndsARunByItself) {
    SimulatedUSBRig rig("loop-stop");
    ScannerConnection connection(rig.context, false, false);
    LoopbackRunner runner([&](int i) -> ScannerController& { return connection.Controller(i); }, ControllerFirmware);
    RunControl control;
    control.Set(RunMode::Running);
    std::vector<uint32_t> reported;
    // The stop arrives during pass 10 (its report is the worker's last act in the pass): pass 10 is
    // completed and reported, no pass 11 begins.
    runner.Run(control, [&](const LoopbackPass& p) {
        reported.push_back(p.pass);
        if (p.pass == 10) control.RequestStop();
    });
    EXPECT_EQ(reported.size(), 10u);
    EXPECT_EQ(reported.back(), 10u);

    reported.clear();
    control.Set(RunMode::Running);
    runner.Run(
        control, [&](const LoopbackPass& p) { reported.push_back(p.pass); }, 4);
    EXPECT_EQ(reported, (std::vector<uint32_t>{1, 2, 3})) << "passes stay below the limit";
}

}  // namespace
