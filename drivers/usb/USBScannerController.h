// The link to one controller of a USB scanner over its serial port. Three framings:
// the earlier interface board (bare command byte, a break ends each operation), the N-ZEB
// board (0x1E prefix, acknowledgement, 0xCD end byte, length words on writes) and a
// controller in its boot loader (bare command bytes on either board).
#pragma once

#include <cstddef>
#include <cstdint>

#include "drivers/interface/ScannerController.h"
#include "drivers/serial/SerialPort.h"
#include "drivers/usb/USBLinkBytes.h"

class USBScannerController : public ScannerController {
public:
    USBScannerController() = default;
    ~USBScannerController() override;

    void ReadRegisters(uint16_t address, uint8_t* buffer, size_t count) override;
    uint8_t ReadNextRegister() override;
    uint8_t ReadRegister(uint16_t address) override;
    void WriteRegisters(uint16_t address, const uint8_t* data, size_t count) override;
    void WriteNextRegister(uint8_t value) override;
    void WriteRegister(uint16_t address, uint8_t value) override;
    uint8_t ReadNextMemory() override;
    uint8_t ReadMemory(uint16_t address) override;
    void ReadMemoryBlock(uint16_t address, uint8_t* buffer, size_t count) override;
    void WriteNextMemory(uint8_t value) override;
    void WriteMemory(uint16_t address, uint8_t value) override;
    void WriteMemoryBlock(uint16_t address, const uint8_t* data, size_t count) override;
    void Execute(uint16_t address) override;
    void SetAddress(uint16_t address) override;
    bool WaitEndOfOperation(int timeoutMs) override;
    void SetBootLoaderMode(bool on) override;
    bool IsNZebInterface() override;
    bool IsBootLoaderMode() override;
    bool HasInput() override;
    uint8_t ReadByte(int timeoutMs) override;
    void ReadBytes(uint8_t* buffer, size_t count, size_t* countOut, int timeoutMs) override;
    void SendCommand(uint8_t command, bool noWait = false) override;
    void WriteByte(uint8_t value) override;
    void WriteBytes(const uint8_t* data, size_t count) override;
    bool IsEndOfOperation() override;
    SerialPort& GetPort() override { return port; }

    // Used by the driver, not part of the table.
    void OpenLink(int portIndex, bool nZeb);
    int CloseLink();
    bool IsOpen() const { return port.IsOpen(); }
    // End of a read head's data stream; on the N-ZEB board the marker is cut off count.
    bool IsEndOfData(const uint8_t* buffer, size_t& count);
    void SetBreakBeforeCommand(bool on) { breakBeforeCommand = on; }
    bool BreakBeforeCommand() const { return breakBeforeCommand; }
    bool EndOfOperationPending() const { return endOfOperationPending; }
    // Blocks until this link has input waiting or the time passes, whichever is first;
    // the waiting loops use it instead of spinning.
    bool WaitForInput(int timeoutMs);

private:
    bool Acknowledged() const { return port.LinkFlag() != 0 && !port.BootLoaderMode(); }
    void WriteCount(size_t count);

    SerialPort port;
    bool breakBeforeCommand = true;
    bool endOfOperationPending = false;
    int lastCommand = -1;  // named by a time-out's detail; -1: none since the link opened
};
