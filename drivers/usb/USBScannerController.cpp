#include "drivers/usb/USBScannerController.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The link's own read total (set at open); reads "with timeout -1" get it, without a
// timeout error.
constexpr int LinkReadTotalMs = 100;
// Applies to each byte read, so every skipped end byte starts the time again.
constexpr int AckByteTimeoutMs = 200;
// End bytes of earlier operations are skipped while waiting for an acknowledgement; a
// controller that sends nothing else must not hold the host forever.
constexpr int MaxSkippedEndBytes = 256;
// Longest single wait while polling for an end of operation.
constexpr int PollSliceMs = 5;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

int ElapsedMs(Clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

}  // namespace

USBScannerController::~USBScannerController() { port.Close(); }

void USBScannerController::OpenLink(int portIndex, bool nZeb) {
    SerialSettings settings;
    settings.baudRate = nZeb ? USBLink::NZebBaudIndex : USBLink::EarlierBoardBaudIndex;
    settings.dataBits = 1;
    settings.parity = 0;
    settings.stopBits = 0;
    settings.linkFlag = nZeb ? 1 : 0;
    SerialTimeouts timeouts;
    timeouts.readTotalConstant = LinkReadTotalMs;
    port.Open(portIndex, settings, timeouts);
    endOfOperationPending = false;
    lastCommand = -1;
    SetBootLoaderMode(false);
}

int USBScannerController::CloseLink() { return port.Close(); }

void USBScannerController::SendCommand(uint8_t command, bool noWait) {
    lastCommand = command;
    if (port.LinkFlag() == 0) {
        if (breakBeforeCommand) port.PulseBreak(1);
        port.PurgeInput();
        port.WriteByte(command);
        return;
    }
    if (port.BootLoaderMode()) {
        if (command == USBLink::SetAddressCommand) Pause(200);
        if (breakBeforeCommand) {
            Pause(3);
            port.PulseBreak(1);
        }
        port.PurgeInput();
        port.WriteByte(command);
        Pause(3);
        return;
    }

    port.PurgeInput();
    const uint8_t framed[2] = {USBLink::CommandPrefix, command};
    port.Write(framed, sizeof framed);
    endOfOperationPending = false;
    for (int skipped = 0;;) {
        uint8_t byte = 0;
        size_t got = 0;
        port.Read(&byte, 1, &got, AckByteTimeoutMs);
        const int reply = got ? byte : -1;
        if (reply == USBLink::Ack) break;
        if (command == USBLink::ExecuteCommand) return;
        if (noWait) break;
        if (reply < 0) throw OMRScanner::ProtocolACKTimeoutError(port.DevicePath(), command, AckByteTimeoutMs);
        if (reply == USBLink::Nak) throw OMRScanner::ProtocolNAKError(port.DevicePath(), command);
        if (reply != USBLink::EndOfOperation || ++skipped > MaxSkippedEndBytes)
            throw OMRScanner::ProtocolACKExpectedError(static_cast<unsigned>(reply), port.DevicePath(), command);
    }
    if (command != USBLink::ExecuteCommand && command != 0) endOfOperationPending = true;
}

bool USBScannerController::IsEndOfOperation() {
    if (Acknowledged()) {
        if (!endOfOperationPending) return true;
        try {
            uint8_t byte = 0;
            size_t got = 0;
            // A poll that does not wait. It consumes the byte it finds, so data still wanted must
            // be read before asking for the end.
            port.Read(&byte, 1, &got, 0);
            if (got == 1 && byte == USBLink::EndOfOperation) {
                endOfOperationPending = false;
                return true;
            }
        } catch (const OMRScanner::Error&) {
        }
        return false;
    }
    // Without acknowledgements the controller signals the end by a break, which the port reports
    // as a line error.
    return (port.GetLineErrors() & LineBreak) != 0;
}

bool USBScannerController::WaitForInput(int timeoutMs) { return port.WaitForInput(timeoutMs); }

bool USBScannerController::WaitEndOfOperation(int timeoutMs) {
    // The controller can only end what it has received: the clock starts once the bytes written
    // before it have left the port. A failing port has nothing to drain: the wait below runs out.
    try {
        port.DrainOutput();
    } catch (const OMRScanner::Error&) {
    }
    const auto start = Clock::now();
    for (;;) {
        if (IsEndOfOperation()) return true;
        const int elapsed = ElapsedMs(start);
        if (elapsed >= timeoutMs) throw OMRScanner::EndOfOperationTimeout(port.DevicePath(), lastCommand, timeoutMs);
        const int slice = std::min(timeoutMs - elapsed, PollSliceMs);
        if (Acknowledged()) {
            // The end byte is input; anything else was consumed above. A failing port is
            // "no end yet", as in IsEndOfOperation: the wait runs out to its own timeout.
            try {
                port.WaitForInput(slice);
            } catch (const OMRScanner::Error&) {
                Pause(slice);
            }
        } else {
            Pause(1);  // a break is a line event, not input: look again shortly
        }
    }
}

// On an acknowledged link the end is part of the data, and count shrinks by the marker's 25 bytes:
// 40 becomes 15. Otherwise buffer and count are left alone and the break decides.
bool USBScannerController::IsEndOfData(const uint8_t* buffer, size_t& count) {
    if (Acknowledged()) return USBLink::StripEndOfDataMarker(buffer, count);
    return IsEndOfOperation();
}

void USBScannerController::WriteCount(size_t count) {
    if (count > 0xFFFF) throw OMRScanner::InvalidArgument();
    // Low byte first, so 0x0123 goes out as 23 01; SetAddress sends its high byte first.
    const uint8_t word[2] = {static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)};
    port.Write(word, sizeof word);
}

void USBScannerController::SetAddress(uint16_t address) {
    SendCommand(USBLink::SetAddressCommand);
    port.WriteByte(static_cast<uint8_t>(address >> 8));
    port.WriteByte(static_cast<uint8_t>(address & 0xFF));
    // The address operation has its own end byte, which has to be taken before the next command.
    if (Acknowledged()) WaitEndOfOperation(100);
}

// The address is sent once and each register then gets its own read command, so the loop relies on
// the controller moving on by itself.
void USBScannerController::ReadRegisters(uint16_t address, uint8_t* buffer, size_t count) {
    SetAddress(address);
    for (size_t i = 0; i < count; ++i) buffer[i] = ReadNextRegister();
}

uint8_t USBScannerController::ReadNextRegister() {
    SendCommand(USBLink::ReadRegisterCommand);
    return ReadByte(-1);
}

uint8_t USBScannerController::ReadRegister(uint16_t address) {
    SetAddress(address);
    return ReadNextRegister();
}

// The end of the operation is not awaited here, unlike in WriteNextRegister, so it is still
// pending on return from an acknowledged link.
void USBScannerController::WriteRegisters(uint16_t address, const uint8_t* data, size_t count) {
    SetAddress(address);
    SendCommand(USBLink::WriteRegistersCommand);
    // Only the acknowledged form carries a length, and it must come between the command and the
    // data.
    if (Acknowledged()) WriteCount(count);
    WriteBytes(data, count);
}

void USBScannerController::WriteNextRegister(uint8_t value) {
    SendCommand(USBLink::WriteRegistersCommand);
    if (Acknowledged()) WriteCount(1);
    port.WriteByte(value);
    if (Acknowledged()) WaitEndOfOperation(150);
}

void USBScannerController::WriteRegister(uint16_t address, uint8_t value) {
    SetAddress(address);
    WriteNextRegister(value);
}

uint8_t USBScannerController::ReadNextMemory() {
    SendCommand(USBLink::ReadMemoryCommand);
    return ReadByte(-1);
}

uint8_t USBScannerController::ReadMemory(uint16_t address) {
    SetAddress(address);
    return ReadNextMemory();
}

void USBScannerController::ReadMemoryBlock(uint16_t address, uint8_t* buffer, size_t count) {
    SetAddress(address);
    for (size_t i = 0; i < count; ++i) buffer[i] = ReadNextMemory();
}

void USBScannerController::WriteNextMemory(uint8_t value) {
    SendCommand(USBLink::WriteMemoryCommand);
    if (Acknowledged()) WriteCount(1);
    port.WriteByte(value);
}

void USBScannerController::WriteMemory(uint16_t address, uint8_t value) {
    SetAddress(address);
    WriteNextMemory(value);
}

void USBScannerController::WriteMemoryBlock(uint16_t address, const uint8_t* data, size_t count) {
    SetAddress(address);
    SendCommand(USBLink::WriteMemoryCommand);
    if (Acknowledged()) WriteCount(count);
    WriteBytes(data, count);
    if (Acknowledged()) WaitEndOfOperation(150);
}

void USBScannerController::Execute(uint16_t address) {
    SetAddress(address);
    SendCommand(USBLink::ExecuteCommand);
    // Tests the link flag and not Acknowledged(), so the pause also applies in boot loader mode.
    if (port.LinkFlag() != 0) Pause(200);
}

void USBScannerController::SetBootLoaderMode(bool on) { port.SetBootLoaderMode(on); }
bool USBScannerController::IsNZebInterface() { return port.LinkFlag() != 0; }
bool USBScannerController::IsBootLoaderMode() { return port.BootLoaderMode(); }
bool USBScannerController::HasInput() { return port.HasInput(); }

uint8_t USBScannerController::ReadByte(int timeoutMs) {
    // With a timeout of -1 a missing byte is no error, and the caller then gets this 0.
    uint8_t byte = 0;
    ReadBytes(&byte, 1, nullptr, timeoutMs);
    return byte;
}

void USBScannerController::ReadBytes(uint8_t* buffer, size_t count, size_t* countOut, int timeoutMs) {
    if (timeoutMs >= 0) {
        port.Read(buffer, count, countOut, timeoutMs);
        return;
    }
    // The link's read total, with no timeout error: what arrived in time is what the caller gets.
    size_t got = 0;
    // The port is given a count even if the caller wants none; it is handed on only when countOut
    // is set.
    port.Read(buffer, count, &got, LinkReadTotalMs);
    if (countOut) *countOut = got;
}

void USBScannerController::WriteByte(uint8_t value) { port.WriteByte(value); }
void USBScannerController::WriteBytes(const uint8_t* data, size_t count) { port.Write(data, count); }
