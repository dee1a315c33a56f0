// The abstract scanner driver shared by every program and driver module.
// The order of the virtual operations below is a binary contract between separately
// built modules and programs: never reorder, insert or remove a slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "drivers/interface/SheetRecord.h"

#define CORVAN_EXPORT __attribute__((visibility("default")))

class ScannerController;

enum Model : int32_t {
    ModelCorvan2 = 0,
    ModelCorvan3 = 1,
    ModelCorvan4 = 2,
    ModelCorvan6 = 3,
    ModelCorvan8 = 4,
    ModelCorvan10 = 5,
    ModelCorvan15USB = 6,
    ModelCorvan21USB = 7,
    ModelCorvanLucen2 = 8,
    ModelCorvanLucen4 = 9,
    ModelPellamScore = 10,
};
inline constexpr int ModelCount = 11;

// Indices into the line tables of the serial channel (baud 0..9, data bits 0..1,
// parity 0..4, stop bits 0..1).
struct PortSettings {
    int32_t baudRate = 8;
    int32_t dataBits = 1;
    int32_t parity = 0;
    int32_t stopBits = 0;
};

struct DownloadProgress {
    enum : uint32_t { Started = 0, InProgress = 1, Finished = 2 };
    uint32_t state = Started;
    uint32_t position = 0;  // index of the last byte sent
    uint32_t total = 0;     // bytes to send
};

// The return value is ignored.
using DownloadProgressCallback = std::function<bool(DownloadProgress*)>;

enum WaitState : int32_t { WaitBegins = 0, WaitGoesOn = 1, WaitEnds = 2 };
// For WaitGoesOn, returning false asks the driver to give up waiting.
using WaitCallback = std::function<bool(int32_t* state)>;

class CORVAN_EXPORT OMRScanner {
public:
    // ---- Errors. Each constructor writes its own text over its base's. ----
    class CORVAN_EXPORT Error {
    public:
        static constexpr size_t MessageSize = 2048;
        Error();
        virtual ~Error();
        char message[MessageSize];

        // What the message leaves unsaid, for debug output and service logs: the device and
        // the failing call with its system text. Kept in `message` after the text's own
        // terminator, so the class and its text stay as they are; empty when none was given.
        const char* Detail() const;

    protected:
        // Writes message, cut to at most `limit` characters (and always to the buffer); the
        // rest of the buffer is cleared, which also clears the detail.
        void SetMessage(size_t limit, const char* format, ...) __attribute__((format(printf, 3, 4)));
        // Writes the detail into the room after the message text, cut to that room.
        void SetDetail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    };

#define CORVAN_DECLARE_ERROR(Name, Base)     \
    class CORVAN_EXPORT Name : public Base { \
    public:                                  \
        Name();                              \
        ~Name() override;                    \
    }

    CORVAN_DECLARE_ERROR(UnexpectedError, Error);
    CORVAN_DECLARE_ERROR(NotOpen, UnexpectedError);
    CORVAN_DECLARE_ERROR(AlreadyOpen, UnexpectedError);
    CORVAN_DECLARE_ERROR(InvalidArgument, UnexpectedError);
    CORVAN_DECLARE_ERROR(FunctionNotImplemented, UnexpectedError);

    class CORVAN_EXPORT OSError : public Error {
    public:
        OSError();  // errno at the point of construction
        explicit OSError(int errorNumber);
        // The same message; the detail names the device and the call that failed.
        OSError(int errorNumber, const char* device, const char* call);
        ~OSError() override;
    };

    CORVAN_DECLARE_ERROR(DeviceError, Error);

    class CORVAN_EXPORT DeviceOpenError : public DeviceError {
    public:
        static constexpr size_t DeviceSize = 260;
        explicit DeviceOpenError(const char* deviceText);
        ~DeviceOpenError() override;
        char device[DeviceSize];
    };

    class CORVAN_EXPORT DeviceSetupError : public DeviceError {
    public:
        DeviceSetupError();
        // The same message; the detail names the device, the call and its system text
        // (errorNumber 0: none).
        DeviceSetupError(const char* device, const char* call, int errorNumber);
        ~DeviceSetupError() override;
    };

    CORVAN_DECLARE_ERROR(DeviceReadError, DeviceError);

    class CORVAN_EXPORT DeviceReadTimeout : public DeviceError {
    public:
        explicit DeviceReadTimeout(const char* devicePath);
        ~DeviceReadTimeout() override;
    };

    class CORVAN_EXPORT DeviceWriteTimeout : public DeviceError {
    public:
        DeviceWriteTimeout();
        // The same message; the detail names the device and how much of the write went out.
        DeviceWriteTimeout(const char* device, size_t written, size_t count);
        ~DeviceWriteTimeout() override;
    };

    class CORVAN_EXPORT EndOfOperationTimeout : public DeviceError {
    public:
        // A port's device path, or "Bed/Head/Head".
        explicit EndOfOperationTimeout(const char* where);
        // The same message; the detail names the command left unended (command < 0: none since
        // the link opened) and the time waited.
        EndOfOperationTimeout(const char* where, int command, int waitedMs);
        // The same message; the detail names the parts a sheet read still waited for.
        EndOfOperationTimeout(const char* where, int waitedMs, const char* stillBusy);
        ~EndOfOperationTimeout() override;
    };

    CORVAN_DECLARE_ERROR(ProtocolError, Error);

    // Each with the same message whether or not it is given the command; with it, the detail
    // names the command the controller did not take.
    class CORVAN_EXPORT ProtocolNAKError : public ProtocolError {
    public:
        explicit ProtocolNAKError(const char* devicePath);
        ProtocolNAKError(const char* devicePath, unsigned command);
        ~ProtocolNAKError() override;
    };
    class CORVAN_EXPORT ProtocolACKTimeoutError : public ProtocolError {
    public:
        explicit ProtocolACKTimeoutError(const char* devicePath);
        ProtocolACKTimeoutError(const char* devicePath, unsigned command, int waitedMs);
        ~ProtocolACKTimeoutError() override;
    };
    class CORVAN_EXPORT ProtocolACKExpectedError : public ProtocolError {
    public:
        ProtocolACKExpectedError(unsigned received, const char* devicePath);
        ProtocolACKExpectedError(unsigned received, const char* devicePath, unsigned command);
        ~ProtocolACKExpectedError() override;
    };

    CORVAN_DECLARE_ERROR(ScannerError, Error);
    CORVAN_DECLARE_ERROR(DownloadError, ScannerError);
    CORVAN_DECLARE_ERROR(DownloadApplicationTranslationError, DownloadError);
    CORVAN_DECLARE_ERROR(DownloadRuntimeParameterError, DownloadError);
    CORVAN_DECLARE_ERROR(ImageError, ScannerError);
    CORVAN_DECLARE_ERROR(SetReadModeError, ScannerError);
    CORVAN_DECLARE_ERROR(SetScanModeError, ScannerError);
    CORVAN_DECLARE_ERROR(SetOpticalCharacterReaderModeError, ScannerError);
    CORVAN_DECLARE_ERROR(DocumentReadError, ScannerError);
    CORVAN_DECLARE_ERROR(DocumentReadAborted, DocumentReadError);
    CORVAN_DECLARE_ERROR(CommandError, DocumentReadError);
    CORVAN_DECLARE_ERROR(CommandNotReadyError, CommandError);
    CORVAN_DECLARE_ERROR(CommandInputHopperEmptyError, CommandError);
    CORVAN_DECLARE_ERROR(CommandJamError, CommandError);
    CORVAN_DECLARE_ERROR(CommandThicknessError, CommandError);
    CORVAN_DECLARE_ERROR(CommandSkewError, CommandError);
    CORVAN_DECLARE_ERROR(CommandReadHeadError, CommandError);
    CORVAN_DECLARE_ERROR(CommandStackerFullError, CommandError);
    CORVAN_DECLARE_ERROR(ReadHeadError, DocumentReadError);
    CORVAN_DECLARE_ERROR(ReadHeadLightCheckError, ReadHeadError);
    CORVAN_DECLARE_ERROR(ReadHeadDarkCheckError, ReadHeadError);
#undef CORVAN_DECLARE_ERROR

    // ---- The operation table, slots 0..51; the destructor is slot 52. ----
    // Every default throws FunctionNotImplemented.
    /* 0 */ virtual int Close();  // nonzero when a port was closed; never throws
    /* 1 */ virtual void Display(const char* text, int length);
    /* 2 */ virtual bool IsDisplayButtonPressed(int button);
    /* 3 */ virtual void DownloadApplication(const uint8_t* image, uint32_t length, uint8_t* reply, uint32_t replySize,
                                             uint32_t* replyCount, DownloadProgressCallback progress);
    /* 4 */ virtual void DownloadRuntimeParameters(const uint8_t* data, uint32_t length, uint8_t* reply,
                                                   uint32_t replySize, uint32_t* replyCount, bool proceedAfter);
    /* 5 */ virtual void FlushTransport(int stacker);             // -1: the model's last stacker
    /* 6 */ virtual ScannerController* GetController(int which);  // 0 bed, 1 top, 2 bottom, 3 printer
    /* 7 */ virtual bool IsManualFeed();
    /* 8 */ virtual Model GetModel();
    /* 9 */ virtual int GetReaderOption();
    /* 10 */ virtual bool IsPrePick();
    /* 11 */ virtual bool IsPrintInverted();
    /* 12 */ virtual int GetFormType();
    /* 13 */ virtual int GetReadMode();
    /* 14 */ virtual bool IsReady();
    /* 15 */ virtual int GetScanMode();
    /* 16 */ virtual bool IsHostThicknessMode();
    /* 17 */ virtual void GetDriverVersion(char* buffer, size_t size);
    /* 18 */ virtual void OpenUSB(int firstPort, bool detectReader);
    /* 19 */ virtual int Open(int port, const PortSettings& settings);
    /* 20 */ virtual void Print(const char* text, int length, int position);
    /* 21 */ virtual int ReadSheetRaw(uint8_t* buffer, uint32_t size, uint32_t* count, int timeoutMs, int stacker);
    /* 22 */ virtual int ReadSheet(SheetRecord* record, int stacker, bool noHeadCheck);
    /* 23 */ virtual void GetReadModeStatus(uint8_t* status6);
    /* 24 */ virtual void GetShortStatus6(uint8_t* status3);
    /* 25 */ virtual void GetStatus6(uint8_t* status50);
    /* 26 */ virtual void GetShortStatus(uint8_t* status3);
    /* 27 */ virtual void GetStatus(uint8_t* status50);
    /* 28 */ virtual int GetStatus21(uint8_t* status12);
    /* 29 */ virtual int GetReadHeadStatus21(uint8_t* status2);
    /* 30 */ virtual int GetBedStatus21(uint8_t* status10);
    /* 31 */ virtual int GetStatus15(uint8_t* status12);
    /* 32 */ virtual int GetReadHeadStatus15(uint8_t* status2);
    /* 33 */ virtual int GetBedStatus15(uint8_t* status10);
    /* 34 */ virtual int GetStatus10(uint8_t* status12);
    /* 35 */ virtual int GetReadHeadStatus10(uint8_t* status2);
    /* 36 */ virtual int GetBedStatus10(uint8_t* status10);
    /* 37 */ virtual void GetStatusPage3(uint8_t* status4);
    /* 38 */ virtual void SuppressHeadBreak(bool suppress);
    /* 39 */ virtual void SetManualFeed(int manual);
    /* 40 */ virtual int SetOpticalCharacterReaderMode(int font, bool spaces, bool inverted);
    /* 41 */ virtual void SetPrePick(bool prePick);
    /* 42 */ virtual void SetPrintInverted(int inverted);
    /* 43 */ virtual void SetWaitCallback(WaitCallback callback);
    /* 44 */ virtual void SetFormType(int formType);
    /* 45 */ virtual void SetReadMode(int readMode);
    /* 46 */ virtual void SetReady(bool ready);
    /* 47 */ virtual void SetScanMode(int scanMode);
    /* 48 */ virtual void SetThicknessMode(int host);
    /* 49 */ virtual int SetThicknessLimits(int low, int high);
    /* 50 */ virtual void StackSheet(int stacker);
    /* 51 */ virtual void SendOptionData(const uint8_t* data, uint32_t length);
    /* 52 */ virtual ~OMRScanner();
};

// Every driver module exports this entry point: a new, unopened driver (null if out of memory).
extern "C" {
using OMRScannerCreateFunction = OMRScanner* (*)();
}
#define CORVAN_MODULE_ENTRY extern "C" CORVAN_EXPORT OMRScanner* Create()
