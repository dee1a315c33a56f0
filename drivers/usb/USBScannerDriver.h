// The driver of the USB scanner family: bed, top head, bottom head and transport printer on
// four consecutive ports, and an optional bar code reader on COM1. The two modules differ
// only in their model profile and the slots of their status operations.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "drivers/interface/OMRScanner.h"
#include "drivers/serial/SerialPort.h"
#include "drivers/usb/USBScannerController.h"

namespace USBCommand {
inline constexpr uint8_t WakeUp = 0x00;
inline constexpr uint8_t Ready = 0x10;
inline constexpr uint8_t NotReady = 0x11;
inline constexpr uint8_t BedStatus = 0x12;
inline constexpr uint8_t Feed = 0x13;
inline constexpr uint8_t FeedPrePick = 0x14;
inline constexpr uint8_t StackSecondarySelect = 0x15;
inline constexpr uint8_t StackSelect = 0x16;
inline constexpr uint8_t StackMain = 0x17;
inline constexpr uint8_t ThicknessLimits = 0x18;
inline constexpr uint8_t HeadStatus = 0x20;
inline constexpr uint8_t ReadPacked = 0x21;
inline constexpr uint8_t ReadOneByte = 0x22;
inline constexpr uint8_t ReadTopOnly = 0x2A;
inline constexpr uint8_t ReadBottomOnly = 0x2B;
inline constexpr uint8_t PrintNormal = 0x31;
inline constexpr uint8_t PrintInverted = 0x32;
}  // namespace USBCommand

// Reader options found by the detection.
enum USBReaderOption : int { NoReader = 0, ReaderKindB = 1, ReaderKindA = 2, ReaderKindAWithDtr = 4 };

struct USBModelProfile {
    Model model;
    int stackWaitMs;  // end of operation after a stack command
};

class USBScannerDriver : public OMRScanner {
public:
    enum Link { Bed = 0, TopHead = 1, BottomHead = 2, Printer = 3 };
    static constexpr size_t HeadBufferSize = 32768;
    static constexpr size_t ReaderBufferSize = 256;
    static constexpr int SheetTimeoutMs = 10000;

    explicit USBScannerDriver(const USBModelProfile& profile);
    ~USBScannerDriver() override;

    int Close() override;
    void FlushTransport(int stacker) override;
    ScannerController* GetController(int which) override;
    bool IsManualFeed() override;
    Model GetModel() override;
    int GetReaderOption() override;
    bool IsPrePick() override;
    bool IsPrintInverted() override;
    int GetReadMode() override;
    bool IsReady() override;
    bool IsHostThicknessMode() override;
    void GetDriverVersion(char* buffer, size_t size) override;
    void OpenUSB(int firstPort, bool detectReader) override;
    void Print(const char* text, int length, int position) override;
    int ReadSheet(SheetRecord* record, int stacker, bool noHeadCheck) override;
    void SuppressHeadBreak(bool suppress) override;
    void SetPrePick(bool prePick) override;
    void SetPrintInverted(int inverted) override;
    void SetReadMode(int readMode) override;
    void SetReady(bool ready) override;
    int SetThicknessLimits(int low, int high) override;
    void StackSheet(int stacker) override;

    bool IsOpen() const { return isOpen; }
    USBScannerController& LinkOf(Link link) { return links[link]; }

protected:
    // The status triple; each model exposes them in its own slots.
    int BedStatus(uint8_t* status10);
    int HeadStatus(uint8_t* status2);
    int Status(uint8_t* status12);
    // The model's own bed status slot (FlushTransport, IsReady and ReadSheet go through it).
    virtual int ModelBedStatus(uint8_t* status10) = 0;

private:
    void RequireOpen() const;
    void CloseLinks();
    void DetectReader();
    bool TryReaderKindA();
    bool TryReaderKindB();
    void WaitForSheetData(const bool reading[2], bool progressed);

    USBModelProfile profile;
    bool isOpen = false;
    bool prePick = false;
    int readMode = 1;
    int printInverted = 0;
    int readerOption = NoReader;
    std::array<USBScannerController, 4> links;
    SerialPort reader;
};

// The two drivers: the module and its driver class bear the same name.
class Corvan15USB : public USBScannerDriver {
public:
    Corvan15USB() : USBScannerDriver({ModelCorvan15USB, 500}) {}
    int GetStatus15(uint8_t* status12) override;
    int GetReadHeadStatus15(uint8_t* status2) override;
    int GetBedStatus15(uint8_t* status10) override;

protected:
    int ModelBedStatus(uint8_t* status10) override { return GetBedStatus15(status10); }
};

class Corvan21USB : public USBScannerDriver {
public:
    Corvan21USB() : USBScannerDriver({ModelCorvan21USB, 100}) {}
    int GetStatus21(uint8_t* status12) override;
    int GetReadHeadStatus21(uint8_t* status2) override;
    int GetBedStatus21(uint8_t* status10) override;

protected:
    int ModelBedStatus(uint8_t* status10) override { return GetBedStatus21(status10); }
};
