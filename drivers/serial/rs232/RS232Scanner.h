// The RS-232 scanner driver: one class serving all three serial families, told apart by
// their Profile. Each module derives its named driver class from it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "drivers/interface/OMRScanner.h"
#include "drivers/serial/rs232/RS232Profile.h"
#include "drivers/serial/rs232/ReplyReader.h"
#include "drivers/serial/SerialPort.h"

namespace rs232 {

// Bytes from a SerialPort: takes whatever has arrived in one call and blocks for a single
// byte (with the per-byte timeout) only when nothing is waiting.
class PortByteSource final : public ByteSource {
public:
    // Binds a reference and takes no ownership: the port has to outlive this source.
    explicit PortByteSource(SerialPort& port) : port(port) {}

protected:
    uint8_t Refill(int timeoutMs) override;

private:
    SerialPort& port;
    uint8_t chunk[4096];
};

class RS232Scanner : public OMRScanner {
public:
    explicit RS232Scanner(const Profile& profile);
    ~RS232Scanner() override;

    // Returns nonzero when it closed an open port and 0 when there was nothing to close, so a
    // second call in a row does no harm.
    int Close() override;
    void Display(const char* text, int length) override;
    bool IsDisplayButtonPressed(int button) override;
    void DownloadApplication(const uint8_t* image, uint32_t length, uint8_t* reply, uint32_t replySize,
                             uint32_t* replyCount, DownloadProgressCallback progress) override;
    void DownloadRuntimeParameters(const uint8_t* data, uint32_t length, uint8_t* reply, uint32_t replySize,
                                   uint32_t* replyCount, bool proceedAfter) override;
    void FlushTransport(int stacker) override;
    bool IsManualFeed() override;
    Model GetModel() override;
    int GetReaderOption() override;
    bool IsPrintInverted() override;
    int GetFormType() override;
    int GetReadMode() override;
    bool IsReady() override;
    int GetScanMode() override;
    bool IsHostThicknessMode() override;
    void GetDriverVersion(char* buffer, size_t size) override;
    // Resets the scanner and then reads its full status. If that status fails, the exception
    // leaves the port open: the caller must Close() before the next Open(), which otherwise throws
    // AlreadyOpen.
    int Open(int port, const PortSettings& settings) override;
    void Print(const char* text, int length, int position) override;
    // Checks the status before stacking, the reverse of ReadSheet, so a sheet that failed is not
    // stacked. The reply bytes and count are filled in even when the status check throws.
    int ReadSheetRaw(uint8_t* buffer, uint32_t size, uint32_t* count, int timeoutMs, int stacker) override;
    // Fills the record and stacks the sheet before it checks the status, so a CommandError still
    // leaves a usable record. A null record reads, stacks and checks the sheet without decoding it
    // for the caller.
    int ReadSheet(SheetRecord* record, int stacker, bool noHeadCheck) override;
    void GetReadModeStatus(uint8_t* status6) override;
    void GetShortStatus6(uint8_t* status3) override;
    void GetStatus6(uint8_t* status50) override;
    void GetShortStatus(uint8_t* status3) override;
    void GetStatus(uint8_t* status50) override;
    void GetStatusPage3(uint8_t* status4) override;
    void SetManualFeed(int manual) override;
    int SetOpticalCharacterReaderMode(int font, bool spaces, bool inverted) override;
    void SetPrintInverted(int inverted) override;
    void SetWaitCallback(WaitCallback callback) override;
    void SetFormType(int formType) override;
    void SetReadMode(int readMode) override;
    void SetReady(bool ready) override;
    void SetScanMode(int scanMode) override;
    void SetThicknessMode(int host) override;
    void StackSheet(int stacker) override;
    void SendOptionData(const uint8_t* data, uint32_t length) override;

    // Scan mode letters by index.
    static constexpr char ScanModeLetters[] = "adehinotwx";

protected:
    // Protocol helpers shared by the operations.
    void ReadReply(uint8_t* buffer, size_t capacity, size_t* countOut, int timeoutMs, bool noRetry);
    void ReadReplyWaiting(uint8_t* buffer, size_t capacity, size_t* countOut, int timeoutMs);
    void QueryStatusPage(char digit, uint8_t* buffer, size_t length);
    void ReadFullStatus(uint8_t* status50);
    void SendTrailer();
    void SendProceed();
    void SendRepeat();
    void SwitchScanMode(char letter, uint8_t* status50);
    void SendConfiguration(const uint8_t* status50, int letterIndex, char wanted);
    void SetConfigurationLetter(int letterIndex, char wanted);
    void ApplyReadModeAndFormType();
    void CheckReadStatus(const uint8_t* status50);
    void RequireOpen() const;
    bool Series8() const { return profile.family == Family::Series8; }
    bool Lucen() const { return profile.family == Family::Lucen; }
    bool ScanModeKnown(int index) const;

    // Held by reference, so it must outlive the driver; the modules pass an entry of the constexpr
    // Profiles table.
    const Profile& profile;
    // Must stay declared before source, which binds to it: members are built in this order and
    // destroyed in reverse.
    SerialPort port;
    PortByteSource source{port};
    bool isOpen = false;
    int readerOption = 0;
    // This and readMode are host-side settings: the setters store them, the next ReadSheet brings
    // a Lucen scanner into line, and they survive Close() and Open().
    int formType = 0;
    int readMode = 5;
    // When empty, silence while waiting for a sheet ends in DeviceReadTimeout instead of a wait
    // that the program can prolong.
    WaitCallback waitCallback;
    std::vector<uint8_t> sheetReply;  // reused for every sheet
};

}  // namespace rs232
