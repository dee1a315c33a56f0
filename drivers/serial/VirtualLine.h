// An in-process serial line with two ends: the host end, opened by SerialPort through the
// port table ("virtual:NAME"), and the device end, where a scanner simulator sits.
// Waits block on condition variables with deadlines; nothing spins. Each end has its own, and a
// sender wakes the other end only when it must look at the line again, so an exchange of a few
// bytes costs few thread wake-ups.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class VirtualLine;

class VirtualLineEnd {
public:
    virtual ~VirtualLineEnd() = default;

    // Sends bytes to the other end (paced at the line's rate when pacing is on). Bytes sent
    // to the host end while no port has it open are lost, as on a wire.
    virtual void Write(const uint8_t* data, size_t count) = 0;
    void Write(const std::string& text) { Write(reinterpret_cast<const uint8_t*>(text.data()), text.size()); }
    // A reply to bytes that arrived at `cause` (see LastArrival): on a paced line it leaves as if
    // sent at that instant, so the time the replying thread took to wake up does not delay it, as
    // a device answering within a character's time would. It never starts before the bytes this
    // end sent earlier, and its first byte is never due before now (nobody can have looked for
    // it and missed it).
    virtual void Reply(const uint8_t* data, size_t count, std::chrono::steady_clock::time_point cause) = 0;
    // When the last byte taken at this end had arrived (on a paced line, its due time).
    virtual std::chrono::steady_clock::time_point LastArrival() const = 0;
    // When the last byte this end has sent is at the other end: on a paced line the time the wire
    // gives it, which may lie ahead; on an unpaced one the time it was sent.
    virtual std::chrono::steady_clock::time_point SentDue() const = 0;
    // Blocks until at least one byte has arrived or the time passes; returns the bytes
    // taken (0 on timeout). timeoutMs < 0 waits without a bound; 0 takes what is there.
    // Throws std::runtime_error once the line is unplugged.
    virtual size_t Read(uint8_t* buffer, size_t max, int timeoutMs) = 0;
    virtual size_t Available() const = 0;
    // Like Read, but the bytes taken never straddle a break from the other end: all of them
    // came after the same number of break starts, told in breaksBefore. A taker that must know
    // whether a byte came before or after a break reads with this. When nothing is taken,
    // breaksBefore is the number of breaks started so far (every byte still to come follows
    // them), and a wait also ends early, with 0, when a new break starts.
    virtual size_t ReadSegment(uint8_t* buffer, size_t max, int timeoutMs, uint32_t& breaksBefore) = 0;
    virtual void Purge() = 0;  // drops what has arrived and not been read

    // Line errors: bits (the serial port's line error bits) the other end will see.
    virtual void InjectLineErrors(uint8_t bits) = 0;
    virtual uint8_t TakeLineErrors() = 0;  // errors that arrived here since the last call

    // Break on this end's transmit line; the other end sees it held, and counts its starts.
    virtual void SetBreak(bool on) = 0;
    virtual bool PeerBreak() const = 0;
    virtual uint32_t PeerBreakCount() const = 0;

    // Modem lines. DTR of one end is DSR of the other, unless the line loops an end's
    // DTR back to its own DSR (see VirtualLine::LoopHostDsrToDtr).
    virtual void SetDtr(bool on) = 0;
    virtual bool Dtr() const = 0;
    virtual bool Dsr() const = 0;
    // How often this end's DSR has changed, and how often it went on: a brief drop and
    // rise of the other end's DTR is told even to an end that looks at the line late.
    virtual uint32_t DsrChangeCount() const = 0;
    virtual uint32_t DsrRiseCount() const = 0;

    // Waits for anything new at this end (data, a break change, a modem line change, an
    // unplug) after the event number `seen`; returns the current event number.
    virtual uint64_t WaitEvent(uint64_t seen, int timeoutMs) = 0;
    // Like WaitEvent, but arriving bytes end the wait only once `count` of them are waiting (a
    // break, an error, a modem line change or an unplug still ends it at once): a taker that
    // knows how long the rest of a message is wakes once for it, not once per byte.
    virtual uint64_t WaitBytes(uint64_t seen, size_t count, int timeoutMs) = 0;
    virtual uint64_t EventNumber() const = 0;
};

class VirtualLine {
public:
    // Creates a line and registers it under NAME, so "virtual:NAME" in the port table reaches
    // its host end. A second line of the same name replaces the first in the registry.
    static std::shared_ptr<VirtualLine> Create(const std::string& name);
    static std::shared_ptr<VirtualLine> Find(const std::string& name);
    virtual ~VirtualLine() = default;

    virtual const std::string& Name() const = 0;
    virtual VirtualLineEnd& HostEnd() = 0;
    virtual VirtualLineEnd& DeviceEnd() = 0;

    // Paces bytes at the rate and character size the host end was set to (start, data,
    // parity and stop bits), so timing behaves like the wire. Off by default.
    virtual void SetPacing(bool on) = 0;
    virtual bool Pacing() const = 0;
    // The host's line settings as last applied (for pacing and for simulators that check them).
    virtual uint32_t HostBaudRate() const = 0;
    // The N-ZEB style wiring: the host's DTR comes back on its own DSR.
    virtual void LoopHostDsrToDtr(bool on) = 0;
    // As a transmitter does, a break the host starts cuts the paced bytes it has not yet sent
    // (they are lost, and counted). Off by default: the break then waits behind them.
    virtual void SetHostBreakCutsOutput(bool on) = 0;
    virtual size_t HostBytesCutByBreak() const = 0;
    // After an unplug every operation of the host end fails as a vanished device does.
    virtual void Unplug() = 0;
    virtual bool IsHostOpen() const = 0;

    // The host's complete line settings as last applied.
    struct Settings {
        uint32_t baudRate = 0;
        int dataBits = 8;
        int parity = 0;  // 0 none, 1 odd, 2 even, 3 mark, 4 space
        int stopBits = 1;
    };
    virtual Settings HostSettings() const = 0;
    // The settings the host's configure number `number` (1 for the first) applied, while it is
    // one of the last few: a replay that falls behind a quick close and reopen still checks each.
    virtual std::optional<Settings> HostSettingsOfConfigure(uint32_t number) const = 0;
    // The time one character takes on a paced line of these settings: start, data, parity and
    // stop bits at the baud rate (0 for a line not yet set).
    static std::chrono::nanoseconds CharacterTime(const Settings& settings);
    virtual bool IsUnplugged() const = 0;
    // How often the host end was configured (every open configures it) and purged its input; each
    // is an event at both ends. A replay at the device end tells a reopen and a purge by them.
    virtual uint32_t HostConfigureCount() const = 0;
    virtual uint32_t HostPurgeCount() const = 0;
    // What the device end sends before the host's next purge, sent only while the host has made
    // `purges` of them: once it has made one more, that purge would have discarded it, so it is
    // dropped (false). A replay that falls behind the host keeps a stale answer off the line so.
    virtual bool DeviceSendBeforePurge(uint32_t purges, const uint8_t* data, size_t count) = 0;
    virtual bool DeviceLineErrorsBeforePurge(uint32_t purges, uint8_t bits) = 0;
};
