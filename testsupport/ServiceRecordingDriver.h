// A driver and controller links that record every call in one shared log, for tests of the
// program's own logic (wire order, connection life); no line and no simulator behind them.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "drivers/interface/OMRScanner.h"
#include "drivers/interface/ScannerController.h"

// Each controller appends its entries to a log shared with the other links, prefixed with its
// index, so a test can compare the order of calls across controllers as one sequence. Calls return
// at once with fixed answers. Single-byte reads and writes, ReadMemoryBlock and the waiting and
// state queries leave no entry, so a test cannot tell from the log that they were made.
class RecordingController : public ScannerController {
public:
    // The log is held by reference and must outlive the controller.
    RecordingController(std::vector<std::string>& log, int index) : log(log), index(index) {}

    bool nZeb = false;
    bool bootLoader = false;
    // Thrown by SetAddress (the probe of a controller sitting in its boot loader).
    bool failSetAddress = false;
    // The bytes of every register and memory block written, in order.
    std::vector<std::vector<uint8_t>> written;

    // Leaves the caller's buffer untouched, as ReadMemoryBlock does, so code under test sees
    // whatever it put there before.
    void ReadRegisters(uint16_t, uint8_t*, size_t) override { Note("ReadRegisters"); }
    uint8_t ReadNextRegister() override { return 0; }
    uint8_t ReadRegister(uint16_t) override { return 0; }
    void WriteRegisters(uint16_t address, const uint8_t* data, size_t count) override {
        // Three bytes to 0x0100 on link 0 give "0:WriteRegisters 0100 3"; the bytes themselves are
        // copied into written, so the caller may reuse its buffer.
        Note("WriteRegisters " + Hex(address) + " " + std::to_string(count));
        written.emplace_back(data, data + count);
    }
    void WriteNextRegister(uint8_t) override {}
    void WriteRegister(uint16_t, uint8_t) override {}
    uint8_t ReadNextMemory() override { return 0; }
    uint8_t ReadMemory(uint16_t) override { return 0; }
    void ReadMemoryBlock(uint16_t, uint8_t*, size_t) override {}
    void WriteNextMemory(uint8_t) override {}
    void WriteMemory(uint16_t, uint8_t) override {}
    void WriteMemoryBlock(uint16_t address, const uint8_t* data, size_t count) override {
        Note("WriteMemoryBlock " + Hex(address) + " " + std::to_string(count));
        written.emplace_back(data, data + count);
    }
    void Execute(uint16_t address) override { Note("X" + Hex(address)); }
    void SetAddress(uint16_t address) override {
        // Noted before the throw, so a failed probe still appears in the log.
        Note("A" + Hex(address));
        if (failSetAddress) throw OMRScanner::ProtocolACKTimeoutError("virtual:test");
    }
    bool WaitEndOfOperation(int) override { return true; }
    void SetBootLoaderMode(bool on) override {
        bootLoader = on;
        Note(on ? "B1" : "B0");
    }
    bool IsNZebInterface() override { return nZeb; }
    bool IsBootLoaderMode() override { return bootLoader; }
    bool HasInput() override { return false; }
    uint8_t ReadByte(int) override { return 0; }
    void ReadBytes(uint8_t*, size_t, size_t* countOut, int) override {
        // Reports that nothing arrived; countOut may be null.
        if (countOut) *countOut = 0;
    }
    void SendCommand(uint8_t command, bool noWait) override {
        // Command 26 on link 0 is logged as "0:C26", or "0:C26n" with noWait; the number is
        // decimal, unlike addresses.
        Note("C" + std::to_string(command) + (noWait ? "n" : ""));
    }
    void WriteByte(uint8_t value) override { Note("W" + Hex(value)); }
    void WriteBytes(const uint8_t* data, size_t count) override {
        std::string bytes;
        // The comma goes before each byte except the first: 0x01 and 0xAB on link 0 become
        // "0:D01,AB".
        for (size_t i = 0; i < count; ++i) bytes += (i ? "," : "") + Hex(data[i], 2);
        Note("D" + bytes);
    }
    bool IsEndOfOperation() override { return true; }
    SerialPort& GetPort() override { throw OMRScanner::FunctionNotImplemented(); }

    // Pads with zeros up to width but does not cut longer values: 0x1A gives "001A", or "1A" with
    // width 2.
    static std::string Hex(unsigned v, int width = 4) {
        char text[16];
        std::snprintf(text, sizeof text, "%0*X", width, v);
        return text;
    }

private:
    void Note(const std::string& what) { log.push_back(std::to_string(index) + ":" + what); }
    std::vector<std::string>& log;
    int index;
};

// A driver whose own calls and those of its four links land in one log; its own entries carry no
// index prefix. Each hook runs after its call is logged and before the call takes effect, so a
// hook that throws plays a failing scanner while the attempt stays visible in the log.
class ServiceRecordingDriver : public OMRScanner {
public:
    explicit ServiceRecordingDriver(Model model = ModelCorvan15USB) : model(model) {}

    // Declared before links, which refer to it, so it is built first and destroyed last.
    std::vector<std::string> log;
    std::array<RecordingController, 4> links{RecordingController(log, 0), RecordingController(log, 1),
                                             RecordingController(log, 2), RecordingController(log, 3)};
    // The hooks are optional; an empty one is skipped.
    std::function<void()> onOpen;       // may throw
    std::function<void()> onFlush;      // may throw
    std::function<void()> onBedStatus;  // may throw
    bool open = false;

    void SetNZeb(bool on) {
        for (auto& l : links) l.nZeb = on;
    }

    void OpenUSB(int firstPort, bool detectReader) override {
        log.push_back("OpenUSB " + std::to_string(firstPort) + (detectReader ? " detect" : ""));
        // If the hook throws, open is not set, though the log already shows the attempt.
        if (onOpen) onOpen();
        open = true;
    }
    int Close() override {
        log.push_back("Close");
        open = false;
        return 1;
    }
    void FlushTransport(int stacker) override {
        log.push_back("Flush " + std::to_string(stacker));
        if (onFlush) onFlush();
    }
    ScannerController* GetController(int which) override {
        if (which < 0 || which > 3) throw InvalidArgument();
        // The link stays owned by the driver; the pointer is good only as long as the driver
        // lives.
        return &links[which];
    }
    Model GetModel() override { return model; }
    int GetBedStatus10(uint8_t* s) override { return Status("10", s); }
    int GetBedStatus15(uint8_t* s) override { return Status("15", s); }
    int GetBedStatus21(uint8_t* s) override { return Status("21", s); }

private:
    // Shared by the three status calls, which differ only in the logged name, such as
    // "BedStatus15". The caller's buffer must hold at least ten bytes, and they stay unwritten if
    // the hook throws.
    int Status(const char* which, uint8_t* s) {
        log.push_back(std::string("BedStatus") + which);
        if (onBedStatus) onBedStatus();
        for (int i = 0; i < 10; ++i) s[i] = 0;
        return 0;
    }
    Model model;
};
