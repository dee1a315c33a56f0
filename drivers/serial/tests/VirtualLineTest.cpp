#include "drivers/serial/VirtualLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "drivers/serial/SerialPort.h"

namespace {

using Clock = std::chrono::steady_clock;

// The cast drops the fraction, so 60.9 ms gives 60 and a check for at least 60 passes only after
// 60 full milliseconds.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The host end only receives while a port has it open, so these tests open one.
class VirtualLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name becomes the line's name, so tests of this fixture do not share a
        // registry entry.
        name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The registry does not own the line, so this pointer has to live as long as the port uses
        // it.
        line = VirtualLine::Create(name);
        PortTable::SetOverride(index, "virtual:" + name);
        port.Open(index, SerialSettings{});
    }
    void TearDown() override {
        port.Close();
        // The override is held by PortTable and not by the fixture, so it would outlast the test
        // if it were not reset here.
        PortTable::SetOverride(index, "");
    }

    // Tests that open a second port use index + 1, so it does not collide with the fixture's port,
    // which stays open beside it.
    static constexpr int index = 7;
    std::string name;
    std::shared_ptr<VirtualLine> line;
    // Declared after line and therefore destroyed before it: the port goes first, while the line
    // still exists.
    SerialPort port;
};

TEST_F(VirtualLineTest, EveryByteValuePassesBothWays) {
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);

    line->DeviceEnd().Write(all.data(), all.size());
    std::vector<uint8_t> got(256);
    size_t n = 0;
    // A single read has to deliver the whole block; only the opposite direction below accepts it
    // in pieces.
    port.Read(got.data(), got.size(), &n, 100);
    EXPECT_EQ(n, 256u);
    EXPECT_EQ(got, all);

    port.Write(all.data(), all.size());
    // Larger than the 256 bytes expected, so that surplus bytes would be read too and make the
    // final comparison fail.
    std::vector<uint8_t> back(300);
    size_t total = 0;
    while (total < 256) {
        const size_t r = line->DeviceEnd().Read(back.data() + total, back.size() - total, 100);
        // A read may return part of the block, but an empty one ends the test, so a lost byte
        // cannot keep the loop running forever.
        ASSERT_GT(r, 0u);
        total += r;
    }
    back.resize(total);
    EXPECT_EQ(back, all);
}

TEST_F(VirtualLineTest, DeviceReadHonoursItsTimeout) {
    uint8_t b = 0;
    auto start = Clock::now();
    // A timeout of 0 is a plain poll: with nothing waiting it returns 0 bytes at once.
    EXPECT_EQ(line->DeviceEnd().Read(&b, 1, 0), 0u);
    EXPECT_LT(MsSince(start), 50);
    start = Clock::now();
    EXPECT_EQ(line->DeviceEnd().Read(&b, 1, 60), 0u);
    // The lower bound catches a wait that gives up early; the upper one leaves 140 ms for a busy
    // machine.
    EXPECT_GE(MsSince(start), 60);
    EXPECT_LT(MsSince(start), 200);
}

TEST_F(VirtualLineTest, DeviceReadWakesWhenTheHostWrites) {
    std::thread writer([&] {
        // The delay gives the main thread time to be blocked in Read, so that the wake-up is
        // tested and not just the pick-up of a waiting byte.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        port.WriteByte(0x5A);
    });
    uint8_t b = 0;
    const auto start = Clock::now();
    const size_t n = line->DeviceEnd().Read(&b, 1, -1);
    // Joined before the checks, because destroying a thread that is still joinable ends the
    // program.
    writer.join();
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(b, 0x5A);
    EXPECT_LT(MsSince(start), 500);
}

TEST_F(VirtualLineTest, BytesSentToAClosedHostAreLost) {
    port.Close();
    line->DeviceEnd().Write("lost");
    port.Open(index, SerialSettings{});
    // Opening again must not bring back what was sent while the port was closed. Had "lost" been
    // kept, the read below would return it in place of "kept".
    EXPECT_FALSE(port.HasInput());
    line->DeviceEnd().Write("kept");
    // Five zeroed characters for a read of four: the last one stays zero and terminates the string
    // for the comparison.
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
    // A pulse switches the break on and off again, so the count goes from 1 to 2 while the level
    // is already off when it is checked.
    EXPECT_EQ(device.PeerBreakCount(), 2u);
    EXPECT_FALSE(device.PeerBreak());

    device.SetBreak(true);
    device.SetBreak(false);
    // The same in the other direction: the device's break reaches the host as a line error, and
    // the host end counts it separately from the two breaks the device saw.
    EXPECT_EQ(port.GetLineErrors() & LineBreak, LineBreak);
    EXPECT_EQ(line->HostEnd().PeerBreakCount(), 1u);
}

// Host actions for the segment tests: text is written, "|" pulses a break.
struct Segment {
    // The total number of breaks since the line was created, not since the previous run: "a|b|c"
    // gives 0, 1 and 2.
    uint32_t breaksBefore;
    std::string bytes;
};

TEST_F(VirtualLineTest, ReadSegmentNeverMixesBytesFromBothSidesOfABreak) {
    const struct {
        const char* name;
        std::vector<std::string> script;
        std::vector<Segment> expected;
        // Differs from the last run's number when a break comes after the final byte: "ab|" has
        // one run with 0 breaks before it, but ends at 1.
        uint32_t breaksAtEnd;
    } cases[] = {
        {"NoBreak", {"abc", "de"}, {{0, "abcde"}}, 0},
        {"BreakBetween", {"ab", "|", "cd"}, {{0, "ab"}, {1, "cd"}}, 1},
        {"BreakFirst", {"|", "x"}, {{1, "x"}}, 1},
        {"TwoBreaksTogether", {"a", "|", "|", "b"}, {{0, "a"}, {2, "b"}}, 2},
        {"BreakLast", {"ab", "|"}, {{0, "ab"}}, 1},
        {"EveryByteApart", {"a", "|", "b", "|", "c"}, {{0, "a"}, {1, "b"}, {2, "c"}}, 2},
    };
    for (const bool paced : {false, true}) {
        // A chunk of 1 splits each run over several calls, while 64 has room for more than a whole
        // script, so only the break can stop the read between two runs.
        for (const size_t chunk : {size_t{1}, size_t{64}}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (paced ? " paced" : "") + " chunk " + std::to_string(chunk));
                // A new line for each pass makes the break count start at 0, which the absolute
                // numbers in the table rely on.
                auto fresh = VirtualLine::Create(name + "-seg");
                PortTable::SetOverride(index + 1, "virtual:" + name + "-seg");
                SerialPort host;
                host.Open(index + 1, SerialSettings{});
                fresh->SetPacing(paced);
                for (const auto& step : c.script) {
                    if (step == "|")
                        host.PulseBreak(0);
                    else
                        host.WriteString(step.c_str());
                }
                // Read until the line stays quiet (everything is written or on its way before the
                // reads start, so a short wait covers the paced items); reads of one run are joined.
                std::vector<Segment> got;
                uint32_t breaks = 0, known = 0;
                std::vector<uint8_t> buffer(chunk);
                for (;;) {
                    const size_t n =
                        fresh->DeviceEnd().ReadSegment(buffer.data(), buffer.size(), paced ? 50 : 0, breaks);
                    // An empty read is the end only if the break count did not move. For "ab|" the
                    // reads can go: "ab" with 0 breaks, nothing with 1 (go on), nothing with 1
                    // again (stop).
                    if (n == 0 && breaks == known) break;  // quiet, and no break ended the wait
                    known = breaks;
                    if (n == 0) continue;
                    ASSERT_LE(n, chunk);
                    // Reads with the same break count belong to one run. With a chunk of 1, "abc"
                    // arrives as three reads with count 0 and is joined into one segment.
                    if (got.empty() || got.back().breaksBefore != breaks) got.push_back({breaks, ""});
                    got.back().bytes.append(reinterpret_cast<const char*>(buffer.data()), n);
                }
                // Must be fatal, since the loop below indexes the expected runs by the position in
                // got.
                ASSERT_EQ(got.size(), c.expected.size());
                for (size_t i = 0; i < got.size(); ++i) {
                    EXPECT_EQ(got[i].breaksBefore, c.expected[i].breaksBefore) << "run " << i;
                    EXPECT_EQ(got[i].bytes, c.expected[i].bytes) << "run " << i;
                }
                EXPECT_EQ(breaks, c.breaksAtEnd) << "with nothing left, every break so far";
                host.Close();
                PortTable::SetOverride(index + 1, "");
            }
        }
    }
}

TEST_F(VirtualLineTest, ReadSegmentWaitEndsAtABreakWithNothingAfterIt) {
    VirtualLineEnd& device = line->DeviceEnd();
    std::thread host([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        port.PulseBreak(0);
    });
    uint8_t b = 0;
    // A start value that no correct result can have, so the check for 1 fails if the call leaves
    // the count untouched.
    uint32_t breaks = 99;
    const auto start = Clock::now();
    // The timeout is twice the 5000 ms bound checked below, so a return within that bound was
    // caused by the break and not by the time running out.
    EXPECT_EQ(device.ReadSegment(&b, 1, 10000, breaks), 0u);
    host.join();
    EXPECT_EQ(breaks, 1u);
    EXPECT_LT(MsSince(start), 5000);
    // A purge drops the runs with the bytes.
    port.WriteString("xy");
    port.PulseBreak(0);
    port.WriteString("z");
    // The break total survives the purge: one break from the thread and one between "xy" and "z"
    // make 2, although none of the bytes around them is left to read.
    device.Purge();
    EXPECT_EQ(device.ReadSegment(&b, 1, 0, breaks), 0u);
    EXPECT_EQ(breaks, 2u);
    port.WriteString("w");
    // A byte written after the purge starts a new run that carries the full total of 2.
    EXPECT_EQ(device.ReadSegment(&b, 1, 0, breaks), 1u);
    EXPECT_EQ(b, 'w');
    EXPECT_EQ(breaks, 2u);
}

TEST_F(VirtualLineTest, DsrChangesAreCountedEvenWhenTheLevelEndsWhereItBegan) {
    const struct {
        const char* name;
        bool loop;
        std::vector<bool> hostDtr;  // the host's DTR moves; an open port starts with it on
        // Increases measured from after the open. A change is a move in either direction and a
        // rise only one from off to on; setting the level it already has counts as neither.
        uint32_t deviceChanges, deviceRises, hostChanges, hostRises;
    } cases[] = {
        {"AlreadyOn", false, {true}, 0, 0, 0, 0},
        {"ShortDrop", false, {true, false, true}, 2, 1, 0, 0},
        {"TwoDrops", false, {false, true, false, true}, 4, 2, 0, 0},
        {"LeftOff", false, {false, false}, 1, 0, 0, 0},
        {"LoopedBack", true, {false, true}, 2, 1, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = VirtualLine::Create(name + "-dsr");
        fresh->LoopHostDsrToDtr(c.loop);
        PortTable::SetOverride(index + 1, "virtual:" + name + "-dsr");
        SerialPort host;
        host.Open(index + 1, SerialSettings{});
        VirtualLineEnd& device = fresh->DeviceEnd();
        // The open itself raises DTR and is counted, so the starting values are taken after it and
        // subtracted later.
        const uint32_t changes0 = device.DsrChangeCount(), rises0 = device.DsrRiseCount();
        const uint32_t hostChanges0 = fresh->HostEnd().DsrChangeCount(), hostRises0 = fresh->HostEnd().DsrRiseCount();
        EXPECT_EQ(rises0, 1u) << "the open raised DTR";
        // TwoDrops, for example, moves from on to off, on, off and on: four changes, two of them
        // rises. In LeftOff the second "off" changes nothing, so one change remains.
        for (bool on : c.hostDtr) host.SetDtr(on);
        EXPECT_EQ(device.DsrChangeCount() - changes0, c.deviceChanges);
        EXPECT_EQ(device.DsrRiseCount() - rises0, c.deviceRises);
        EXPECT_EQ(fresh->HostEnd().DsrChangeCount() - hostChanges0, c.hostChanges);
        EXPECT_EQ(fresh->HostEnd().DsrRiseCount() - hostRises0, c.hostRises);
        // With the loop on, the host's DSR follows its own DTR, so the device's DTR is only tried
        // on the crossed line.
        if (!c.loop) {
            // The device's DTR is the host's DSR.
            device.SetDtr(true);
            device.SetDtr(false);
            // The host's DSR had not moved before this in the unlooped cases, so one on and one
            // off make exactly two changes and one rise.
            EXPECT_EQ(fresh->HostEnd().DsrChangeCount() - hostChanges0, 2u);
            EXPECT_EQ(fresh->HostEnd().DsrRiseCount() - hostRises0, 1u);
        }
        host.Close();
        PortTable::SetOverride(index + 1, "");
    }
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

    // The device's DTR is off and the host's is on at this point, so a DSR that is on can only
    // come from the loop.
    line->LoopHostDsrToDtr(true);
    EXPECT_TRUE(line->HostEnd().Dsr()) << "the host's own DTR comes back";
}

TEST_F(VirtualLineTest, WaitEventWakesOnChangesFromTheOtherEnd) {
    VirtualLineEnd& device = line->DeviceEnd();
    // The waiter passes the number it last saw, so an event that falls between this call and the
    // wait still ends the wait instead of being missed.
    const uint64_t seen = device.EventNumber();
    EXPECT_EQ(device.WaitEvent(seen, 20), seen) << "nothing happened";
    std::thread host([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        port.SetDtr(false);
    });
    const auto start = Clock::now();
    // The 2000 ms timeout lies above the 1000 ms checked below, so running into it would fail the
    // test.
    EXPECT_NE(device.WaitEvent(seen, 2000), seen);
    host.join();
    EXPECT_LT(MsSince(start), 1000);
}

// The host writes at 1200 baud (8.33 ms a character); "|" pulses a break, "~" pauses 2 ms (the
// earlier byte is still on its way when the next ones are sent, and must still wake the waiter).
TEST_F(VirtualLineTest, WaitBytesEndsWhenTheWholeCountHasArrivedOrAnEventCame) {
    const struct {
        const char* name;
        std::vector<std::string> script;
        size_t count;
        size_t waiting;   // bytes waiting when the wait ends
        uint32_t breaks;  // breaks seen by then
        // Three characters take 3 * 8.33 = 25 ms, hence at least 24. A break after one character
        // can end the wait from about 8 ms; a count that is never reached uses the full 300 ms.
        int minMs, maxMs;
    } cases[] = {
        {"WholeMessage", {"abc"}, 3, 3, 0, 24, 150},
        {"SentInPieces", {"a", "~", "bc"}, 3, 3, 0, 24, 150},
        {"FewerThanAsked", {"ab"}, 3, 2, 0, 300, 1000},
        {"BreakEndsTheWait", {"a", "|"}, 3, 1, 1, 8, 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = VirtualLine::Create(name + "-bytes");
        fresh->SetPacing(true);
        PortTable::SetOverride(index + 1, "virtual:" + name + "-bytes");
        SerialPort host;
        SerialSettings slow;
        // The field is an index into the baud rates and not a rate: 0 selects 1200 baud.
        slow.baudRate = 0;
        host.Open(index + 1, slow);
        VirtualLineEnd& device = fresh->DeviceEnd();
        // Taken before the writer starts, so the script's events are all newer than this number.
        const uint64_t seen = device.EventNumber();
        const auto start = Clock::now();
        std::thread writer([&] {
            for (const auto& step : c.script) {
                if (step == "|")
                    host.PulseBreak(0);
                else if (step == "~")
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                else
                    host.WriteString(step.c_str());
            }
        });
        device.WaitBytes(seen, c.count, 300);
        const long long ms = MsSince(start);
        // Byte and break counts are read before the join, so that they show the state at the end
        // of the wait.
        const size_t waiting = device.Available();
        const uint32_t breaks = device.PeerBreakCount();
        writer.join();
        EXPECT_EQ(waiting, c.waiting);
        EXPECT_EQ(breaks, c.breaks);
        EXPECT_GE(ms, c.minMs);
        EXPECT_LT(ms, c.maxMs);
        host.Close();
        PortTable::SetOverride(index + 1, "");
    }
}

// At 1200 baud (8.33 ms a character) the device end answers a host byte after a delay: a reply
// leaves as of the byte's arrival (not as of the late write), but never appears in the past.
// The due times are read back as the host end's arrival times, so a late wake-up does not matter.
TEST_F(VirtualLineTest, AReplyIsPacedFromItsCauseButNeverDueBeforeItIsWritten) {
    // Ten bit times per character: 10 * 1000000000 / 1200 is 8333333 ns after integer division.
    const auto charTime = std::chrono::nanoseconds(10 * 1000000000LL / 1200);
    // A reply's first byte is due one character after its cause, or when it is written if that
    // is later; a plain write's one character after it is written.
    const struct {
        const char* name;
        bool reply;  // Reply from the cause, or a plain Write
        // Time from the cause to the answer. At 4 ms a reply is still due at cause + 8.33 ms; at
        // 20 ms that moment has passed and it is due when written. The plain write after 4 ms is
        // due at about 12.33 ms.
        int delayMs;
    } cases[] = {
        {"ReplyInTime", true, 4},
        {"ReplyLate", true, 20},
        {"PlainWrite", false, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fresh = VirtualLine::Create(name + "-reply");
        fresh->SetPacing(true);
        PortTable::SetOverride(index + 1, "virtual:" + name + "-reply");
        SerialPort host;
        SerialSettings slow;
        slow.baudRate = 0;
        host.Open(index + 1, slow);
        VirtualLineEnd& device = fresh->DeviceEnd();

        const auto sent = Clock::now();
        host.WriteByte('q');
        uint8_t b = 0;
        ASSERT_EQ(device.Read(&b, 1, 1000), 1u);
        // The arrival time of the byte just read, not the time at which this thread woke up, so
        // scheduling delays do not shift the reference point.
        const auto cause = device.LastArrival();
        EXPECT_GE(cause - sent, charTime) << "a byte arrives a character time after it is sent";

        std::this_thread::sleep_until(cause + std::chrono::milliseconds(c.delayMs));
        const uint8_t answer[2] = {'x', 'y'};
        // The line takes its own time stamp somewhere inside the call, so the times before and
        // after it bracket the value the checks can expect.
        const auto before = Clock::now();
        if (c.reply)
            device.Reply(answer, 2, cause);
        else
            device.Write(answer, 2);
        const auto after = Clock::now();
        // Both bytes are waiting before the host takes the first: each keeps its own arrival.
        std::this_thread::sleep_until(std::max(cause, after) + 3 * charTime);
        uint8_t got[2] = {};
        host.Read(&got[0], 1, nullptr, 1000);
        // Has to be read before the next Read, after which LastArrival belongs to the second byte.
        const auto first = fresh->HostEnd().LastArrival();
        host.Read(&got[1], 1, nullptr, 1000);
        const auto second = fresh->HostEnd().LastArrival();
        EXPECT_EQ(got[0], 'x');
        EXPECT_EQ(got[1], 'y');
        if (c.reply) {
            EXPECT_GE(first, std::max(cause + charTime, before));
            EXPECT_LE(first, std::max(cause + charTime, after));
        } else {
            EXPECT_GE(first, before + charTime);
            EXPECT_LE(first, after + charTime);
        }
        // Exact equality works because both are computed due times and not measured ones.
        EXPECT_EQ(second, first + charTime) << "the second byte is paced after the first";
        host.Close();
        PortTable::SetOverride(index + 1, "");
    }
}

TEST_F(VirtualLineTest, UnplugFailsTheDeviceEndRead) {
    line->Unplug();
    uint8_t b;
    // A removed device is an error and must not look like a timeout, which would return 0 bytes.
    EXPECT_THROW(line->DeviceEnd().Read(&b, 1, 10), std::runtime_error);
    EXPECT_TRUE(line->IsUnplugged());
}

TEST_F(VirtualLineTest, HostSettingsFollowTheOpenPortAndAreRestoredAtClose) {
    // The fixture opened the port with default settings, which give this rate; once closed, the
    // host side reports 0.
    EXPECT_EQ(line->HostBaudRate(), 115200u);
    port.Close();
    EXPECT_EQ(line->HostBaudRate(), 0u);
    EXPECT_FALSE(line->IsHostOpen());
    SerialSettings s;
    // The port takes indexes for most fields and the line reports real values: baud 9 becomes
    // 153600, data bits 0 becomes 7 and stop bits 1 becomes 2, while parity 3 stays 3.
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
    // The first line is still alive here, yet the lookup does not fall back to it: once replaced,
    // it can no longer be found by name.
    second.reset();
    EXPECT_EQ(VirtualLine::Find("registry-a"), nullptr) << "the registry does not keep a line alive";
}

}  // namespace
