/*
 * Implements the port on top of a SerialDevice: Open turns setting indices into line parameters
 * and installs the device, and the transfer calls refuse to run before that. Reads and writes turn
 * the millisecond timeouts into deadlines that the device waits on. Line errors are taken from the
 * device, which forgets them, and gathered in `lineErrors` until cleared. When tracing is on, the
 * operations also report to the trace.
 */
#include "drivers/serial/SerialPort.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "drivers/serial/SerialDevice.h"
#include "drivers/serial/SerialTrace.h"

namespace {

constexpr uint32_t BaudRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 76800, 115200, 153600};
constexpr uint32_t NoInterval = 0xFFFFFFFF;  // read interval "all bits set": return at once

using Clock = SerialDevice::Clock;

// The cast makes a negative value huge, so one comparison rejects both ends: -1 becomes
// 0xFFFFFFFF.
bool OutOfRange(int32_t value, uint32_t highest) { return static_cast<uint32_t>(value) > highest; }

std::optional<Clock::time_point> After(uint64_t milliseconds) {
    // Zero means no time limit, not a limit that has already passed.
    if (milliseconds == 0) return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(milliseconds);
}

}  // namespace

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() { Close(); }

void SerialPort::RequireOpen() const {
    if (!isOpen) throw OMRScanner::NotOpen();
}

void SerialPort::Open(int index, const SerialSettings& settings, const SerialTimeouts& timeouts) {
    if (isOpen) throw OMRScanner::AlreadyOpen();
    // The arguments are checked before any device is touched, and the later table lookups rely on
    // these ranges.
    if (index < 0 || index >= PortCount) throw OMRScanner::InvalidArgument();
    if (OutOfRange(settings.baudRate, 9) || OutOfRange(settings.dataBits, 1) || OutOfRange(settings.parity, 4) ||
        OutOfRange(settings.stopBits, 1))
        throw OMRScanner::InvalidArgument();

    const std::string path = PortTable::DevicePath(index);
    SerialLineParams params;
    params.baudRate = BaudRates[settings.baudRate];
    params.dataBits = settings.dataBits == 0 ? 7 : 8;
    params.parity = settings.parity;
    params.stopBits = settings.stopBits == 0 ? 1 : 2;

    // The device stays in a local until it is configured. If opening or configuring throws, this
    // object is still closed and keeps its former values.
    std::unique_ptr<SerialDevice> opened = OpenSerialDevice(path);
    opened->Configure(params);  // closes the device itself when it fails

    device = std::move(opened);
    // The kept copy, used in error texts, is cut to 255 characters; the device was opened with the
    // full path.
    snprintf(devicePath, sizeof devicePath, "%s", path.c_str());
    activeTimeouts = timeouts;
    lineErrors = 0;
    linkFlag = settings.linkFlag;
    bootLoaderMode = false;
    portIndex = index;
    isOpen = true;

    trace = SerialTrace::Start(PortTable::PortName(index), path);
    if (trace) {
        static const char parityLetters[] = "NOEMS";
        trace->Event("open %s %u %d%c%d link %u", devicePath, params.baudRate, params.dataBits,
                     parityLetters[params.parity], params.stopBits, linkFlag);
    }
}

int SerialPort::Close() {
    // Makes a second Close harmless, including the one from the destructor.
    if (!isOpen) return 0;
    const int result = device->Close();
    device.reset();
    isOpen = false;
    if (trace) {
        trace->Event("close");
        trace.reset();
    }
    return result;
}

void SerialPort::Write(const void* bytes, size_t count) {
    RequireOpen();
    const auto* data = static_cast<const uint8_t*>(bytes);
    // With multiplier 2, constant 50 and 100 bytes the limit is 250 ms. The 64-bit product cannot
    // wrap as a 32-bit one would, and a result of 0 waits without limit.
    const uint64_t totalMs = uint64_t{activeTimeouts.writeTotalMultiplier} * count + activeTimeouts.writeTotalConstant;
    size_t written = 0;
    try {
        written = device->Write(data, count, After(totalMs));
    } catch (const OMRScanner::Error&) {
        if (trace) trace->Event("write failed");
        throw;
    }
    // A partial write is traced before the timeout is thrown, so the trace shows what the device
    // accepted.
    if (trace) trace->Data(true, data, written);
    if (written < count) throw OMRScanner::DeviceWriteTimeout(devicePath, written, count);
}

void SerialPort::WriteByte(uint8_t byte) { Write(&byte, 1); }

void SerialPort::WriteString(const char* text) {
    // Checked here as well, so that a closed port is reported before the text is read. The
    // terminator is not sent.
    RequireOpen();
    Write(text, strlen(text));
}

void SerialPort::WriteFormatted(const char* format, ...) {
    RequireOpen();
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length < 0) throw OMRScanner::InvalidArgument();
    // vsnprintf returns the full length even when it had to cut: a text of 1500 characters is sent
    // as its first 1023.
    Write(buffer, std::min(static_cast<size_t>(length), sizeof buffer - 1));
}

// The read with the system's timeout meanings: an interval of all bits set with no totals
// returns at once; the totals bound the whole call (multiplier times count plus constant);
// an interval bounds the gap between two bytes once the first has come; all zero waits
// for count bytes.
size_t SerialPort::ReadWithTimeouts(uint8_t* buffer, size_t count, const SerialTimeouts& t) {
    const bool atOnce = t.readInterval == NoInterval && t.readTotalMultiplier == 0 && t.readTotalConstant == 0;
    // Interval and multiplier both all bits set: return at the first byte, or after the constant.
    const bool firstByte = t.readInterval == NoInterval && t.readTotalMultiplier == NoInterval &&
                           t.readTotalConstant != 0 && t.readTotalConstant != NoInterval;
    // In first-byte mode the multiplier is only a marker; multiplying by it would give a limit of
    // weeks.
    const uint64_t totalMs =
        firstByte ? t.readTotalConstant : uint64_t{t.readTotalMultiplier} * count + t.readTotalConstant;
    const auto total = After(totalMs);
    const bool useInterval = t.readInterval != 0 && t.readInterval != NoInterval;

    size_t got = 0;
    Clock::time_point lastByte{};
    for (;;) {
        // Reading comes before waiting, so bytes that have already arrived are returned even with
        // no time to wait. A count of 0 ends in the first round.
        const size_t n = device->ReadSome(buffer + got, count - got);
        got += n;
        if (n > 0 && useInterval) lastByte = Clock::now();
        if (got == count || atOnce || (firstByte && got > 0)) break;
        SerialDevice::Deadline deadline = total;
        if (useInterval && got > 0) {
            // The gap limit applies from the first byte on and can only shorten the wait. With an
            // interval of 20 ms, a last byte at 90 ms and a total of 100 ms, the wait ends at 100,
            // not 110.
            const auto gapEnd = lastByte + std::chrono::milliseconds(t.readInterval);
            if (!deadline || gapEnd < *deadline) deadline = gapEnd;
        }
        if (!device->WaitReadable(deadline)) {
            // Picks up bytes that came between the end of the wait and this point.
            got += device->ReadSome(buffer + got, count - got);
            break;
        }
    }
    return got;
}

void SerialPort::Read(void* buffer, size_t count, size_t* countOut, int timeoutMs) {
    RequireOpen();
    // The per-call timeouts live only in this call, so no exit can leave them in place.
    SerialTimeouts timeouts = activeTimeouts;
    // A negative timeout passes both branches and leaves the timeouts given to Open in force;
    // their default of all zero waits for the full count.
    if (timeoutMs == 0) {
        timeouts.readInterval = NoInterval;
        timeouts.readTotalMultiplier = 0;
        timeouts.readTotalConstant = 0;
    } else if (timeoutMs > 0) {
        // The gap limit is switched off, so a pause between bytes cannot end the call before its
        // total time.
        timeouts.readInterval = 0;
        timeouts.readTotalMultiplier = 0;
        timeouts.readTotalConstant = static_cast<uint32_t>(timeoutMs);
    }
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t got = 0;
    try {
        got = ReadWithTimeouts(bytes, count, timeouts);
    } catch (const OMRScanner::Error&) {
        if (trace) trace->Event("read failed");
        throw;
    }
    if (trace && got > 0) trace->Data(false, bytes, got);
    // A caller that passes countOut judges a short read itself. Bytes that arrived before a
    // timeout are already in the buffer either way.
    if (countOut)
        *countOut = got;
    else if (got < count && timeoutMs > 0) {
        if (trace) trace->Event("read timeout after %zu of %zu bytes", got, count);
        throw OMRScanner::DeviceReadTimeout(devicePath);
    }
}

uint8_t SerialPort::ReadByte(int timeoutMs) {
    // Zero is also what the caller gets when timeoutMs is 0 and nothing was waiting.
    uint8_t byte = 0;
    Read(&byte, 1, nullptr, timeoutMs);
    return byte;
}

void SerialPort::NoteLineErrors(uint8_t errors) {
    if (errors == 0) return;
    lineErrors |= errors;
    if (trace)
        trace->Event("line errors 0x%02X%s%s%s%s%s%s", errors, errors & LineInputOverflow ? " input-overflow" : "",
                     errors & LineOverrun ? " overrun" : "", errors & LineParity ? " parity" : "",
                     errors & LineFraming ? " framing" : "", errors & LineBreak ? " break" : "",
                     errors & LineTxWaitingForDsr ? " tx-waiting-for-dsr" : "");
}

SerialPort::LineStatus SerialPort::GetLineStatus() {
    RequireOpen();
    LineStatus status;
    status.bytesWaiting = device->InputWaiting();
    status.errors = device->TakeLineErrors();
    // Taking the bits cleared them in the device, so they must be kept here for GetLineErrors. The
    // returned status holds only the new ones.
    NoteLineErrors(status.errors);
    return status;
}

uint8_t SerialPort::GetLineErrors() {
    GetLineStatus();
    // Gives the bits gathered since the last clear, not just those of the refresh above.
    return lineErrors;
}

void SerialPort::ClearLineErrors() {
    RequireOpen();
    // Pending bits are taken out of the device first, or they would show up again after the clear;
    // the trace still records them.
    NoteLineErrors(device->TakeLineErrors());
    lineErrors = 0;
}

void SerialPort::PurgeInput() {
    RequireOpen();
    device->PurgeInput();
    if (trace) trace->Event("purge input");
    // Errors noted so far belong to input that has just been thrown away.
    ClearLineErrors();
}

bool SerialPort::HasInput() { return GetLineStatus().bytesWaiting > 0; }

bool SerialPort::WaitForInput(int timeoutMs) {
    RequireOpen();
    SerialDevice::Deadline deadline;
    // After() is not used because 0 must mean a deadline of now, a plain poll, while a negative
    // value waits without limit.
    if (timeoutMs >= 0) deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    return device->WaitReadable(deadline);
}

void SerialPort::SetDtr(bool on) {
    RequireOpen();
    device->SetDtr(on);
    if (trace) trace->Event("DTR %s", on ? "on" : "off");
}

void SerialPort::DrainOutput() {
    RequireOpen();
    device->DrainOutput(std::nullopt);
    if (trace) trace->Event("drain");
}

void SerialPort::SetBreak(bool on) {
    RequireOpen();
    if (on) {
        // A device that cannot drain reports its failure through the break itself.
        try {
            device->DrainOutput(std::nullopt);
        } catch (const OMRScanner::Error&) {
        }
    }
    device->SetBreak(on);
    if (trace) trace->Event("break %s", on ? "on" : "off");
}

void SerialPort::PulseBreak(int milliseconds) {
    SetBreak(true);
    // A negative length is treated as 0.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(milliseconds, 0)));
    SetBreak(false);
}

bool SerialPort::IsDsrLoopedToDtr() {
    RequireOpen();
    const std::optional<bool> before = device->Dsr();
    // DTR is on after Configure, so a looped DSR must read on at the start; otherwise the test
    // ends without touching DTR.
    if (!before || !*before) {
        if (trace) trace->Event("DSR %s: not looped to DTR", before ? "off" : "unknown");
        return false;
    }
    device->SetDtr(false);
    // Gives the line a moment to follow before DSR is read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::optional<bool> after = device->Dsr();
    // DTR goes back on before the result is judged, so either answer leaves it on.
    device->SetDtr(true);
    // Only a DSR that was on and then read off counts as looped; an unknown state does not.
    const bool looped = after && !*after;
    if (trace)
        trace->Event("DTR off/on, DSR %s: %s", after ? (*after ? "stayed on" : "followed") : "unknown",
                     looped ? "looped to DTR" : "not looped");
    return looped;
}
