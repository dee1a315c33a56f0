/*
 * Simulates a serial line in memory, with a host end and a device end that exchange bytes, breaks,
 * line errors and DTR/DSR levels. One line object holds the state of both ends under a single
 * mutex. A send puts data into the receiving end's inbox, either at once or, with pacing on, in a
 * queue timed by the host's baud rate. Nothing runs in the background: the receiver moves due
 * items over when it reads, asks or wakes. The host end can also be opened by name as a serial
 * device, which must be opened before the device end's bytes reach it.
 */
#include "drivers/serial/VirtualLine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "drivers/serial/SerialDevice.h"
#include "drivers/serial/SerialPort.h"

namespace {

using Clock = std::chrono::steady_clock;
// These values index the per-side arrays, and 1 - side gives the opposite end, so they must stay 0
// and 1.
constexpr int HostSide = 0;
constexpr int DeviceSide = 1;
// Far more than any reply; only a runaway sender reaches it, and then it is told as an
// input overflow like a full driver queue.
constexpr size_t InboxCapacity = 1u << 20;

// Something on its way to one end: a byte, or a line event kept in order with the bytes
// so that a paced break or error arrives after the bytes sent before it.
struct Item {
    enum Kind : uint8_t { Byte, BreakOn, BreakOff, Errors };
    // For a byte this is the end of its character time on the line. It is also recorded as the
    // arrival time, however late the receiver looks.
    Clock::time_point due;
    Kind kind;
    // The data for Byte, the error bits for Errors, and 0 for the two break kinds.
    uint8_t value;
};

// What arrives at one end.
struct Inbox {
    std::deque<Item> inflight;  // paced, not yet due
    std::deque<uint8_t> ready;
    // The ready bytes in runs, each with the number of peer break starts before it.
    std::deque<std::pair<uint32_t, size_t>> segments;
    // Bits gather here by OR until the receiver takes them, so the same error arriving twice
    // before that shows once.
    uint8_t errors = 0;
    bool peerBreak = false;
    uint32_t breakCount = 0;
    // Grows with each change at this end. An unpaced write adds one however many bytes it has,
    // while paced bytes add one apiece as they are delivered, so use it to see that something
    // changed and not to count bytes.
    uint64_t events = 0;
    uint64_t lastSignal = 0;                 // the event number of the last event that was not bytes
    Clock::time_point lastDue{};             // when the last paced item sent here is due
    std::deque<Clock::time_point> arrivals;  // when each ready byte arrived
    Clock::time_point takenArrival{};        // when the last byte taken had arrived
    // Waiters here whose wake-up no paced item times: a new item must wake them. The others wake
    // for an item already on its way, which comes before any item sent after it.
    int blindWaiters = 0;
};

// Declared ahead because the ends keep a reference to the line while the line holds the ends as
// members. The bodies of the end's methods therefore follow the line class.
class LineImpl;

// A thin handle that adds its side to each call and keeps no state of its own. It is a member of
// the line it refers to, so a reference to an end is valid only while someone holds the line.
class EndImpl final : public VirtualLineEnd {
public:
    EndImpl(LineImpl& line, int side) : line(line), side(side) {}
    void Write(const uint8_t* data, size_t count) override;
    using VirtualLineEnd::Write;
    void Reply(const uint8_t* data, size_t count, Clock::time_point cause) override;
    Clock::time_point LastArrival() const override;
    Clock::time_point SentDue() const override;
    size_t Read(uint8_t* buffer, size_t max, int timeoutMs) override;
    size_t Available() const override;
    size_t ReadSegment(uint8_t* buffer, size_t max, int timeoutMs, uint32_t& breaksBefore) override;
    void Purge() override;
    void InjectLineErrors(uint8_t bits) override;
    uint8_t TakeLineErrors() override;
    void SetBreak(bool on) override;
    bool PeerBreak() const override;
    uint32_t PeerBreakCount() const override;
    void SetDtr(bool on) override;
    bool Dtr() const override;
    bool Dsr() const override;
    uint32_t DsrChangeCount() const override;
    uint32_t DsrRiseCount() const override;
    uint64_t WaitEvent(uint64_t seen, int timeoutMs) override;
    uint64_t WaitBytes(uint64_t seen, size_t count, int timeoutMs) override;
    uint64_t EventNumber() const override;

private:
    LineImpl& line;
    int side;
};

class LineImpl final : public VirtualLine {
public:
    explicit LineImpl(std::string name) : name(std::move(name)), host(*this, HostSide), device(*this, DeviceSide) {}

    const std::string& Name() const override { return name; }
    VirtualLineEnd& HostEnd() override { return host; }
    VirtualLineEnd& DeviceEnd() override { return device; }

    // Affects later sends only. Items already on their way keep their due times, and unpaced bytes
    // sent meanwhile queue behind them.
    void SetPacing(bool on) override {
        std::lock_guard lock(mutex);
        pacing = on;
    }
    bool Pacing() const override {
        std::lock_guard lock(mutex);
        return pacing;
    }
    uint32_t HostBaudRate() const override {
        std::lock_guard lock(mutex);
        return settings.baudRate;
    }
    Settings HostSettings() const override {
        std::lock_guard lock(mutex);
        return settings;
    }
    std::optional<Settings> HostSettingsOfConfigure(uint32_t number) const override {
        std::lock_guard lock(mutex);
        // Numbers start at 1, and the order of the tests keeps the unsigned subtraction from
        // wrapping. After 70 configures the last 64 are kept: number 70 gives index 63, number 7
        // gives index 0, and number 6 fails because 70 - 6 is not below 64.
        if (number == 0 || number > configures || configures - number >= configured.size()) return std::nullopt;
        return configured[configured.size() - 1 - (configures - number)];
    }
    void LoopHostDsrToDtr(bool on) override {
        std::lock_guard lock(mutex);
        loop = on;
        ModemChanged();
    }
    void SetHostBreakCutsOutput(bool on) override {
        std::lock_guard lock(mutex);
        breakCutsOutput = on;
    }
    size_t HostBytesCutByBreak() const override {
        std::lock_guard lock(mutex);
        return bytesCut;
    }
    // Final for this line, since nothing sets the flag back. The signal wakes sleepers at both
    // ends; blocked reads then throw, while the event waits return the new event number.
    void Unplug() override {
        std::lock_guard lock(mutex);
        unplugged = true;
        SignalBoth();
    }
    bool IsHostOpen() const override {
        std::lock_guard lock(mutex);
        return hostOpen;
    }
    bool IsUnplugged() const override {
        std::lock_guard lock(mutex);
        return unplugged;
    }
    uint32_t HostConfigureCount() const override {
        std::lock_guard lock(mutex);
        return configures;
    }
    uint32_t HostPurgeCount() const override {
        std::lock_guard lock(mutex);
        return purges;
    }

    // ---- Shared by both ends; `side` is the end that acts or asks. ----

    // `since`: when the bytes may start at the earliest (a reply's cause); now for a plain write.
    void Send(int side, const uint8_t* data, size_t count, std::optional<Clock::time_point> since = std::nullopt) {
        std::lock_guard lock(mutex);
        SendLocked(side, data, count, since);
    }
    // The device's bytes or line errors, only while the host has made `purges` purges: a purge
    // made since would have discarded them, so they are dropped (false).
    bool DeviceSendBeforePurge(uint32_t purgesBefore, const uint8_t* data, size_t count) override {
        std::lock_guard lock(mutex);
        if (purges != purgesBefore) return false;
        SendLocked(DeviceSide, data, count, std::nullopt);
        return true;
    }
    bool DeviceLineErrorsBeforePurge(uint32_t purgesBefore, uint8_t bits) override {
        std::lock_guard lock(mutex);
        if (purges != purgesBefore) return false;
        if (bits) SendEvent(DeviceSide, Item::Errors, bits);
        return true;
    }
    void SendLocked(int side, const uint8_t* data, size_t count, std::optional<Clock::time_point> since) {
        // Dropped without an error. The host's device object checks for an unplugged line itself
        // before it sends.
        if (unplugged) return;
        const int to = 1 - side;
        if (to == HostSide && !hostOpen) return;  // nobody listening: lost, as on a wire
        Inbox& box = inbox[to];
        const Clock::time_point now = Clock::now();
        const auto charTime = CharTime();
        // Direct delivery needs an empty queue as well as no pacing. If pacing was just switched
        // off, new bytes would otherwise overtake paced ones still on their way.
        if (charTime.count() == 0 && box.inflight.empty()) {
            for (size_t i = 0; i < count; ++i) Accept(box, data[i], now);
            if (count > 0) box.lastDue = std::max(box.lastDue, now);
            ++box.events;
            arrived[to].notify_all();
        } else {
            // A waiter already timed by an item on its way wakes before these are due.
            const bool wake = box.inflight.empty() || box.blindWaiters > 0;
            Clock::time_point start = now;
            // A reply may count line time from its cause, but by at most one character, so its
            // first byte is not due before now. At 9600 baud with 10 bits a character takes
            // 1041666 ns; a cause 300000 ns ago makes the first byte due 741666 ns from now on an
            // idle line.
            if (since) start = std::clamp(*since, now - charTime, now);
            for (size_t i = 0; i < count; ++i) {
                // Starting from the later of the two times keeps characters back to back across
                // separate sends. Three bytes on an idle line with a character time of 1 ms fall
                // due after 1, 2 and 3 ms, and a further send made meanwhile begins at 3 ms.
                box.lastDue = std::max(start, box.lastDue) + charTime;
                box.inflight.push_back({box.lastDue, Item::Byte, data[i]});
            }
            if (wake) arrived[to].notify_all();
        }
    }

    // Queues a line event behind whatever is still on its way to the other end.
    void SendEvent(int side, Item::Kind kind, uint8_t value) {
        Inbox& box = inbox[1 - side];
        const Clock::time_point now = Clock::now();
        if (box.inflight.empty() && box.lastDue <= now) {
            Apply(box, kind, value, now);
        } else {
            // The event is due together with the last byte before it and takes no line time
            // itself, so lastDue does not move and the next byte is not delayed.
            box.inflight.push_back({std::max(now, box.lastDue), kind, value});
        }
        arrived[1 - side].notify_all();
    }

    void SetBreak(int side, bool on) {
        std::lock_guard lock(mutex);
        SetBreakLocked(side, on);
    }
    void InjectErrors(int side, uint8_t bits) {
        std::lock_guard lock(mutex);
        // Zero bits would raise an event number and wake the peer for nothing.
        if (bits) SendEvent(side, Item::Errors, bits);
    }
    void SetDtr(int side, bool on) {
        std::lock_guard lock(mutex);
        dtr[side] = on;
        ModemChanged();
    }
    bool Dtr(int side) const {
        std::lock_guard lock(mutex);
        return dtr[side];
    }
    bool Dsr(int side) const {
        std::lock_guard lock(mutex);
        return DsrLocked(side);
    }

    // Needs the mutex held and the inbox settled. It removes the same n bytes from the data, the
    // arrival times and the runs; these three must agree, because the run lengths add up to the
    // number of ready bytes.
    size_t Take(int side, uint8_t* buffer, size_t max) {
        Inbox& box = inbox[side];
        const size_t n = std::min(max, box.ready.size());
        std::copy_n(box.ready.begin(), n, buffer);
        // A read that takes nothing leaves the earlier arrival time in place.
        if (n > 0) box.takenArrival = box.arrivals[n - 1];
        box.ready.erase(box.ready.begin(), box.ready.begin() + static_cast<std::ptrdiff_t>(n));
        box.arrivals.erase(box.arrivals.begin(), box.arrivals.begin() + static_cast<std::ptrdiff_t>(n));
        // A take may span several runs. With runs of 3 and 2 bytes, taking 4 removes the first run
        // and leaves 1 byte in the second. Emptied runs must go, as the front run has to describe
        // the next byte.
        for (size_t left = n; left > 0;) {
            auto& run = box.segments.front();
            const size_t k = std::min(left, run.second);
            run.second -= k;
            left -= k;
            if (run.second == 0) box.segments.pop_front();
        }
        return n;
    }

    // Takes bytes of the first run only; breaksBefore tells which run.
    size_t TakeSegment(int side, uint8_t* buffer, size_t max, uint32_t& breaksBefore) {
        const Inbox& box = inbox[side];
        if (box.segments.empty()) {
            // With no bytes ready the current count is given, so a caller learns of a break that
            // had no data after it.
            breaksBefore = box.breakCount;
            return 0;
        }
        breaksBefore = box.segments.front().first;
        return Take(side, buffer, std::min(max, box.segments.front().second));
    }

    // Waits until bytes are ready, a new break starts or the time is up; a negative timeout waits
    // without limit and 0 looks once. A return of 0 bytes can thus mean a break as well as a
    // timeout, and breaksBefore tells them apart.
    size_t EndReadSegment(int side, uint8_t* buffer, size_t max, int timeoutMs, uint32_t& breaksBefore) {
        std::unique_lock lock(mutex);
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        // Settling before the count is noted makes breaks already due part of the starting state.
        // Otherwise an old break would end the wait at once.
        Settle(side);
        const uint32_t startBreaks = inbox[side].breakCount;
        for (;;) {
            if (unplugged) throw std::runtime_error("virtual line " + name + " is unplugged");
            Settle(side);
            if (!inbox[side].ready.empty() || timeoutMs == 0 || inbox[side].breakCount != startBreaks)
                return TakeSegment(side, buffer, max, breaksBefore);
            if (!WaitLocked(lock, side, timeoutMs < 0 ? SerialDevice::Deadline{} : deadline)) {
                if (unplugged) throw std::runtime_error("virtual line " + name + " is unplugged");
                // An item due just at the deadline may have arrived during the last sleep, so the
                // inbox is settled once more before giving up.
                Settle(side);
                return TakeSegment(side, buffer, max, breaksBefore);
            }
        }
    }

    // The device end's read: waits for data; std::runtime_error once unplugged.
    size_t EndRead(int side, uint8_t* buffer, size_t max, int timeoutMs) {
        std::unique_lock lock(mutex);
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            if (unplugged) throw std::runtime_error("virtual line " + name + " is unplugged");
            Settle(side);
            if (!inbox[side].ready.empty()) return Take(side, buffer, max);
            if (timeoutMs == 0) return 0;
            if (!WaitLocked(lock, side, timeoutMs < 0 ? SerialDevice::Deadline{} : deadline)) {
                if (unplugged) throw std::runtime_error("virtual line " + name + " is unplugged");
                Settle(side);
                return Take(side, buffer, max);
            }
        }
    }

    size_t Available(int side) const {
        std::lock_guard lock(mutex);
        Settle(side);
        return inbox[side].ready.size();
    }
    Clock::time_point LastArrival(int side) const {
        std::lock_guard lock(mutex);
        return inbox[side].takenArrival;
    }
    // Looks at the peer's inbox, where this end's output goes. The time can lie in the past, and
    // it is the clock's epoch if nothing has been sent.
    Clock::time_point SentDue(int side) const {
        std::lock_guard lock(mutex);
        return inbox[1 - side].lastDue;
    }

    void Purge(int side) {
        std::lock_guard lock(mutex);
        // Settling first lets the purge discard bytes that are due but not yet moved over. Paced
        // bytes still on their way are left and arrive later.
        Settle(side);
        ClearReady(inbox[side]);
    }
    uint32_t DsrChangeCount(int side) const {
        std::lock_guard lock(mutex);
        return dsrChanges[side];
    }
    uint32_t DsrRiseCount(int side) const {
        std::lock_guard lock(mutex);
        return dsrRises[side];
    }
    uint8_t TakeErrors(int side) {
        std::lock_guard lock(mutex);
        Settle(side);
        return std::exchange(inbox[side].errors, uint8_t{0});
    }
    bool PeerBreak(int side) const {
        std::lock_guard lock(mutex);
        Settle(side);
        return inbox[side].peerBreak;
    }
    uint32_t PeerBreakCount(int side) const {
        std::lock_guard lock(mutex);
        Settle(side);
        return inbox[side].breakCount;
    }
    uint64_t EventNumber(int side) const {
        std::lock_guard lock(mutex);
        Settle(side);
        return inbox[side].events;
    }
    // Pass the number read before checking the state of the line: if something changed in between,
    // the numbers differ and the call returns at once, so no change is missed. An unplugged line
    // does not throw here.
    uint64_t WaitEvent(int side, uint64_t seen, int timeoutMs) {
        std::unique_lock lock(mutex);
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        for (;;) {
            Settle(side);
            if (inbox[side].events != seen || timeoutMs == 0) return inbox[side].events;
            if (!WaitLocked(lock, side, timeoutMs < 0 ? SerialDevice::Deadline{} : deadline)) {
                Settle(side);
                return inbox[side].events;
            }
        }
    }
    uint64_t WaitBytes(int side, uint64_t seen, size_t count, int timeoutMs) {
        std::unique_lock lock(mutex);
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
        // A count of 0 would be met at once, so it is taken as 1.
        count = std::max<size_t>(count, 1);
        for (;;) {
            Settle(side);
            const Inbox& box = inbox[side];
            // Breaks, errors, modem changes, purges and unplugging end the wait early, provided
            // they are newer than the number the caller has seen.
            if (box.ready.size() >= count || box.lastSignal > seen || timeoutMs == 0) return box.events;
            // Sleep until the count-th byte is due, or an event on its way before it; with
            // fewer on their way, until a sender or the deadline wakes this end.
            std::optional<Clock::time_point> timedBy;
            // At least 1 here, given the test above. With 8 wanted and 5 ready, the third byte in
            // the queue times the sleep, unless a break or error stands before it and stops the
            // scan sooner.
            size_t need = count - box.ready.size();
            for (const Item& item : box.inflight) {
                if (item.kind != Item::Byte || --need == 0) {
                    timedBy = item.due;
                    break;
                }
            }
            if (!WaitLocked(lock, side, timeoutMs < 0 ? SerialDevice::Deadline{} : deadline, timedBy)) {
                Settle(side);
                return inbox[side].events;
            }
        }
    }

    // ---- The host end as a serial device ----

    void HostOpen() {
        std::lock_guard lock(mutex);
        if (unplugged) ThrowDeviceOpenError(VirtualLinePrefix + name, ENOENT);
        if (hostOpen) ThrowDeviceOpenError(VirtualLinePrefix + name, EBUSY);
        hostOpen = true;
        Inbox& box = inbox[HostSide];
        ClearReady(box);
        box.inflight.clear();
        box.errors = 0;
        savedSettings = settings;
    }
    // Applying settings also raises the host's DTR, so the device end sees its DSR come on with
    // the first configure.
    void HostConfigure(const SerialLineParams& p) {
        std::lock_guard lock(mutex);
        RequirePlugged("configure");
        settings = {p.baudRate, p.dataBits, p.parity, p.stopBits};
        dtr[HostSide] = true;
        ++configures;
        configured.push_back(settings);
        if (configured.size() > KeptConfigures) configured.pop_front();
        ModemChanged();  // an event at both ends
    }
    // Does not wait: it returns 0 when nothing is ready.
    size_t HostReadSome(uint8_t* buffer, size_t max) {
        std::lock_guard lock(mutex);
        RequirePlugged("read");
        Settle(HostSide);
        return Take(HostSide, buffer, max);
    }
    // Returns true with at least one byte ready and false at the deadline; without a deadline it
    // waits until data comes or the line is unplugged, which throws.
    bool HostWaitReadable(SerialDevice::Deadline deadline) {
        std::unique_lock lock(mutex);
        for (;;) {
            RequirePlugged("read");
            Settle(HostSide);
            if (!inbox[HostSide].ready.empty()) return true;
            if (!WaitLocked(lock, HostSide, deadline)) {
                RequirePlugged("read");
                Settle(HostSide);
                return !inbox[HostSide].ready.empty();
            }
        }
    }
    void HostRequirePlugged(const char* call = "write") const {
        std::lock_guard lock(mutex);
        RequirePlugged(call);
    }
    size_t HostInputWaiting() {
        std::lock_guard lock(mutex);
        RequirePlugged("count input");
        Settle(HostSide);
        return inbox[HostSide].ready.size();
    }
    uint8_t HostTakeErrors() {
        std::lock_guard lock(mutex);
        RequirePlugged("take line errors");
        Settle(HostSide);
        return std::exchange(inbox[HostSide].errors, uint8_t{0});
    }
    void HostPurge() {
        std::lock_guard lock(mutex);
        RequirePlugged("purge input");
        Settle(HostSide);
        ClearReady(inbox[HostSide]);
        // The device end can note this count before it prepares data and pass it with the send, so
        // that data from before the purge is dropped. The signal below also wakes a device waiting
        // for an event.
        ++purges;
        SignalBoth();
    }
    void HostSetDtr(bool on) {
        std::lock_guard lock(mutex);
        RequirePlugged("set DTR");
        dtr[HostSide] = on;
        ModemChanged();
    }
    void HostSetBreak(bool on) {
        std::lock_guard lock(mutex);
        RequirePlugged("set break");
        SetBreakLocked(HostSide, on);
    }
    std::optional<bool> HostDsr() const {
        std::lock_guard lock(mutex);
        if (unplugged) return std::nullopt;
        return DsrLocked(HostSide);
    }
    // When paced bytes the host wrote will have left the line.
    Clock::time_point HostOutputDrained() const {
        // The epoch for an unplugged line makes a sleep until this time return immediately.
        std::lock_guard lock(mutex);
        return unplugged ? Clock::time_point{} : inbox[DeviceSide].lastDue;
    }
    // Releases the break and DTR before marking the port closed, so the device end sees both go
    // off. Items on their way to the device are left in its queue. On an unplugged line only the
    // host's own state is cleared.
    void HostClose() {
        std::lock_guard lock(mutex);
        if (!unplugged) {
            SetBreakLocked(HostSide, false);
            dtr[HostSide] = false;
            ModemChanged();
            settings = savedSettings;
        }
        hostOpen = false;
        ClearReady(inbox[HostSide]);
        inbox[HostSide].inflight.clear();
        arrived[HostSide].notify_all();
        arrived[DeviceSide].notify_all();
    }

private:
    void RequirePlugged(const char* call) const {
        if (unplugged) throw OMRScanner::OSError(EIO, (VirtualLinePrefix + name).c_str(), call);
    }

    std::chrono::nanoseconds CharTime() const { return pacing ? CharacterTime(settings) : std::chrono::nanoseconds(0); }

    // When full, the new byte is dropped and the older ones stay. A byte opens a new run if a
    // break has started since the last one: two bytes, a break and a third byte give the runs (0,
    // 2) and (1, 1).
    static void Accept(Inbox& box, uint8_t byte, Clock::time_point arrival) {
        if (box.ready.size() >= InboxCapacity) {
            box.errors |= LineInputOverflow;
            return;
        }
        box.ready.push_back(byte);
        box.arrivals.push_back(arrival);
        if (box.segments.empty() || box.segments.back().first != box.breakCount)
            box.segments.push_back({box.breakCount, 0});
        ++box.segments.back().second;
    }

    static void ClearReady(Inbox& box) {
        box.ready.clear();
        box.arrivals.clear();
        box.segments.clear();
    }

    static void Apply(Inbox& box, Item::Kind kind, uint8_t value, Clock::time_point due) {
        switch (kind) {
        case Item::Byte: Accept(box, value, due); break;
        case Item::BreakOn:
            // A break that is already on is not counted again, so breakCount counts starts only.
            if (!box.peerBreak) {
                box.peerBreak = true;
                ++box.breakCount;
                box.errors |= LineBreak;
            }
            break;
        case Item::BreakOff: box.peerBreak = false; break;
        case Item::Errors: box.errors |= value; break;
        }
        ++box.events;
        if (kind != Item::Byte) box.lastSignal = box.events;
    }

    // The host's bytes still on the wire are lost to its break.
    void CutHostOutput() {
        Settle(DeviceSide);
        Inbox& box = inbox[DeviceSide];
        std::deque<Item> kept;
        for (const Item& item : box.inflight) {
            if (item.kind == Item::Byte)
                ++bytesCut;
            else
                kept.push_back(item);
        }
        box.inflight.swap(kept);
        // The cut bytes no longer occupy the line, so what is sent next is timed from now and not
        // from their end.
        box.lastDue = std::min(box.lastDue, Clock::now());
    }

    // Delivers what has become due at one end.
    void Settle(int side) const {
        Inbox& box = inbox[side];
        if (box.inflight.empty()) return;
        const Clock::time_point now = Clock::now();
        while (!box.inflight.empty() && box.inflight.front().due <= now) {
            const Item item = box.inflight.front();
            box.inflight.pop_front();
            Apply(box, item.kind, item.value, item.due);
        }
    }

    // Waits for a change or the next paced arrival; false once the deadline has passed.
    bool WaitLocked(std::unique_lock<std::mutex>& lock, int side, SerialDevice::Deadline deadline) {
        const Inbox& box = inbox[side];
        return WaitLocked(lock, side, deadline,
                          box.inflight.empty() ? std::nullopt : std::optional(box.inflight.front().due));
    }
    // Waits for a change, or until timedBy (the due time of an item on its way here).
    bool WaitLocked(std::unique_lock<std::mutex>& lock, int side, SerialDevice::Deadline deadline,
                    std::optional<Clock::time_point> timedBy) {
        Inbox& box = inbox[side];
        if (deadline && Clock::now() >= *deadline) return false;
        std::optional<Clock::time_point> until = deadline;
        // The earlier of the two times ends the sleep; with neither, only a notification does.
        if (timedBy && (!until || *timedBy < *until)) until = timedBy;
        if (!timedBy) ++box.blindWaiters;
        if (until)
            arrived[side].wait_until(lock, *until);
        else
            arrived[side].wait(lock);
        if (!timedBy) --box.blindWaiters;
        return !(deadline && Clock::now() >= *deadline);
    }

    // Repeating the present level does nothing. The cut comes before the event is queued, as the
    // break would otherwise be timed behind the very bytes it destroys.
    void SetBreakLocked(int side, bool on) {
        if (ownBreak[side] == on) return;
        ownBreak[side] = on;
        if (side == HostSide && on && breakCutsOutput) CutHostOutput();
        SendEvent(side, on ? Item::BreakOn : Item::BreakOff, 0);
    }

    // Each end's DSR is the other end's DTR, except that the loop feeds the host its own DTR. The
    // device's view is the same either way.
    bool DsrLocked(int side) const {
        if (side == HostSide) return loop ? dtr[HostSide] : dtr[DeviceSide];
        return dtr[HostSide];
    }

    // Call after any change to DTR or the loop. Raising, dropping and raising a level again counts
    // 3 changes and 2 rises. Both ends are signalled even if neither level moved, which
    // configuring relies on to announce itself.
    void ModemChanged() {
        for (int side : {HostSide, DeviceSide}) {
            const bool now = DsrLocked(side);
            if (now == dsrLevel[side]) continue;
            dsrLevel[side] = now;
            ++dsrChanges[side];
            if (now) ++dsrRises[side];
        }
        SignalBoth();
    }

    // A line event both ends see.
    void SignalBoth() {
        for (Inbox& box : inbox) box.lastSignal = ++box.events;
        arrived[HostSide].notify_all();
        arrived[DeviceSide].notify_all();
    }

    const std::string name;
    mutable std::mutex mutex;
    std::condition_variable arrived[2];  // by receiving side
    mutable Inbox inbox[2];
    bool dtr[2] = {false, false};
    // The break level each side drives, which changes at once; the peer's inbox has the level that
    // has arrived, which may lag when paced.
    bool ownBreak[2] = {false, false};
    bool dsrLevel[2] = {false, false};
    uint32_t dsrChanges[2] = {0, 0};
    uint32_t dsrRises[2] = {0, 0};
    bool loop = false;
    bool pacing = false;
    bool breakCutsOutput = false;
    size_t bytesCut = 0;
    bool unplugged = false;
    bool hostOpen = false;
    uint32_t configures = 0;
    static constexpr size_t KeptConfigures = 64;
    std::deque<Settings> configured;  // the settings of the last configures, the newest last
    uint32_t purges = 0;
    Settings settings;
    Settings savedSettings;
    EndImpl host;
    EndImpl device;
};

void EndImpl::Write(const uint8_t* data, size_t count) { line.Send(side, data, count); }
void EndImpl::Reply(const uint8_t* data, size_t count, Clock::time_point cause) { line.Send(side, data, count, cause); }
Clock::time_point EndImpl::LastArrival() const { return line.LastArrival(side); }
Clock::time_point EndImpl::SentDue() const { return line.SentDue(side); }
size_t EndImpl::Read(uint8_t* buffer, size_t max, int timeoutMs) { return line.EndRead(side, buffer, max, timeoutMs); }
size_t EndImpl::Available() const { return line.Available(side); }
size_t EndImpl::ReadSegment(uint8_t* buffer, size_t max, int timeoutMs, uint32_t& breaksBefore) {
    return line.EndReadSegment(side, buffer, max, timeoutMs, breaksBefore);
}
void EndImpl::Purge() { line.Purge(side); }
void EndImpl::InjectLineErrors(uint8_t bits) { line.InjectErrors(side, bits); }
uint8_t EndImpl::TakeLineErrors() { return line.TakeErrors(side); }
void EndImpl::SetBreak(bool on) { line.SetBreak(side, on); }
bool EndImpl::PeerBreak() const { return line.PeerBreak(side); }
uint32_t EndImpl::PeerBreakCount() const { return line.PeerBreakCount(side); }
void EndImpl::SetDtr(bool on) { line.SetDtr(side, on); }
bool EndImpl::Dtr() const { return line.Dtr(side); }
bool EndImpl::Dsr() const { return line.Dsr(side); }
uint32_t EndImpl::DsrChangeCount() const { return line.DsrChangeCount(side); }
uint32_t EndImpl::DsrRiseCount() const { return line.DsrRiseCount(side); }
uint64_t EndImpl::WaitEvent(uint64_t seen, int timeoutMs) { return line.WaitEvent(side, seen, timeoutMs); }
uint64_t EndImpl::WaitBytes(uint64_t seen, size_t count, int timeoutMs) {
    return line.WaitBytes(side, seen, count, timeoutMs);
}
uint64_t EndImpl::EventNumber() const { return line.EventNumber(side); }

// The registry of named lines. It does not keep a line alive: a line lives while its
// creator (a simulator, a test) or an open port holds it.
std::mutex registryMutex;
// Created at first use. Hold registryMutex while using the map.
std::map<std::string, std::weak_ptr<LineImpl>>& Registry() {
    static std::map<std::string, std::weak_ptr<LineImpl>> registry;
    return registry;
}

// Null for an unknown name and also for a line whose last holder has gone, since its entry stays
// in the map but can no longer be locked.
std::shared_ptr<LineImpl> FindLine(const std::string& name) {
    std::lock_guard lock(registryMutex);
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : it->second.lock();
}

// The host's port on a line. It shares ownership, so the line outlives its creator until the port
// is destroyed, and destroying the port closes it.
class VirtualLineDevice final : public SerialDevice {
public:
    explicit VirtualLineDevice(std::shared_ptr<LineImpl> line) : line(std::move(line)) {}
    ~VirtualLineDevice() override { Close(); }

    void Configure(const SerialLineParams& params) override {
        try {
            line->HostConfigure(params);
        } catch (const OMRScanner::Error&) {
            Close();  // only an unplugged line refuses its settings
            throw OMRScanner::DeviceSetupError((VirtualLinePrefix + line->Name()).c_str(), "configure", EIO);
        }
    }
    size_t ReadSome(uint8_t* buffer, size_t max) override { return line->HostReadSome(buffer, max); }
    bool WaitReadable(Deadline deadline) override { return line->HostWaitReadable(deadline); }
    // Accepts everything at once, even with pacing on; the time the bytes need on the line is
    // spent in DrainOutput or Close. The deadline therefore has no part here.
    size_t Write(const uint8_t* data, size_t count, Deadline) override {
        line->HostRequirePlugged();
        line->Send(HostSide, data, count);
        return count;
    }
    bool DrainOutput(Deadline deadline) override {
        line->HostRequirePlugged("drain output");
        const Clock::time_point drained = line->HostOutputDrained();
        // If the output cannot be out in time, the call still uses up the deadline before it
        // reports false. The sleeps run without the line's mutex, so the device end can go on
        // reading.
        if (deadline && *deadline < drained) {
            std::this_thread::sleep_until(*deadline);
            return false;
        }
        std::this_thread::sleep_until(drained);
        return true;
    }
    size_t InputWaiting() override { return line->HostInputWaiting(); }
    uint8_t TakeLineErrors() override { return line->HostTakeErrors(); }
    void PurgeInput() override { line->HostPurge(); }
    void SetDtr(bool on) override { line->HostSetDtr(on); }
    void SetBreak(bool on) override { line->HostSetBreak(on); }
    std::optional<bool> Dsr() override { return line->HostDsr(); }
    int Close() noexcept override {
        // A second close returns 0 and touches nothing, which matters because the destructor
        // closes again and another port may have opened the line since.
        if (!open) return 0;
        open = false;
        // Like a flush of the output buffers: paced bytes leave the line before the close.
        std::this_thread::sleep_until(line->HostOutputDrained());
        line->HostClose();
        return 1;
    }

private:
    std::shared_ptr<LineImpl> line;
    bool open = true;
};

}  // namespace

// One start bit, the data bits, a bit for any parity and the stop bits. With 8 data bits, parity
// and 1 stop bit at 115200 baud that is 11 bits, or 95486 ns. The product exceeds 32 bits, hence
// the cast. A rate of 0 gives 0, which sends treat as unpaced.
std::chrono::nanoseconds VirtualLine::CharacterTime(const Settings& settings) {
    if (settings.baudRate == 0) return std::chrono::nanoseconds(0);
    const int bits = 1 + settings.dataBits + (settings.parity ? 1 : 0) + settings.stopBits;
    return std::chrono::nanoseconds(static_cast<int64_t>(bits) * 1000000000 / settings.baudRate);
}

// The caller must keep the result, as the registry holds only a weak reference. Reusing a name
// redirects later lookups to the new line; an older one lives on for those who hold it.
std::shared_ptr<VirtualLine> VirtualLine::Create(const std::string& name) {
    auto line = std::make_shared<LineImpl>(name);
    std::lock_guard lock(registryMutex);
    Registry()[name] = line;
    return line;
}

std::shared_ptr<VirtualLine> VirtualLine::Find(const std::string& name) { return FindLine(name); }

std::unique_ptr<SerialDevice> OpenVirtualLineDevice(const std::string& name) {
    std::shared_ptr<LineImpl> line = FindLine(name);
    if (!line) ThrowDeviceOpenError(VirtualLinePrefix + name, ENOENT);
    // Claims the host end before the device object exists, so a refused open leaves no object
    // whose destructor would close someone else's port.
    line->HostOpen();
    return std::make_unique<VirtualLineDevice>(std::move(line));
}
