// The bed controller: status bytes, stacking, folding, thickness limits and registers, and
// the sheet's way through the path while the heads stream and the reader reads.
#include <algorithm>

#include "simulator/usb/USBSimulatorImpl.h"

namespace usbsim {

namespace {

// Bed status bytes. The path has three pairs of sheet sensors, one status byte each: at the
// entry (Ds12), at the heads (Ds34) and at the exit to the stackers (Ds56).
constexpr int StCommand = 0, StBed = 1, StHopper = 2, StPick = 3, StEntry = 4, StPath = 5, StExit = 6, StStack = 7,
              StThick = 9;
constexpr uint8_t CmdNotReady = 0x01, CmdHopperEmpty = 0x02, CmdStackerFull = 0x04, CmdJam = 0x08, CmdThickness = 0x10,
                  CmdSkew = 0x20;
constexpr uint8_t BedNotReady = 0x01, BedHopperEmpty = 0x02, BedJam = 0x08;
constexpr uint8_t PathSheet = 0x10, StackWaiting = 0x01;

// Bed registers.
constexpr uint8_t RegInput = 136, RegOutput = 137, RegThickness = 138, RegLastThickness = 139, RegSolenoid = 155;

// A sheet over the input and output sensors shades them by this much.
constexpr int InputShade = 0x58, OutputShade = 0x28;
// The thickness roller swings when its solenoid pulls or lets go, and is at rest again after
// SettleMs.
constexpr int DropSwing = 0x30, LiftSwing = -0x06, SettleMs = 600;

// Where a moving sheet covers the path sensors: its leading edge at the entry, then at the heads
// with its tail still over the entry, then under the heads alone, then over the exit.
enum Place { Clear = 0, AtEntry, ReachingHeads, UnderHeads, AtExit };
// Of a paced feed's time, the sheet spends up to this long on its way out after the heads (the
// host's stack command waits for it, and takes no longer than its acknowledgement allows).
constexpr std::chrono::milliseconds LongestExit{100};

// The bed's own commands wait for a moving sheet; the status report and the link's commands
// (address, register and memory reads and writes) are answered at once.
bool WaitsForTheSheet(uint8_t command) { return command >= 0x06 && command != 0x12; }

}  // namespace

void USBSimulatorImpl::ResetBed() {
    auto& bedRegs = controllers[Bed].regs;
    bedRegs[RegInput] = 0x80;
    bedRegs[RegOutput] = 0x40;
    bedRegs[RegThickness] = options.thicknessBaseline;
    bedRegs[RegLastThickness] = options.thicknessBaseline;
    bedRegs[MotorRegister()] = model == ModelCorvan10 ? 0x40 : 0x80;  // stopped
}

std::array<uint8_t, 10> USBSimulatorImpl::BedStatusBytes() const {
    std::array<uint8_t, 10> s = bedStatus;
    // An empty hopper keeps the scanner from going ready; a jammed sheet stays in the path until
    // it is fed out or the operator clears the jam.
    const bool empty = deck.Size() == 0;
    const bool jammed = (bedStatus[StCommand] & CmdJam) && (bedStatus[StPath] & PathSheet);
    uint8_t bed = static_cast<uint8_t>(s[StBed] & ~(BedNotReady | BedHopperEmpty | BedJam));
    if (!BedReady() || empty) bed |= BedNotReady;
    if (empty) bed |= BedHopperEmpty;
    if (jammed) bed |= BedJam;
    s[StBed] = bed;
    s[StHopper] = static_cast<uint8_t>((s[StHopper] & ~0x01) | (deck.Size() == 0 ? 0x01 : 0));
    return s;
}

void USBSimulatorImpl::BedCommand(ControllerState& c, uint8_t command, std::vector<Action>& out) {
    switch (command) {
    case 0x10:
        // The host readies the scanner after a jam only once the operator has cleared it (the
        // "Scanning Error" dialog's Retry).
        ClearJam();
        bedReady = true;
        break;
    case 0x11: bedReady = false; break;
    case 0x12: {
        const auto s = BedStatusBytes();
        Reply(out, std::vector<uint8_t>(s.begin(), s.end()));
        break;
    }
    case 0x13:
    case 0x14:
        bedStatus[StCommand] = 0;  // what byte 0 tells from now on is about this feed
        bedStatus[StPick] = command == 0x14 ? 0x01 : 0x00;
        feeding = true;  // what comes after waits for this sheet
        out.push_back({Action::Feed, {command}});
        return;  // the feed signals its own end
    case 0x19: folded = false; break;
    case 0x1A: folded = true; break;
    case 0x15:
    case 0x16:
    case 0x17:
        if (bedStatus[StStack] & StackWaiting) {
            bedStatus[StStack] &= static_cast<uint8_t>(~StackWaiting);
            const int stacker = command == 0x17 ? 1 : command == 0x16 ? 2 : 3;
            AppendToHistory(log.stacked, stacker);
            AppendToHistory(log.events, SimulatorEvent{SimulatorEvent::Kind::Stacked, {}, stacker});
        }
        break;
    case 0x18:
        c.want = 2;
        c.state = State::Params;
        return;  // thickness limits follow
    default: break;
    }
    EndOperation(c, out);
}

void USBSimulatorImpl::BedRegisterWritten(uint8_t index) {
    if (index != RegSolenoid) return;
    const bool on = controllers[Bed].regs[RegSolenoid] != 0;
    if (on == solenoidOn) return;
    solenoidOn = on;
    swingPending = true;
}

uint8_t USBSimulatorImpl::BedRegister(uint8_t index) {
    const auto& regs = controllers[Bed].regs;
    int value = regs[index];
    switch (index) {
    case RegInput:
        if (pathSheet) value -= InputShade;
        break;
    case RegOutput:
        if (pathSheet) value -= OutputShade;
        break;
    case RegThickness: {
        if (pathSheet)
            value += options.thicknessCountsPerMil * static_cast<int>(std::min<uint32_t>(pathSheet->thickness, 255));
        // The converter hands over the sample it took before: the first reading after the
        // solenoid changed is still the roller at rest, and the swing starts with it.
        if (swingPending) {
            swingPending = false;
            solenoidChanged = Clock::now();
            break;
        }
        const auto since =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - solenoidChanged).count();
        if (solenoidChanged != Clock::time_point{} && since < SettleMs)
            value += (solenoidOn ? DropSwing : LiftSwing) * static_cast<int>(SettleMs - since) / SettleMs;
        break;
    }
    default: break;
    }
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// The thickness limits (command 18h) have arrived.
void USBSimulatorImpl::BedParams(ControllerState& c, std::vector<Action>& out) {
    if (c.command != 0x18) return;
    thicknessLow = c.params[0];
    thicknessHigh = c.params[1];
    EndOperation(c, out);
}

// ---- A sheet through the bed ----
bool USBSimulatorImpl::HeldDuringFeed(const ControllerState& c, uint8_t command) const {
    return c.index == Bed && feeding && !c.bootLoader && WaitsForTheSheet(command);
}

void USBSimulatorImpl::QueueFeed(uint8_t command) {
    {
        std::lock_guard lock(mutex);
        feedQueue.push_back(command);
    }
    feedWake.notify_all();
}

void USBSimulatorImpl::RunTransport() {
    PreciseWakeUps();
    std::unique_lock lock(mutex);
    while (!stopping) {
        if (feedQueue.empty()) {
            feedWake.wait(lock);
            continue;
        }
        const uint8_t command = feedQueue.front();
        feedQueue.pop_front();
        lock.unlock();
        FeedSheet(controllers[Bed], command);
        lock.lock();
    }
}

// The sheet stands at a place on its path: until its time there is up, or, moved by hand,
// until it is moved on.
void USBSimulatorImpl::PathStep(Clock::time_point due) {
    std::unique_lock lock(mutex);
    if (!feedStepped) {
        lock.unlock();
        std::this_thread::sleep_until(due);
        return;
    }
    const int park = ++feedParks;
    feedWake.notify_all();
    feedWake.wait(lock, [&] { return stopping || !feedStepped || feedReleases >= park; });
}

void USBSimulatorImpl::SetFeedStepped(bool on) {
    {
        std::lock_guard lock(mutex);
        feedStepped = on;
        feedReleases = feedParks;
    }
    feedWake.notify_all();
}

bool USBSimulatorImpl::AwaitFeedStep(int timeoutMs) {
    std::unique_lock lock(mutex);
    return feedWake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return feedParks > feedReleases; });
}

bool USBSimulatorImpl::StepFeed(int timeoutMs) {
    const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(mutex);
    if (!feedWake.wait_until(lock, until, [&] { return feedParks > feedReleases; })) return false;
    const int next = ++feedReleases;
    feedWake.notify_all();
    return feedWake.wait_until(lock, until, [&] { return feedParks > next || (!feeding && feedParks == next); });
}

void USBSimulatorImpl::SetPathSensors(int place) {
    const auto set = [&](int byte, bool covered) {
        bedStatus[byte] = static_cast<uint8_t>(covered ? bedStatus[byte] | PathSheet : bedStatus[byte] & ~PathSheet);
    };
    set(StEntry, place == AtEntry || place == ReachingHeads);
    set(StPath, place == ReachingHeads || place == UnderHeads);
    set(StExit, place == AtExit);
}

void USBSimulatorImpl::ClearJam() {
    if (!jammedSheet) return;
    deck.PutOnTop(*jammedSheet);
    jammedSheet.reset();
    pathSheet.reset();
    SetPathSensors(Clear);
    bedStatus[StCommand] &= static_cast<uint8_t>(~CmdJam);
}

void USBSimulatorImpl::FeedSheet(ControllerState& bed, uint8_t /*command*/) {
    // The host starts the heads before it feeds; without acknowledgements (the earlier
    // board) their commands may still wait on their lines: the heads take them first.
    for (int h : {TopHead, BottomHead}) {
        auto& head = controllers[h];
        try {
            std::lock_guard io(head.ioMutex);
            Drain(head);
        } catch (const std::exception&) {
            // That head's line is gone.
        }
    }
    std::optional<SimulatedSheet> sheet;
    std::vector<HeadJob> jobs;
    std::chrono::milliseconds pace{0};
    SheetFault fault = SheetFault::None;
    enum { Moving, Ended, Unanswered } start = Moving;
    {
        std::lock_guard lock(mutex);
        bedStatus[StCommand] = 0;
        if (jammedSheet && BedReady()) {
            // The jam stands until the operator clears it: no sheet moves.
            bedStatus[StCommand] |= CmdJam;
            start = Ended;
        } else if ((bedStatus[StEntry] | bedStatus[StPath] | bedStatus[StExit]) & PathSheet) {
            // A sheet left in the path, the scanner made not ready to flush it: feed it out to
            // the stacking position.
            SetPathSensors(Clear);
            pathSheet.reset();
            jammedSheet.reset();
            bedStatus[StStack] |= StackWaiting;
            start = Ended;
        } else if (!BedReady()) {
            bedStatus[StCommand] |= CmdNotReady;
            start = Ended;
        } else if (!(sheet = deck.Take())) {
            bedStatus[StCommand] |= CmdHopperEmpty;
            start = Ended;
        } else if ((fault = sheet->fault) == SheetFault::NotReady) {
            // The scanner drops out of ready before this sheet; it stays in the hopper.
            sheet->fault = SheetFault::None;
            deck.PutOnTop(*sheet);
            operatorReady = false;
            bedStatus[StCommand] |= CmdNotReady;
            start = Ended;
        } else {
            AppendToHistory(log.events,
                            SimulatorEvent{SimulatorEvent::Kind::Fed,
                                           {},
                                           ++sheetsFed,
                                           false,
                                           static_cast<uint32_t>(std::min<uint32_t>(sheet->record.thickness, 255))});
            if (fault == SheetFault::Silence || Mute(bed)) {
                start = Unanswered;  // nobody answers for this sheet
            } else {
                SetPathSensors(AtEntry);
                pathSheet = sheet->record;
                pace = std::chrono::milliseconds(feedIntervalMs);
                for (int h : {TopHead, BottomHead}) {
                    HeadJob job;
                    if (PrepareHeadJob(controllers[h], *sheet, fault, job)) jobs.push_back(std::move(job));
                }
            }
        }
    }
    if (start != Moving) return FinishFeed(bed, start == Ended);

    // A paced scanner takes its time over the sheet: most of it bringing the sheet to the heads,
    // the rest taking it out after them. The path sensors follow it.
    const auto exit = std::min(pace / 4, LongestExit);
    const auto approach = pace - exit;
    const auto movedOn = Clock::now();
    PathStep(movedOn + approach / 3);
    {
        std::lock_guard lock(mutex);
        SetPathSensors(ReachingHeads);
    }
    PathStep(movedOn + approach * 2 / 3);
    {
        std::lock_guard lock(mutex);
        SetPathSensors(UnderHeads);
    }
    PathStep(movedOn + approach);
    DeliverReaderText(sheet->record);

    // Both heads stream while the sheet passes, each on its own line.
    std::vector<std::thread> streams;
    for (auto& job : jobs) streams.emplace_back([this, &job] { StreamHead(job); });
    for (auto& t : streams) t.join();
    // The sheet still travels to the stacking position after the heads: the bed ends the
    // operation only once the last head byte is on the host's side, and a little later.
    auto done = Clock::now();
    for (const auto& job : jobs) done = std::max(done, job.lastByteDue);
    std::this_thread::sleep_until(done);
    if (fault != SheetFault::Jam) {
        std::lock_guard lock(mutex);
        SetPathSensors(AtExit);
    }
    PathStep(done + std::chrono::milliseconds(options.sheetExitMs) + exit);

    FinishFeed(bed, true, [&] {
        const SheetRecord& rec = sheet->record;
        const uint8_t thickness = static_cast<uint8_t>(std::min<uint32_t>(rec.thickness, 255));
        bedStatus[StThick] = thickness;
        auto& regs = controllers[Bed].regs;
        regs[RegLastThickness] =
            static_cast<uint8_t>(std::clamp(regs[RegThickness] + options.thicknessCountsPerMil * thickness, 0, 255));
        if (thickness < thicknessLow || thickness > thicknessHigh || fault == SheetFault::Thickness)
            bedStatus[StCommand] |= CmdThickness;
        if (fault == SheetFault::Skew) bedStatus[StCommand] |= CmdSkew;
        if (fault == SheetFault::StackerFull || standing == SheetFault::StackerFull)
            bedStatus[StCommand] |= CmdStackerFull;
        if (fault == SheetFault::Jam) {
            bedStatus[StCommand] |= CmdJam;  // the sheet stays under the heads
            jammedSheet = SimulatedSheet{rec, SheetFault::None};
        } else {
            SetPathSensors(Clear);
            pathSheet.reset();
            bedStatus[StStack] |= StackWaiting;
        }
    });
}

// The sheet has arrived (or never left): what it changed and the feed's end are seen together,
// then the commands that waited for it are taken.
void USBSimulatorImpl::FinishFeed(ControllerState& bed, bool signal, const std::function<void()>& arrive) {
    std::lock_guard io(bed.ioMutex);
    std::vector<Action> out;
    {
        std::lock_guard lock(mutex);
        if (arrive) arrive();
        feeding = false;
        if (signal) EndOperation(bed, out);
    }
    feedWake.notify_all();  // a hand that moved the sheet waits for its arrival
    try {
        for (auto& a : out) {
            if (a.kind == Action::Write) {
                {
                    std::lock_guard lock(mutex);
                    bed.tally.bytesToHost += a.bytes.size();
                }
                bed.line->DeviceEnd().Write(a.bytes.data(), a.bytes.size());
            } else if (a.kind == Action::Break)
                SendBreak(bed.line->DeviceEnd());
        }
        ReleaseHeld(bed);
    } catch (const std::exception&) {
        // The bed's line is gone.
    }
}

// Called with bed.ioMutex held.
void USBSimulatorImpl::ReleaseHeld(ControllerState& bed) {
    std::vector<Action> actions;
    {
        std::lock_guard lock(mutex);
        const std::vector<int> held = std::move(bed.held);
        bed.held.clear();
        bed.holding = false;
        for (size_t i = 0; i < held.size(); ++i) {
            if (bed.holding) {  // another feed: the rest waits for its sheet
                bed.held.insert(bed.held.end(), held.begin() + static_cast<std::ptrdiff_t>(i), held.end());
                break;
            }
            if (held[i] < 0)
                OnHostBreak(bed);
            else
                Take(bed, static_cast<uint8_t>(held[i]), actions);
        }
    }
    if (!actions.empty()) Perform(bed, actions, Clock::now());
}

}  // namespace usbsim
