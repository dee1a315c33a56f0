// What every virtual scanner offers its owner (tests, the programs' demo mode), whatever the
// family. Simulators play the scanner's side of the line and never call driver code.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "drivers/interface/SheetRecord.h"

// A fault the scanner shows on one sheet (or, for NotReady/Silence, from the next command on).
enum class SheetFault {
    None,
    Jam,
    Skew,
    Thickness,
    ReadHead,    // RS-232 read head check / USB head failure
    LightCheck,  // USB read head light check
    DarkCheck,   // USB read head dark check
    StackerFull,
    NotReady,      // the scanner drops out of ready before the sheet
    DataLost,      // a side arrives with a number of levels that is not a whole number of rows
    DamagedReply,  // line errors on the reply (the host asks for a repeat)
    Silence,       // no reply at all
};

struct SimulatedSheet {
    // Levels (0..15, or raw bytes in one-byte-per-cell read modes), TM values in byte 47 of each
    // row, TM counts per side, option text and thickness, exactly as a driver should report them.
    SheetRecord record{};
    SheetFault fault = SheetFault::None;
};

// The input hopper: sheets the scanner will feed, in order. Thread-safe.
class SimulatedDeck {
public:
    // What the scanner cannot feed: the check throws (std::invalid_argument) for such a sheet,
    // and Add and Set then refuse it before anything changes.
    void SetCheck(std::function<void(const SimulatedSheet&)> refuse) {
        std::lock_guard lock(mutex);
        check = std::move(refuse);
    }
    void Add(const SimulatedSheet& sheet) {
        std::lock_guard lock(mutex);
        if (check) check(sheet);
        sheets.push_back(sheet);
        changed.notify_all();
    }
    void Add(const SheetRecord& record, SheetFault fault = SheetFault::None) { Add(SimulatedSheet{record, fault}); }
    // Replaces the whole deck.
    void Set(std::vector<SimulatedSheet> deck) {
        std::lock_guard lock(mutex);
        if (check)
            for (const SimulatedSheet& sheet : deck) check(sheet);
        sheets.assign(deck.begin(), deck.end());
        changed.notify_all();
    }
    // Lays a sheet the scanner had taken back on top of the hopper, to be fed next (a sheet the
    // scanner could not feed, or one the operator took out of a jam).
    void PutOnTop(const SimulatedSheet& sheet) {
        std::lock_guard lock(mutex);
        sheets.push_front(sheet);
        changed.notify_all();
    }
    std::optional<SimulatedSheet> Take() {
        std::lock_guard lock(mutex);
        if (sheets.empty()) return std::nullopt;
        SimulatedSheet s = sheets.front();
        sheets.pop_front();
        return s;
    }
    // The sheet that would feed next, left in the hopper.
    std::optional<SimulatedSheet> Front() const {
        std::lock_guard lock(mutex);
        if (sheets.empty()) return std::nullopt;
        return sheets.front();
    }
    // Waits (bounded) for a sheet to be added, for manual feed.
    bool WaitForSheet(int timeoutMs) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !sheets.empty(); });
    }
    size_t Size() const {
        std::lock_guard lock(mutex);
        return sheets.size();
    }
    // Puts a fault on the next sheet to feed (no-op on an empty deck).
    void FaultNext(SheetFault fault) {
        std::lock_guard lock(mutex);
        if (!sheets.empty()) sheets.front().fault = fault;
    }

private:
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<SimulatedSheet> sheets;
    std::function<void(const SimulatedSheet&)> check;
};

// One thing the scanner did, in the order it did them.
struct SimulatorEvent {
    enum class Kind { Fed, Printed, Stacked, Displayed };
    Kind kind = Kind::Fed;
    std::string text;        // printed or displayed text (empty display = cleared)
    int value = 0;           // fed: sheet number from 1; printed: position (0 none); stacked: stacker
    bool inverted = false;   // printed: upside-down print orientation
    uint32_t thickness = 0;  // fed: the thickness the scanner measured
    bool operator==(const SimulatorEvent&) const = default;
};

// One transport printer print: the text, where it starts, which way up.
struct SimulatedPrint {
    std::string text;
    int position = 0;  // 0: the printer's own position
    bool inverted = false;
    bool operator==(const SimulatedPrint&) const = default;
};

// The records a simulator keeps of what it was told and did grow with every sheet; a simulator
// attached to a program for a whole shift must not grow with them. Every per-sheet record is
// appended here: once it holds twice the limit, its older half goes, so it keeps at least the
// latest `limit` entries at an amortized constant cost.
inline constexpr size_t SimulatorHistoryLimit = 4096;
template <typename T, typename V>
void AppendToHistory(std::vector<T>& history, V&& value, size_t limit = SimulatorHistoryLimit) {
    history.push_back(std::forward<V>(value));
    if (history.size() >= 2 * limit) history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(limit));
}

// What the scanner was told and did, for tests and the demo: the latest entries of each list (see
// AppendToHistory; firmware downloads are kept whole).
struct SimulatorLog {
    std::vector<std::string> displayed;  // display panel texts, in order (empty = cleared)
    std::vector<std::string> printed;    // transport printer texts, in order
    std::vector<SimulatedPrint> prints;  // the same prints with position and orientation
    std::vector<int> stacked;            // stacker of each sheet: 0 none, 1 main, 2 select, 3 secondary
    std::vector<std::vector<uint8_t>> downloads;
    std::vector<SimulatorEvent> events;  // fed, printed, stacked, displayed, in order
};

class SimulatedScanner {
public:
    virtual ~SimulatedScanner() = default;
    virtual SimulatedDeck& Deck() = 0;
    // The operator's ready switch: a not-ready scanner refuses to feed until made ready again.
    virtual void SetOperatorReady(bool ready) = 0;
    // A fault that stays until cleared with SheetFault::None (NotReady, Silence, StackerFull, ...).
    virtual void SetStandingFault(SheetFault fault) = 0;
    virtual SimulatorLog Log() const = 0;
    // A momentary press of display panel button 0 (left) or 1 (right): the next `replies` full
    // status replies report it, then it is released (a host that asks for both buttons in turn
    // reads two replies per look).
    virtual void PressButton(int /*button*/, int /*replies*/ = 2) {}
    // The pace of a real scanner of the model: every byte on its lines takes the time the host's
    // line settings give it (start, data, parity and stop bits at the host's baud rate), and every
    // sheet fed takes the model's transport time (the catalogue's sheetTransportMs) on top.
    // Unpaced, the default that tests and benchmarks run with, it answers at once.
    virtual void SetPaced(bool on) = 0;
    // The transport time alone, from the feed command to the sheet at the heads (0: at once); the
    // lines keep their pacing. SetPaced sets it to the model's.
    virtual void SetFeedInterval(int /*ms*/) {}
};
