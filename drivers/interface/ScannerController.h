// One link to one controller of a USB scanner (bed, top head, bottom head, printer).
// The service program takes these from a driver with GetController and talks to the
// controllers directly. The order of the virtual operations is a binary contract between
// separately built modules and programs: never reorder, insert or remove a slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drivers/interface/OMRScanner.h"

class SerialPort;

class CORVAN_EXPORT ScannerController {
public:
    /* 0 */ virtual ~ScannerController() = default;
    /* 1 */ virtual void ReadRegisters(uint16_t address, uint8_t* buffer, size_t count) = 0;
    /* 2 */ virtual uint8_t ReadNextRegister() = 0;
    /* 3 */ virtual uint8_t ReadRegister(uint16_t address) = 0;
    /* 4 */ virtual void WriteRegisters(uint16_t address, const uint8_t* data, size_t count) = 0;
    /* 5 */ virtual void WriteNextRegister(uint8_t value) = 0;
    /* 6 */ virtual void WriteRegister(uint16_t address, uint8_t value) = 0;
    /* 7 */ virtual uint8_t ReadNextMemory() = 0;
    /* 8 */ virtual uint8_t ReadMemory(uint16_t address) = 0;
    /* 9 */ virtual void ReadMemoryBlock(uint16_t address, uint8_t* buffer, size_t count) = 0;
    /* 10 */ virtual void WriteNextMemory(uint8_t value) = 0;
    /* 11 */ virtual void WriteMemory(uint16_t address, uint8_t value) = 0;
    /* 12 */ virtual void WriteMemoryBlock(uint16_t address, const uint8_t* data, size_t count) = 0;
    /* 13 */ virtual void Execute(uint16_t address) = 0;
    /* 14 */ virtual void SetAddress(uint16_t address) = 0;
    /* 15 */ virtual bool WaitEndOfOperation(int timeoutMs) = 0;  // true, or EndOfOperationTimeout
    /* 16 */ virtual void SetBootLoaderMode(bool on) = 0;
    /* 17 */ virtual bool IsNZebInterface() = 0;
    /* 18 */ virtual bool IsBootLoaderMode() = 0;
    /* 19 */ virtual bool HasInput() = 0;
    /* 20 */ virtual uint8_t ReadByte(int timeoutMs) = 0;
    /* 21 */ virtual void ReadBytes(uint8_t* buffer, size_t count, size_t* countOut, int timeoutMs) = 0;
    /* 22 */ virtual void SendCommand(uint8_t command, bool noWait = false) = 0;
    /* 23 */ virtual void WriteByte(uint8_t value) = 0;
    /* 24 */ virtual void WriteBytes(const uint8_t* data, size_t count) = 0;
    /* 25 */ virtual bool IsEndOfOperation() = 0;
    /* 26 */ virtual SerialPort& GetPort() = 0;
};
