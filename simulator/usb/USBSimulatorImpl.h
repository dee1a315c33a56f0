// Inside the virtual USB scanner. One object owns the four controller lines and the reader
// line; its work is spread over one file per part:
//   USBSimLink.cpp     the link framing every controller shares (prefix, acknowledgement,
//                      end of operation, breaks, register/memory access, boot loader)
//   USBSimBed.cpp      the bed: status, stacking, thickness limits, a sheet through the path
//   USBSimHeads.cpp    the read heads: arming, scan lines, gain, the data streams
//   USBSimPrinter.cpp  the printer: texts
//   USBSimReader.cpp   the bar code reader on its own line
//   USBSimFiber.cpp    the fiber-optic loopback wiring and its cable faults
//   USBSimulator.cpp   construction and the test-facing accessors
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "simulator/usb/USBSimulator.h"
#include "drivers/serial/VirtualLine.h"

namespace usbsim {

using Clock = std::chrono::steady_clock;

constexpr uint8_t EndByte = 0xCD;  // end of operation (and of a head stream) on the N-ZEB board
constexpr int WakeSliceMs = 20;    // how long a controller sleeps on its line between looks at shutdown

void Sleep(int ms);
void PreciseWakeUps();
inline uint8_t Nibble(uint8_t v) { return v > 15 ? 15 : v; }

// What a controller sends once the bytes that arrived have been taken.
struct Action {
    enum Kind { Write, Break, Feed } kind;
    std::vector<uint8_t> bytes;
};

enum class State { Idle, Prefixed, Params, CountWord, Data, Text };

struct PendingFault {
    USBLinkFault fault;
    int command;
};

// One controller: its line, the link's parsing state and what the controller keeps.
struct ControllerState {
    int index = 0;
    std::shared_ptr<VirtualLine> line;
    std::thread thread;
    std::array<uint8_t, 256> regs{};
    std::vector<uint8_t> memory;
    bool bootLoader = false;
    uint16_t address = 0;
    State state = State::Idle;
    uint8_t command = 0;
    std::vector<uint8_t> params;
    size_t want = 0;
    size_t remaining = 0;
    bool toMemory = false;
    std::vector<uint8_t> written;  // the current write stream
    uint16_t writeStart = 0;       // where it began
    bool writeInBootLoader = false;
    std::vector<USBWriteRecord> writes;
    USBBootLoaderSession session;
    bool suppressEnd = false;
    bool silent = false;
    std::optional<size_t> cutReply;  // the next reply's length
    std::deque<PendingFault> faults;
    std::vector<uint8_t> commands;
    USBLineTally tally;
    size_t hostBreaks = 0;
    uint32_t breaksSeen = 0;  // host break starts accounted for
    std::mutex ioMutex;       // held while the line's bytes are taken and acted on
    // Bed: while a sheet moves, its own commands (all but the status report and the link's
    // address, register and memory commands) wait here, in order, until the sheet has arrived.
    // -1 marks a break from the host.
    bool holding = false;
    std::vector<int> held;
    std::array<uint8_t, 4096> buffer{};
    // Printer.
    std::string text;
    bool inverted = false;
    // Read heads.
    int armedMode = 0;
    uint8_t headStatus = 0;
    std::array<uint8_t, 48> lastLine{};
    uint32_t scanRow = 0;  // scans so far: the line under the head creeps one row per scan
    // Memory cells with stuck bits.
    uint16_t stuckFirst = 0, stuckLast = 0;
    uint8_t stuckMask = 0, stuckValue = 0;
    // Fiber wiring: a break from the host is held on the peer's line.
    bool relayedBreak = false;
};

// One direction of the fiber wiring, named by its sending line.
struct FiberDirection {
    uint64_t bursts = 0;
    uint64_t spoilable = 0;  // bursts long enough to reach the fault's byte
    bool counted = false;    // this burst is among them
    size_t inBurst = 0;
    Clock::time_point lastTaken{};
    uint64_t lastChunk = 0;
};

// A head's data stream for one sheet.
struct HeadJob {
    ControllerState* head = nullptr;
    std::vector<uint8_t> stream;
    bool framed = false;
    Clock::time_point lastByteDue{};  // when the paced line delivers the last byte
};

class USBSimulatorImpl final : public USBSimulator {
public:
    USBSimulatorImpl(Model model, const std::string names[4], const std::string& readerName,
                     const USBSimulatorOptions& options);
    ~USBSimulatorImpl() override;

    // ---- SimulatedScanner ----
    SimulatedDeck& Deck() override { return deck; }
    void SetOperatorReady(bool ready) override;
    void SetStandingFault(SheetFault fault) override;
    SimulatorLog Log() const override;
    void SetPaced(bool on) override;
    void SetFeedInterval(int ms) override;

    // ---- USB specifics ----
    void InjectLinkFault(int controller, USBLinkFault fault, int command) override;
    void SetFeedStepped(bool on) override;
    bool AwaitFeedStep(int timeoutMs) override;
    bool StepFeed(int timeoutMs) override;
    void SetSilent(int controller, bool silent) override;
    void CutNextReply(int controller, size_t bytes) override;
    void SetDataLostHead(int controller) override;
    void Unplug(int controller) override;
    uint8_t Register(int controller, uint8_t index) const override;
    void SetRegister(int controller, uint8_t index, uint8_t value) override;
    std::vector<uint8_t> Memory(int controller, uint16_t address, size_t count) const override;
    bool InBootLoader(int controller) const override;
    void SetBootLoader(int controller, bool on) override;
    std::vector<uint8_t> Commands(int controller) const override;
    USBLineTally Tally(int controller) const override;
    std::vector<bool> PrintedInverted() const override;
    bool Folded() const override;
    std::pair<int, int> ThicknessLimits() const override;
    size_t HostBreaks(int controller) const override;
    std::vector<USBWriteRecord> Writes(int controller) const override;
    USBBootLoaderSession BootLoaderSession(int controller) const override;
    void SetFiberLoopback(bool on) override;
    void SetFiberFault(const USBFiberFault& fault) override;
    void SetStuckBits(int controller, uint16_t first, uint16_t last, uint8_t mask, uint8_t value) override;
    bool IsHostOpen(int controller) const override;

private:
    ControllerState& At(int i);
    const ControllerState& At(int i) const;

    uint8_t MotorRegister() const { return model == ModelCorvan10 ? 26 : 7; }
    bool Framed(const ControllerState& c) const { return options.nZeb && !c.bootLoader; }
    bool Mute(const ControllerState& c) const { return c.silent || standing == SheetFault::Silence; }
    bool BedReady() const { return bedReady && operatorReady && standing != SheetFault::NotReady; }

    // ---- Link framing (USBSimLink.cpp) ----
    static void Reply(std::vector<Action>& out, std::initializer_list<uint8_t> bytes);
    static void Reply(std::vector<Action>& out, std::vector<uint8_t> bytes);
    static void SendBreak(VirtualLineEnd& end);
    void EndOperation(ControllerState& c, std::vector<Action>& out);
    void RunController(ControllerState& c);
    void Drain(ControllerState& c);
    size_t BytesToAct(const ControllerState& c) const;
    void Perform(ControllerState& c, std::vector<Action>& actions, Clock::time_point cause);
    void OnHostBreak(ControllerState& c);
    void Take(ControllerState& c, uint8_t byte, std::vector<Action>& out);
    void FinishWrite(ControllerState& c);
    std::optional<USBLinkFault> TakeFault(ControllerState& c, uint8_t command);
    void Begin(ControllerState& c, uint8_t command, std::vector<Action>& out);
    void Complete(ControllerState& c, std::vector<Action>& out);
    static void EnterBootLoader(ControllerState& c);

    // ---- Bed (USBSimBed.cpp) ----
    void ResetBed();
    std::array<uint8_t, 10> BedStatusBytes() const;
    void BedCommand(ControllerState& c, uint8_t command, std::vector<Action>& out);
    void BedParams(ControllerState& c, std::vector<Action>& out);
    // Whether the bed takes this command byte now or holds it until the sheet has arrived.
    bool HeldDuringFeed(const ControllerState& c, uint8_t command) const;
    // The transport: feeds run one after the other on a thread of their own, so the bed's line
    // stays answered while the sheet moves.
    void QueueFeed(uint8_t command);
    void PathStep(Clock::time_point due);
    void RunTransport();
    void FeedSheet(ControllerState& bed, uint8_t command);
    // The sheet's place in the path: sets the path sensors for it (mutex held).
    void SetPathSensors(int place);
    // The operator has cleared a jam (mutex held): the sheet is out of the path and back on top of
    // the hopper, and the jam no longer stands.
    void ClearJam();
    // The feed is over: the end signal (unless `signal` is false), then the commands held meanwhile.
    void FinishFeed(ControllerState& bed, bool signal, const std::function<void()>& arrive = {});
    void ReleaseHeld(ControllerState& bed);
    // What the bed's sensors read now: the stored values moved by a sheet in the path and by the
    // thickness roller settling after its solenoid changed.
    uint8_t BedRegister(uint8_t index);
    void BedRegisterWritten(uint8_t index);

    // ---- Read heads (USBSimHeads.cpp) ----
    void ResetHead(ControllerState& head);
    void HeadCommand(ControllerState& c, uint8_t command, std::vector<Action>& out);
    static void MeasureGain(ControllerState& c);
    // The line the head sees now: the sheet in the path, else the one in the hopper, else its
    // test pattern.
    void SenseLine(ControllerState& head);
    // Arms the head's stream for the sheet now in the path; false when the head is not armed.
    bool PrepareHeadJob(ControllerState& head, const SimulatedSheet& sheet, SheetFault fault, HeadJob& job);
    void StreamHead(HeadJob& job);

    // ---- Fiber wiring (USBSimFiber.cpp) ----
    bool FiberOn() const;
    void Relay(ControllerState& c);
    std::vector<uint8_t> ThroughCable(int from, const uint8_t* data, size_t n);

    // ---- Printer (USBSimPrinter.cpp) ----
    void PrinterCommand(ControllerState& c, uint8_t command, std::vector<Action>& out);
    void PrinterText(ControllerState& c, uint8_t byte, std::vector<Action>& out);

    // ---- Bar code reader (USBSimReader.cpp) ----
    void DeliverReaderText(const SheetRecord& rec);
    void RunReader();

    Model model;
    USBSimulatorOptions options;
    mutable std::mutex mutex;
    std::atomic<bool> stopping{false};
    std::array<ControllerState, 4> controllers;
    SimulatedDeck deck;
    SimulatorLog log;
    SheetFault standing = SheetFault::None;
    int dataLostHead = TopHead;
    bool operatorReady = true;

    // Bed.
    bool bedReady = false;
    bool folded = false;
    int thicknessLow = 0, thicknessHigh = 255;
    std::array<uint8_t, 10> bedStatus{};
    int feedIntervalMs = 0;  // each feed takes at least this long
    int sheetsFed = 0;
    std::optional<SheetRecord> pathSheet;  // the sheet in the paper path
    // The sheet that jammed there, as it lies in the hopper: the operator who clears the jam lays
    // it back on top (ClearJam).
    std::optional<SimulatedSheet> jammedSheet;
    bool feeding = false;              // from the feed command until the sheet has arrived
    std::deque<uint8_t> feedQueue;     // feed commands taken, not yet started
    std::condition_variable feedWake;  // the transport's queue, and its steps when moved by hand
    bool feedStepped = false;
    int feedParks = 0, feedReleases = 0;  // places the sheet stood at, and was moved on from
    std::thread transport;
    bool solenoidOn = false;
    bool swingPending = false;            // the solenoid changed; no reading since
    Clock::time_point solenoidChanged{};  // the roller settles for a while after

    // Printer.
    std::vector<bool> printedInverted;

    // Fiber wiring.
    bool fiber = false;
    USBFiberFault fiberFault;
    std::array<FiberDirection, 4> directions{};
    uint64_t fiberChunks = 0;

    // Reader.
    std::shared_ptr<VirtualLine> readerLine;
    std::thread readerThread;
    std::mutex readerMutex;
    bool readerSilent = false;
    std::string readerPending;
};

}  // namespace usbsim
