/*
 * Drives USBScannerController over an in-memory serial line against a scripted peer and compares
 * the bytes, breaks, errors and waiting times on both kinds of board. The N-ZEB board takes a 0x1E
 * prefix before each command, acknowledges with 0xC6 and ends an operation with 0xCD; the earlier
 * board takes a break and the bare command and ends with a break. The fixture's Open creates the
 * peer and its line before it opens the link, and a test then starts the peer's thread with Run.
 * From there the peer answers on its own thread while the test calls the link.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "drivers/usb/USBScannerController.h"
#include "drivers/serial/VirtualLine.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int LinkPort = 6;  // COM7

// A controller that follows a script: when the bytes received since the last step equal the
// step's expectation, it sends the step's reply (and, if asked, a break). Everything received
// is kept, so the host's bytes can be compared exactly.
class ScriptedPeer {
public:
    // A step matches when its expect bytes are at the front of what is still unmatched; with an
    // empty reply it takes the bytes and stays silent.
    struct Step {
        Bytes expect;
        Bytes reply;
        bool breakAfter = false;
    };

    // With loopDsr the host sees its own DTR come back as DSR; the fixture asks for this on the
    // N-ZEB board only.
    ScriptedPeer(const std::string& name, bool loopDsr) : line(VirtualLine::Create(name)) {
        line->LoopHostDsrToDtr(loopDsr);
        PortTable::SetOverride(LinkPort, "virtual:" + name);
    }
    // The thread uses the line and the steps, so it is joined before any member goes; it notices
    // stop within its 20 ms read.
    ~ScriptedPeer() {
        stop = true;
        if (thread.joinable()) thread.join();
        PortTable::SetOverride(LinkPort, "");
    }

    // The script is in place before the thread starts, so Loop reads it without a lock. Call it
    // once per peer: assigning to a std::thread that is still running ends the program.
    void Run(std::vector<Step> script) {
        steps = std::move(script);
        thread = std::thread([this] { Loop(); });
    }
    // Returns a copy made under the lock, because Loop may be appending at the same moment.
    Bytes Received() {
        std::lock_guard lock(mutex);
        return received;
    }
    uint32_t HostBreaks() const { return line->DeviceEnd().PeerBreakCount(); }
    void SendBreak() {
        line->DeviceEnd().SetBreak(true);
        line->DeviceEnd().SetBreak(false);
    }
    void Send(const Bytes& b) { line->DeviceEnd().Write(b.data(), b.size()); }

private:
    void Loop() {
        auto& end = line->DeviceEnd();
        Bytes pending;
        size_t next = 0;
        uint8_t buffer[512];
        while (!stop) {
            size_t n = 0;
            try {
                // The 20 ms timeout makes Read return without data now and then, so that stop is
                // looked at on a quiet line.
                n = end.Read(buffer, sizeof buffer, 20);
            } catch (const std::exception&) {
                return;  // unplugged
            }
            {
                // Bytes are recorded before any reply to them goes out. A host call that has seen
                // its reply can therefore be followed by Received() without a wait.
                std::lock_guard lock(mutex);
                received.insert(received.end(), buffer, buffer + n);
            }
            pending.insert(pending.end(), buffer, buffer + n);
            // One chunk may complete several steps, and a step may need several chunks. Bytes that
            // do not fit the next step block the script, and the host then runs into its timeout.
            while (next < steps.size() && pending.size() >= steps[next].expect.size() &&
                   std::equal(steps[next].expect.begin(), steps[next].expect.end(), pending.begin())) {
                pending.erase(pending.begin(), pending.begin() + static_cast<long>(steps[next].expect.size()));
                if (!steps[next].reply.empty()) end.Write(steps[next].reply.data(), steps[next].reply.size());
                if (steps[next].breakAfter) {
                    end.SetBreak(true);
                    end.SetBreak(false);
                }
                ++next;
            }
        }
    }

    std::shared_ptr<VirtualLine> line;
    std::vector<Step> steps;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    // Guarded by mutex, as the only data that both the test and Loop touch while the thread runs.
    Bytes received;
};

// Takes int values so that a list can mix constants and computed bytes without narrowing errors.
Bytes Seq(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v) b.push_back(static_cast<uint8_t>(x));
    return b;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

int ElapsedMs(Clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Counts the calling thread only, so the peer's work on its own thread does not add to the figure.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// The line is named after the running test, which keeps tests apart. The link is declared after
// the peer and so is destroyed before it, while the line is still there.
struct LinkFixture : ::testing::Test {
    void Open(bool nZeb) {
        // The peer's constructor sets the port override that OpenLink needs to find the line.
        peer = std::make_unique<ScriptedPeer>(
            std::string("usb-link-") + ::testing::UnitTest::GetInstance()->current_test_info()->name(), nZeb);
        link.OpenLink(LinkPort, nZeb);
    }
    std::unique_ptr<ScriptedPeer> peer;
    USBScannerController link;
};

// Two exchanges: the prefixed command 0x01 is acknowledged, then the address goes out as 0x12 0x34
// and the end byte comes back. SetAddress consumes that end itself, so nothing is pending.
TEST_F(LinkFixture, NZebSetAddressSendsPrefixCommandAndAddressHighByteFirst) {
    Open(true);
    peer->Run({{Seq({0x1E, 0x01}), Seq({0xC6})}, {Seq({0x12, 0x34}), Seq({0xCD})}});
    link.SetAddress(0x1234);
    EXPECT_EQ(peer->Received(), Seq({0x1E, 0x01, 0x12, 0x34}));
    EXPECT_FALSE(link.EndOfOperationPending());
    EXPECT_TRUE(link.IsNZebInterface());
    EXPECT_FALSE(link.IsBootLoaderMode());
}

// The address 0xE000 goes high byte first but the length low byte first: 300 is 0x012C and is sent
// as 0x2C 0x01. The length and the data follow the acknowledgement of command 0x05.
TEST_F(LinkFixture, NZebWriteMemoryBlockSendsTheLengthWordLowByteFirst) {
    Open(true);
    Bytes data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    peer->Run({{Seq({0x1E, 0x01}), Seq({0xC6})},
               {Seq({0xE0, 0x00}), Seq({0xCD})},
               {Seq({0x1E, 0x05}), Seq({0xC6})},
               {Concat(Seq({0x2C, 0x01}), data), Seq({0xCD})}});
    link.WriteMemoryBlock(0xE000, data.data(), data.size());
    EXPECT_EQ(peer->Received(), Concat(Seq({0x1E, 0x01, 0xE0, 0x00, 0x1E, 0x05, 0x2C, 0x01}), data));
    EXPECT_FALSE(link.EndOfOperationPending());
}

// A register write is a set-address and command 0x04 with length 1 and the value. A read sets the
// address once and then sends 0x02 for each register, so the controller moves to the next one by
// itself. The second reply starts with a stray 0xCD, which must be skipped and not taken for the
// acknowledgement or the value.
TEST_F(LinkFixture, NZebRegisterWritesAndReads) {
    Open(true);
    peer->Run({{Seq({0x1E, 0x01}), Seq({0xC6})},
               {Seq({0x00, 0x9B}), Seq({0xCD})},
               {Seq({0x1E, 0x04}), Seq({0xC6})},
               {Seq({0x01, 0x00, 0x02}), Seq({0xCD})},
               {Seq({0x1E, 0x01}), Seq({0xC6})},
               {Seq({0x00, 0x8A}), Seq({0xCD})},
               {Seq({0x1E, 0x02}), Seq({0xC6, 0x42, 0xCD})},
               {Seq({0x1E, 0x02}), Seq({0xCD, 0xC6, 0x43, 0xCD})}});
    link.WriteRegister(0x9B, 2);
    uint8_t values[2] = {};
    link.ReadRegisters(0x8A, values, 2);
    EXPECT_EQ(values[0], 0x42);
    EXPECT_EQ(values[1], 0x43);
    EXPECT_EQ(peer->Received(), Seq({0x1E, 0x01, 0x00, 0x9B, 0x1E, 0x04, 0x01, 0x00, 0x02, 0x1E, 0x01, 0x00, 0x8A, 0x1E,
                                     0x02, 0x1E, 0x02}));
}

// The ten bytes are 01 12 34, then 01 01 00, then 05 and the data. Only the three command bytes
// get a break; addresses and data follow without one, and no length word is sent.
TEST_F(LinkFixture, EarlierBoardSendsBareCommandsEachAfterABreak) {
    Open(false);
    peer->Run({});
    EXPECT_FALSE(link.IsNZebInterface());
    link.SetAddress(0x1234);
    const uint8_t data[3] = {9, 8, 7};
    link.WriteMemoryBlock(0x0100, data, 3);
    // Nothing waits for replies on the earlier board; give the peer a moment to take it all.
    for (int i = 0; i < 50 && peer->Received().size() < 10; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(peer->Received(), Seq({0x01, 0x12, 0x34, 0x01, 0x01, 0x00, 0x05, 9, 8, 7}));
    EXPECT_EQ(peer->HostBreaks(), 3u);
    EXPECT_FALSE(link.EndOfOperationPending());
}

// With the break switched off, command 0x21 goes out as one bare byte.
TEST_F(LinkFixture, EarlierBoardWithoutBreakSendsTheSingleByte) {
    Open(false);
    peer->Run({});
    link.SetBreakBeforeCommand(false);
    link.SendCommand(0x21);
    for (int i = 0; i < 50 && peer->Received().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(peer->Received(), Seq({0x21}));
    EXPECT_EQ(peer->HostBreaks(), 0u);
}

// In boot loader mode the N-ZEB link talks like the earlier board: 1 + 2 address bytes and 1 + 300
// data bytes make 304, with a break before each of the two commands. No reply is awaited, so the
// peer's script is empty.
TEST_F(LinkFixture, BootLoaderTakesBareCommandsWithoutLengthWordsOnTheNZebBoard) {
    Open(true);
    peer->Run({});
    link.SetBootLoaderMode(true);
    EXPECT_TRUE(link.IsBootLoaderMode());
    Bytes data(300, 0xA5);
    const auto start = Clock::now();
    link.WriteMemoryBlock(0x2000, data.data(), data.size());
    EXPECT_GE(ElapsedMs(start), 200) << "a set-address in the boot loader waits 200 ms first";
    for (int i = 0; i < 50 && peer->Received().size() < 304; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(peer->Received(), Concat(Seq({0x01, 0x20, 0x00, 0x05}), data));
    EXPECT_EQ(peer->HostBreaks(), 2u);
    EXPECT_FALSE(link.EndOfOperationPending());
}

// The script has no step for command 0x06, so its acknowledgement never comes. Execute accepts
// that, because the controller is already running other code, and must not leave an end owed that
// nobody will send.
TEST_F(LinkFixture, NZebExecuteWithoutAcknowledgementPausesAndLeavesNothingPending) {
    Open(true);
    peer->Run({{Seq({0x1E, 0x01}), Seq({0xC6})}, {Seq({0x00, 0x20}), Seq({0xCD})}});
    const auto start = Clock::now();
    link.Execute(0x0020);
    EXPECT_GE(ElapsedMs(start), 400) << "200 ms without an acknowledgement, then the 200 ms pause";
    EXPECT_FALSE(link.EndOfOperationPending());
    EXPECT_EQ(peer->Received(), Seq({0x1E, 0x01, 0x00, 0x20, 0x1E, 0x06}));
}

// How the N-ZEB board's replies to a command end the acknowledgement wait.
TEST_F(LinkFixture, NZebAcknowledgementOutcomes) {
    struct Case {
        const char* name;
        Bytes reply;
        bool noWait;
        // With noWait, silence and a wrong byte both count as Ok; without it each has its own
        // error class.
        enum { Ok, Timeout, Nak, Expected } outcome;
    };
    const Case cases[] = {
        {"acknowledged", Seq({0xC6}), false, Case::Ok},
        {"an end byte of an earlier operation is skipped", Seq({0xCD, 0xC6}), false, Case::Ok},
        {"no reply", {}, false, Case::Timeout},
        {"no reply, no-wait", {}, true, Case::Ok},
        {"refused", Seq({0xD5}), false, Case::Nak},
        {"another byte", Seq({0x41}), false, Case::Expected},
        {"another byte, no-wait", Seq({0x41}), true, Case::Ok},
    };
    Open(true);
    std::vector<ScriptedPeer::Step> script;
    // Every case sends the same two bytes, so the order of the steps alone pairs a reply with its
    // case.
    for (const auto& c : cases) script.push_back({Seq({0x1E, 0x10}), c.reply});
    peer->Run(script);
    for (const auto& c : cases) {
        try {
            link.SendCommand(0x10, c.noWait);
            EXPECT_EQ(c.outcome, Case::Ok) << c.name;
            // A command sent without waiting also owes its end afterwards, even if no
            // acknowledgement was seen.
            EXPECT_TRUE(link.EndOfOperationPending()) << c.name;
        } catch (const OMRScanner::ProtocolACKTimeoutError& e) {
            EXPECT_EQ(c.outcome, Case::Timeout) << c.name;
            EXPECT_EQ(std::string(e.message),
                      std::string("Wait for ACK Timeout Error on ") + link.GetPort().DevicePath());
        } catch (const OMRScanner::ProtocolNAKError& e) {
            EXPECT_EQ(c.outcome, Case::Nak) << c.name;
            EXPECT_EQ(std::string(e.message),
                      std::string("Protocol received NAK Error on ") + link.GetPort().DevicePath());
        } catch (const OMRScanner::ProtocolACKExpectedError& e) {
            EXPECT_EQ(c.outcome, Case::Expected) << c.name;
            EXPECT_EQ(std::string(e.message),
                      std::string("Protocol ACK Not Received Error (Got 41) on ") + link.GetPort().DevicePath());
        }
    }
}

// Stale end bytes before an acknowledgement are skipped, but only up to a bound: 2000 of them lead
// to the error instead of a loop that lasts as long as the stream.
TEST_F(LinkFixture, AStreamOfEndBytesDoesNotHoldTheHostForever) {
    Open(true);
    peer->Run({{Seq({0x1E, 0x10}), Bytes(2000, 0xCD)}});
    const auto start = Clock::now();
    EXPECT_THROW(link.SendCommand(0x10), OMRScanner::ProtocolACKExpectedError);
    EXPECT_LT(ElapsedMs(start), 1000);
}

// A look for the end consumes whatever byte is there: the 0x33 is gone afterwards and the end is
// still owed. Once 0xCD has been seen nothing is owed, and further calls keep returning true.
TEST_F(LinkFixture, NZebEndOfOperationIsTheEndByte) {
    Open(true);
    peer->Run({{Seq({0x1E, 0x11}), Seq({0xC6})}});
    link.SendCommand(0x11);
    EXPECT_TRUE(link.EndOfOperationPending());
    EXPECT_FALSE(link.IsEndOfOperation());
    peer->Send(Seq({0x33}));  // consumed, not the end
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(link.IsEndOfOperation());
    EXPECT_FALSE(link.HasInput());
    peer->Send(Seq({0xCD}));
    EXPECT_TRUE(link.WaitEndOfOperation(200));
    EXPECT_FALSE(link.EndOfOperationPending());
    EXPECT_TRUE(link.IsEndOfOperation());
}

// The break may arrive long before anyone asks for it. It is collected until then, and the next
// command has to drop it, or that command would seem finished at once.
TEST_F(LinkFixture, EarlierBoardEndOfOperationIsABreak) {
    Open(false);
    peer->Run({});
    link.SendCommand(0x11);
    EXPECT_FALSE(link.IsEndOfOperation());
    peer->SendBreak();
    EXPECT_TRUE(link.WaitEndOfOperation(200));
    link.SendCommand(0x11);  // the next command clears the collected break
    EXPECT_FALSE(link.IsEndOfOperation());
}

// Covers both boards in one test, since each waits for a different event. The scripted step fits
// the N-ZEB command only; the earlier board's bare 0x10 matches nothing and needs no reply.
TEST_F(LinkFixture, WaitEndOfOperationTimesOutWithoutBurningTheCore) {
    for (bool nZeb : {true, false}) {
        SCOPED_TRACE(nZeb ? "N-ZEB" : "earlier board");
        Open(nZeb);
        peer->Run({{Seq({0x1E, 0x10}), Seq({0xC6})}});
        link.SendCommand(0x10);
        const double cpu = ThreadCpuMs();
        const auto start = Clock::now();
        try {
            link.WaitEndOfOperation(300);
            ADD_FAILURE() << "no timeout";
        } catch (const OMRScanner::EndOfOperationTimeout& e) {
            EXPECT_EQ(std::string(e.message),
                      std::string("End Of Operation Timeout on ") + link.GetPort().DevicePath());
        }
        const int wall = ElapsedMs(start);
        EXPECT_GE(wall, 300);
        EXPECT_LT(wall, 400);
        // 0.2 of 300 ms allows 60 ms of processor time; a polling loop without a blocking wait
        // would use nearly all 300.
        EXPECT_LT(ThreadCpuMs() - cpu, 0.2 * wall) << "the wait must block, not spin";
        // Both are let go here because the second round creates a line under the same name.
        link.CloseLink();
        peer.reset();
    }
}

// On the N-ZEB board the bytes decide, and the marker is cut from the count: 30 becomes 5. On the
// earlier board only the break decides, and the count stays as it was.
TEST_F(LinkFixture, HeadStreamEndsAtTheMarkerOnNZebAndAtTheBreakOnTheEarlierBoard) {
    Open(true);
    peer->Run({});
    Bytes stream = Concat(Seq({1, 2, 3, 4, 5}), Bytes(24, 0));
    stream.push_back(0xCD);
    size_t count = stream.size();
    EXPECT_TRUE(link.IsEndOfData(stream.data(), count));
    EXPECT_EQ(count, 5u);
    count = 24;
    // The last 24 bytes are 23 zeros and 0xCD, one zero short of a marker.
    EXPECT_FALSE(link.IsEndOfData(stream.data() + 6, count));
    link.CloseLink();
    peer.reset();

    Open(false);
    peer->Run({});
    count = stream.size();
    EXPECT_FALSE(link.IsEndOfData(stream.data(), count));
    EXPECT_EQ(count, stream.size()) << "the earlier board's stream has no marker to cut";
    peer->SendBreak();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(link.IsEndOfData(stream.data(), count));
}

// A silent controller reads as 0 after about 100 ms, with no exception, so the value alone does
// not tell it from a register that holds 0.
TEST_F(LinkFixture, ReplyByteThatNeverComesReturnsZeroAfterTheLinkTimeout) {
    Open(false);
    peer->Run({});
    const auto start = Clock::now();
    EXPECT_EQ(link.ReadNextRegister(), 0);
    const int wall = ElapsedMs(start);
    EXPECT_GE(wall, 100);
    EXPECT_LT(wall, 250);
}

TEST_F(LinkFixture, VanishedControllerGivesOSError) {
    Open(true);
    peer->Run({});
    VirtualLine::Find(std::string("usb-link-") + ::testing::UnitTest::GetInstance()->current_test_info()->name())
        ->Unplug();
    // The failing port shows at once when a command is sent, unlike a failure during the wait for
    // an end byte.
    EXPECT_THROW(link.SendCommand(0x10), OMRScanner::OSError);
}

// On the N-ZEB board a failed look for the end byte is just "not yet": a controller that
// vanishes while an end is owed runs the wait out to its own timeout error.
TEST_F(LinkFixture, NZebControllerVanishingWhileAnEndIsOwedEndsInTheEndOfOperationTimeout) {
    Open(true);
    peer->Run({{Seq({0x1E, 0x10}), Seq({0xC6})}});
    link.SendCommand(0x10);
    ASSERT_TRUE(link.EndOfOperationPending());
    VirtualLine::Find(std::string("usb-link-") + ::testing::UnitTest::GetInstance()->current_test_info()->name())
        ->Unplug();
    EXPECT_FALSE(link.IsEndOfOperation());
    const auto start = Clock::now();
    const double cpu = ThreadCpuMs();
    try {
        link.WaitEndOfOperation(150);
        ADD_FAILURE() << "no error";
    } catch (const OMRScanner::EndOfOperationTimeout& e) {
        EXPECT_EQ(std::string(e.message), std::string("End Of Operation Timeout on ") + link.GetPort().DevicePath());
    } catch (const OMRScanner::Error& e) {
        ADD_FAILURE() << "wrong error: " << e.message;
    }
    // The failed port makes each look return immediately, so the wait needs its own pause to last
    // the full 150 ms without spinning.
    const int wall = ElapsedMs(start);
    EXPECT_GE(wall, 150);
    EXPECT_LT(ThreadCpuMs() - cpu, 0.2 * wall) << "the wait must block, not spin";
}

// Sending and reading are refused before any port is touched, while the settings can still be
// read, and CloseLink returns 0 because there was nothing to close.
TEST(LinkState, ClosedLinkRefusesWithNotOpen) {
    USBScannerController link;
    EXPECT_TRUE(link.BreakBeforeCommand());
    EXPECT_FALSE(link.EndOfOperationPending());
    EXPECT_THROW(link.SendCommand(0x10), OMRScanner::NotOpen);
    EXPECT_THROW(link.ReadByte(0), OMRScanner::NotOpen);
    EXPECT_EQ(link.CloseLink(), 0);
}

}  // namespace
