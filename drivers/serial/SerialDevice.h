// The device layer under SerialPort: one open serial device, either a tty or the host end
// of a virtual line. SerialPort's logic (timeouts, line error collection, trace) is written
// once above this interface. Failures are thrown as OMRScanner errors.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "drivers/interface/OMRScanner.h"

struct SerialLineParams {
    uint32_t baudRate = 115200;
    int dataBits = 8;  // 7 or 8
    int parity = 0;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    int stopBits = 1;  // 1 or 2
};

class SerialDevice {
public:
    using Clock = std::chrono::steady_clock;
    using Deadline = std::optional<Clock::time_point>;  // none: no bound

    virtual ~SerialDevice() = default;

    // Saves the device's line settings and applies new ones: raw 8-bit transfer, no flow
    // control, DTR and RTS on, errors reported. On failure the device is closed and
    // DeviceSetupError is thrown.
    virtual void Configure(const SerialLineParams& params) = 0;

    // Takes up to max bytes of waiting input without waiting. OSError when the device is gone.
    virtual size_t ReadSome(uint8_t* buffer, size_t max) = 0;
    // Blocks until input waits or the deadline passes; true when input waits.
    virtual bool WaitReadable(Deadline deadline) = 0;
    // Writes, waiting for room until the deadline; returns the bytes written.
    virtual size_t Write(const uint8_t* data, size_t count, Deadline deadline) = 0;

    // Waits until the bytes written so far have left the device (a write returns once they are
    // queued); false when the deadline came first.
    virtual bool DrainOutput(Deadline deadline) = 0;

    virtual size_t InputWaiting() = 0;
    // Line error bits (SerialPort.h) seen since the last call.
    virtual uint8_t TakeLineErrors() = 0;
    virtual void PurgeInput() = 0;

    virtual void SetDtr(bool on) = 0;
    virtual void SetBreak(bool on) = 0;
    // DSR, or nothing when the device cannot tell (no modem lines, or gone).
    virtual std::optional<bool> Dsr() = 0;

    // Waits until written bytes have left, restores the saved settings and closes.
    // Returns nonzero when the close succeeded; never throws.
    virtual int Close() noexcept = 0;
};

// Opens the device at path exclusively ("virtual:NAME" reaches a virtual line). Throws
// DeviceOpenError with the text "PATH\nSystem Message: TEXT".
std::unique_ptr<SerialDevice> OpenSerialDevice(const std::string& path);

// The prefix that selects a virtual line in the port table.
inline constexpr const char* VirtualLinePrefix = "virtual:";

// Builds and throws the open error of a device path for a system error number.
[[noreturn]] void ThrowDeviceOpenError(const std::string& path, int errorNumber);

// Implemented by the backends.
std::unique_ptr<SerialDevice> OpenTtyDevice(const std::string& path);
std::unique_ptr<SerialDevice> OpenVirtualLineDevice(const std::string& name);
