/*
 * Drives the scanner bed through register writes and commands, with the model catalogue choosing
 * the motor and solenoid handling. FeedSheets blocks until each feed's end of operation, while a
 * DisplayFeed returns at once after Start and is ended later by Watch from a polled status. Both
 * display pollers follow one pattern per Cycle: start a requested feed, read the bed, note whether
 * a feed runs, pass the status to Watch, and return a report only for a change or a feed request.
 * The pollers keep the last report in plain members, so their cycles must not overlap.
 */
#include "utilities/helpers/BedRoutines.h"

#include <thread>

#include "utilities/core/ControllerFailure.h"
#include "utilities/download/FirmwareDownload.h"
#include "winkit/ui/TextFormat.h"
#include "utilities/core/UtilitySettings.h"

MotorValues MotorValuesFor(Model model) {
    const ModelEntry* entry = FindModel(model);
    return entry ? entry->service.motor : MotorRegister{};
}

void RunMotor(ScannerController& bed, Model model, const RunControl& control, const std::function<void(int ms)>& wait) {
    const MotorValues m = MotorValuesFor(model);
    try {
        // The test follows the wait, so the run value is written at least once and a stop request
        // takes effect only after the current wait returns. An exception from wait also leads to
        // the stop write below.
        do {
            bed.WriteRegister(m.reg, m.run);
            wait(MotorRunIntervalMs);
        } while (control.KeepRunning());
    } catch (...) {
        try {
            bed.WriteRegister(m.reg, m.stop);
        } catch (...) {
            // Best effort: the first failure is the one reported.
        }
        // The inner handler has finished by now, so this rethrows the first failure and not one
        // from the stop write.
        throw;
    }
    bed.WriteRegister(m.reg, m.stop);
}

std::string FeedTestLine() {
    std::string line;
    for (int c = 0x20; c <= 0x5F; ++c) line.push_back(static_cast<char>(c));
    return line;
}

void FeedSheets(OMRScanner& driver, Model model, const FeedOptions& options, const RunControl& control) {
    ScannerController& bed = *driver.GetController(0);
    // The folded choice goes to the bed once, before the loop. Changing it during a run has no
    // effect on the remaining sheets, whereas prePick and print are loaded anew for each one.
    if (HasThicknessSensor(model)) {  // the folded-sheet option
        bed.SendCommand(options.folded.load() ? CommandFolded : CommandNotFolded, false);
        bed.WaitEndOfOperation(FoldedEndWaitMs);
    }
    driver.SetReady(true);
    const std::string line = FeedTestLine();
    do {
        bed.SendCommand(options.prePick.load() ? CommandFeedPrePick : CommandFeed, false);
        bed.WaitEndOfOperation(FeedEndWaitMs);
        if (options.print.load()) driver.Print(line.data(), static_cast<int>(line.size()), 0);
        driver.StackSheet(MainStacker);
    } while (control.KeepRunning());
}

WorkerFailure MapWorkerFailure(const std::exception_ptr& error) {
    WorkerFailure failure{1, {}, ControllerFailureLine(error)};
    try {
        // Rethrowing is how the stored exception's type is found, so error must not be null. An
        // exception outside the driver's Error family ends in the last handler and keeps id 1 with
        // an empty text.
        std::rethrow_exception(error);
    } catch (const OMRScanner::Error& e) {
        failure.text = e.message;
        if (dynamic_cast<const OMRScanner::DeviceError*>(&e) || IsUnanswered(e))
            failure.id = 5;
        else if (dynamic_cast<const OMRScanner::UnexpectedError*>(&e))
            failure.id = 6;
    } catch (...) {
    }
    return failure;
}

void PollWhile(const std::atomic<bool>& running, std::chrono::milliseconds floor, const std::function<void()>& cycle) {
    while (running.load(std::memory_order_acquire)) {
        // The floor counts from the start of the cycle. With 5 ms, a cycle of 3 ms is followed by
        // a sleep of about 2 ms, and one of 20 ms by none.
        const auto next = std::chrono::steady_clock::now() + floor;
        cycle();
        std::this_thread::sleep_until(next);
    }
}

std::string AdText(const AdValues& v) {
    return FormatText(64, "%02X %02X %02X", unsigned{v.input}, unsigned{v.output}, unsigned{v.thickness});
}

std::optional<AdValues> AdPoller::Cycle(bool solenoid) {
    const int state = solenoid ? 1 : 0;
    const ModelEntry* entry = FindModel(model);
    const SolenoidRule rule = entry ? entry->service.solenoid : SolenoidRule::Never;
    const bool everyCycle = rule == SolenoidRule::EveryCycle;
    const bool onChange = rule == SolenoidRule::OnChange;
    // previousSolenoid starts at -1, which matches neither state, so an OnChange model gets a
    // write in its first cycle even for off. The state is stored after the write, so a write that
    // throws is tried again in the next cycle.
    if (everyCycle || (onChange && state != previousSolenoid)) {
        bed.WriteRegister(RegSolenoid, solenoid ? 2 : 0);
        previousSolenoid = state;
    }
    uint8_t regs[3] = {};
    bed.ReadRegisters(RegAdInput, regs, 3);
    const AdValues now{regs[0], regs[1], regs[2]};
    if (now == previous) return std::nullopt;
    previous = now;
    return now;
}

void AdPoller::SolenoidOff() {
    const ModelEntry* entry = FindModel(model);
    // previousSolenoid is left unchanged here, so this call belongs after the last Cycle.
    if (!entry || entry->service.solenoid == SolenoidRule::Never) return;
    try {
        bed.WriteRegister(RegSolenoid, 0);
    } catch (...) {
        // The display is closing; its own report came first.
    }
}

std::string BedStatusText(const BedStatus& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i) out += ' ';
        out += FormatText(8, "%02X", unsigned{s[i]});
    }
    return out;
}

namespace {

constexpr uint8_t PathSheetBit = 0x10, StackWaitingBit = 0x01;
// The mask is 0x0B and leaves out 0x04, stacker full: that bit alone does not end a feed.
constexpr uint8_t FeedStoppedBits = 0x01 | 0x02 | 0x08;  // byte 0: not ready, hopper empty, jam

bool SheetInPath(const BedStatus& s) { return ((s[4] | s[5] | s[6]) & PathSheetBit) != 0; }
bool SheetToStack(const BedStatus& s) { return (s[7] & StackWaitingBit) != 0; }

}  // namespace

BedStatus DisplayFeed::ReadStatus() {
    BedStatus now{};
    ReadBedStatus(driver, model, now.data());
    return now;
}

void DisplayFeed::Start(const BedStatus& last) {
    ScannerController& bed = *driver.GetController(0);
    if (SheetToStack(last)) driver.StackSheet(MainStacker);
    const bool folded = options && options->folded.load();
    const bool prePick = options && options->prePick.load();
    if (HasThicknessSensor(model)) {
        bed.SendCommand(folded ? CommandFolded : CommandNotFolded, false);
        bed.WaitEndOfOperation(FoldedEndWaitMs);
    }
    driver.SetReady(true);
    bed.SendCommand(prePick ? CommandFeedPrePick : CommandFeed, false);
    // The clock starts after the feed command, so the wait for the folded setting does not count
    // towards the timeout. running is set last: if a command throws, no feed is marked as under
    // way.
    start = std::chrono::steady_clock::now();
    running = true;
}

void DisplayFeed::Watch(const BedStatus& now) {
    if (!running) return;
    // This test comes before the stop bits, so a sheet that has arrived is still stacked when byte
    // 0 reports the hopper empty at the same time.
    if (SheetToStack(now) && !SheetInPath(now)) {
        // Cleared before printing and stacking, so a failure there leaves the feed ended and the
        // next cycle does not repeat them.
        running = false;
        if (options && options->print.load()) {
            const std::string line = FeedTestLine();
            driver.Print(line.data(), static_cast<int>(line.size()), 0);
        }
        driver.StackSheet(MainStacker);
        return;
    }
    if ((now[0] & FeedStoppedBits) != 0 ||
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(FeedEndWaitMs))
        running = false;
}

std::optional<BedStatusReport> BedStatusPoller::Cycle(bool startFeed) {
    if (startFeed && !feed.Running()) {
        BedStatus last = previous.status;
        // The constructor's FFh fill would also set the waiting bit in byte 7, and Start would
        // then stack a sheet the bed never reported.
        if (last[0] == 0xFF) last = feed.ReadStatus();  // nothing read yet
        feed.Start(last);
    }
    BedStatusReport now;
    now.status = feed.ReadStatus();
    // The cycle that ends a feed still reports it: the next status, after the stacking, comes with
    // its end, so the list has settled when the display hears of it.
    now.feeding = feed.Running();
    feed.Watch(now.status);
    if (now == previous && !startFeed) return std::nullopt;  // a feed asked for is always answered
    previous = now;
    return now;
}

std::optional<AdReport> AdFeedPoller::Cycle(bool solenoid, bool startFeed) {
    if (startFeed && !feed.Running()) feed.Start(feed.ReadStatus());
    // The poller returns nothing for unchanged readings, so the report begins with the last values
    // and keeps them.
    AdReport now = previous;
    if (auto values = poller.Cycle(solenoid)) now.values = *values;
    // As with the bed status display: the cycle that ends the feed still reports it running.
    now.feeding = feed.Running();
    if (feed.Running()) feed.Watch(feed.ReadStatus());
    if (now == previous && !startFeed) return std::nullopt;
    previous = now;
    return now;
}

const char* BedStatusBitName(int byte, int bit) {
    static const char* const command[8] = {"not ready", "hopper empty", "stacker full", "jam",
                                           "thickness", "skew",         nullptr,        nullptr};
    switch (byte) {
    // Bits 6 and 7 have null entries, turned into "" here so that callers can build a string from
    // the result without a null check. bit must be 0 to 7.
    case 0: return command[bit] ? command[bit] : "";
    case 1: return bit == 0 ? "not ready" : "";
    case 4:
    case 5:
    case 6: return bit == 4 ? "sheet in path" : "";
    case 7: return bit == 0 ? "sheet to stack" : "";
    case 9: return "thickness";
    default: return "";
    }
}
