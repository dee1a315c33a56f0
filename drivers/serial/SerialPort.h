// The serial port wrapper every driver talks through. It knows nothing of any scanner
// protocol. Ports are addressed by index 0..19 ("COM1".."COM20"); the port table maps
// an index to a device path: a tty device, or "virtual:NAME" for an in-process line.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "drivers/interface/OMRScanner.h"

// The settings record given to Open: the four line indices plus the link flag that the
// USB controller link reads (RS-232 drivers pass 0).
struct SerialSettings {
    int32_t baudRate = 8;
    int32_t dataBits = 1;
    int32_t parity = 0;
    int32_t stopBits = 0;
    uint8_t linkFlag = 0;

    SerialSettings() = default;
    SerialSettings(const PortSettings& p, uint8_t link = 0)
        : baudRate(p.baudRate), dataBits(p.dataBits), parity(p.parity), stopBits(p.stopBits), linkFlag(link) {}
};

// The five standard communication timeouts, in milliseconds.
struct SerialTimeouts {
    uint32_t readInterval = 0;
    uint32_t readTotalMultiplier = 0;
    uint32_t readTotalConstant = 0;
    uint32_t writeTotalMultiplier = 0;
    uint32_t writeTotalConstant = 0;
};

// Line error bits.
enum : uint8_t {
    LineInputOverflow = 0x01,
    LineOverrun = 0x02,
    LineParity = 0x04,
    LineFraming = 0x08,
    LineBreak = 0x10,
    LineTxWaitingForDsr = 0x20,
    LineDamagedReply = 0x0E,  // overrun, parity or framing
};

class SerialDevice;  // the device layer under SerialPort: a tty or a virtual line end
class SerialTrace;   // the opt-in traffic trace

class SerialPort {
public:
    static constexpr int PortCount = 20;

    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    void Open(int index, const SerialSettings& settings, const SerialTimeouts& timeouts = {});
    int Close();  // result of closing, 0 when not open; never throws
    bool IsOpen() const { return isOpen; }

    void Write(const void* bytes, size_t count);
    void WriteByte(uint8_t byte);
    void WriteString(const char* text);
    void WriteFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // timeoutMs: 0 returns at once with what has arrived; > 0 is a total for the call;
    // < 0 waits until count bytes arrive. Without countOut, a short read with a positive
    // timeout throws DeviceReadTimeout.
    void Read(void* buffer, size_t count, size_t* countOut, int timeoutMs);
    uint8_t ReadByte(int timeoutMs);

    struct LineStatus {
        size_t bytesWaiting;
        uint8_t errors;
    };
    LineStatus GetLineStatus();
    uint8_t GetLineErrors();
    void ClearLineErrors();
    void PurgeInput();
    bool HasInput();
    void SetDtr(bool on);
    // Starting a break first waits for the bytes already written to leave: a break cuts off
    // what the transmitter has not sent yet.
    void SetBreak(bool on);
    void PulseBreak(int milliseconds);
    // Waits until everything written has left the port (a write returns once it is queued).
    void DrainOutput();
    bool IsDsrLoopedToDtr();

    const char* DevicePath() const { return devicePath; }
    uint8_t LinkFlag() const { return linkFlag; }
    bool BootLoaderMode() const { return bootLoaderMode; }
    void SetBootLoaderMode(bool on) { bootLoaderMode = on; }

    // Waits until input is waiting or the time passes, without consuming anything;
    // true when input is waiting. For loops that watch several ports at once.
    bool WaitForInput(int timeoutMs);

    const SerialTimeouts& ActiveTimeouts() const { return activeTimeouts; }

private:
    void RequireOpen() const;
    size_t ReadWithTimeouts(uint8_t* buffer, size_t count, const SerialTimeouts& timeouts);
    void NoteLineErrors(uint8_t errors);

    char devicePath[256] = {};
    bool isOpen = false;
    std::unique_ptr<SerialDevice> device;
    uint8_t lineErrors = 0;
    uint8_t linkFlag = 0;
    bool bootLoaderMode = false;
    int portIndex = -1;
    SerialTimeouts activeTimeouts;
    std::unique_ptr<SerialTrace> trace;  // null unless tracing is on for this port
};

// The port table: index 0..19 <-> "COM1".."COM20" <-> device path.
namespace PortTable {
std::string PortName(int index);  // "COM1".."COM20"
std::string DevicePath(
    int index);  // in-process override, else the environment, else the settings store, else the default
// In-process override (the built-in simulator maps ports to "virtual:NAME" this way);
// an empty path removes it.
void SetOverride(int index, const std::string& devicePath);

// Where a port's device path comes from, for listings.
struct Mapping {
    std::string devicePath;
    std::string source;  // "override", "environment", "settings" or "default"
};
Mapping Lookup(int index);
std::string DefaultDevicePath(int index);
// The environment variable that maps a port, "CORVAN_SERIAL_COM1".."CORVAN_SERIAL_COM20".
std::string EnvironmentName(int index);
}  // namespace PortTable
