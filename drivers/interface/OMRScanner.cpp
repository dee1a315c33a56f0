/*
 * Builds the exception objects a scanner driver can throw and gives the driver operations their
 * default bodies. An error keeps its text and an optional detail as two consecutive C strings in
 * one fixed buffer. Constructors run from base to derived, each formatting its own text over the
 * one before, so the most derived text is what remains. Writing a text clears all that follows it,
 * so a detail has to come last; constructors that take one first delegate to the constructor that
 * sets the message. Apart from Close, the default operations throw FunctionNotImplemented, so a
 * driver overrides just what it supports.
 */
#include "drivers/interface/OMRScanner.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// The limit counts characters without the terminator: 1023 gives vsnprintf 1024 bytes, and 2047
// gives it the whole buffer. The arguments must not point into message itself, because it is
// overwritten while they are being read.
void OMRScanner::Error::SetMessage(size_t limit, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const size_t size = limit + 1 < MessageSize ? limit + 1 : MessageSize;
    vsnprintf(message, size, format, args);
    va_end(args);
    // Nothing of an earlier, longer text may be taken for a detail.
    const size_t used = strlen(message) + 1;
    // Without this, building a CommandJamError would leave a false detail: "Command Jam Error" (17
    // characters) is written over "Unknown Command Error" (21), and Detail() would return the
    // leftover "ror" from index 18. When the text fills the buffer, used equals MessageSize and
    // nothing is cleared.
    memset(message + used, 0, MessageSize - used);
}

// Relies on SetMessage having run, since the end of the text marks where the detail begins. After
// "Device Setup Error" (18 characters) it starts at index 19 and may hold 2027 characters plus the
// terminator. A later SetMessage would erase it.
void OMRScanner::Error::SetDetail(const char* format, ...) {
    const size_t start = strlen(message) + 1;
    if (start + 1 >= MessageSize) return;  // no room left after the text
    va_list args;
    va_start(args, format);
    // The size is one less than the room left, so the zero that SetMessage put in the buffer's
    // last byte is not touched.
    vsnprintf(message + start, MessageSize - start - 1, format, args);
    va_end(args);
}

// The result points into this object and lives no longer than it does. Without a detail it lands
// on the cleared bytes behind the text and so is an empty string. A text of 2047 characters puts
// start at 2048, past the buffer, hence the separate empty literal.
const char* OMRScanner::Error::Detail() const {
    const size_t start = strnlen(message, MessageSize) + 1;
    return start < MessageSize ? message + start : "";
}

namespace {
// The system's text for an error number (GNU strerror_r may return a static string).
const char* SystemText(int errorNumber, char* buffer, size_t size) { return strerror_r(errorNumber, buffer, size); }
// Passing null for %s is undefined in the printf family, so optional strings go through here
// before they are formatted.
const char* Text(const char* text) { return text != nullptr ? text : ""; }
}  // namespace

// The "%s" format keeps a percent sign in a fixed text from being read as a conversion. This text
// survives only where no derived constructor writes its own.
OMRScanner::Error::Error() { SetMessage(MessageSize - 1, "%s", "Unknown Error"); }
// Defined here and not inline: under the ABI that GCC and Clang use on Linux, this places the
// class's virtual table and type information in this object file.
OMRScanner::Error::~Error() = default;

// Defines the constructor and destructor for a class declared with CORVAN_DECLARE_ERROR, which
// also names its base. A new plain error needs an entry in both lists; errors that take arguments
// are written out by hand below.
#define CORVAN_DEFINE_ERROR(Name, Text)                                   \
    OMRScanner::Name::Name() { SetMessage(MessageSize - 1, "%s", Text); } \
    OMRScanner::Name::~Name() = default;

CORVAN_DEFINE_ERROR(UnexpectedError, "Unexpected Error")
CORVAN_DEFINE_ERROR(NotOpen, "Unexpected Port Not Open Error")
CORVAN_DEFINE_ERROR(AlreadyOpen, "Unexpected Port Already Open Error")
CORVAN_DEFINE_ERROR(InvalidArgument, "Unexpected Invalid Argument Error")
CORVAN_DEFINE_ERROR(FunctionNotImplemented, "Function Not Implemented Error")
CORVAN_DEFINE_ERROR(DeviceError, "Unknown Device Error")
CORVAN_DEFINE_ERROR(DeviceReadError, "Device Read Error")
CORVAN_DEFINE_ERROR(ProtocolError, "Unknown Device Protocol Error")
CORVAN_DEFINE_ERROR(ScannerError, "Unknown Scanner Error")
CORVAN_DEFINE_ERROR(DownloadError, "Download Error")
CORVAN_DEFINE_ERROR(DownloadApplicationTranslationError, "Download Application Translation Error")
CORVAN_DEFINE_ERROR(DownloadRuntimeParameterError, "Download Runtime Parameter Error")
CORVAN_DEFINE_ERROR(ImageError, "Image Error")
CORVAN_DEFINE_ERROR(SetReadModeError, "Set Read Mode Error")
CORVAN_DEFINE_ERROR(SetScanModeError, "Set Scan Mode Error")
CORVAN_DEFINE_ERROR(SetOpticalCharacterReaderModeError, "Set Optical Character Reader Mode Error")
CORVAN_DEFINE_ERROR(DocumentReadError, "Document Read Error")
CORVAN_DEFINE_ERROR(DocumentReadAborted, "Document Read Aborted")
CORVAN_DEFINE_ERROR(CommandError, "Unknown Command Error")
CORVAN_DEFINE_ERROR(CommandNotReadyError, "Command Not Ready Error")
CORVAN_DEFINE_ERROR(CommandInputHopperEmptyError, "Command Input Hopper Empty Error")
CORVAN_DEFINE_ERROR(CommandJamError, "Command Jam Error")
CORVAN_DEFINE_ERROR(CommandThicknessError, "Command Thickness Error")
CORVAN_DEFINE_ERROR(CommandSkewError, "Command Skew Error")
CORVAN_DEFINE_ERROR(CommandReadHeadError, "Command Read Head Error")
CORVAN_DEFINE_ERROR(CommandStackerFullError, "Command Stacker Full Error")
CORVAN_DEFINE_ERROR(ReadHeadError, "Read Head Error")
CORVAN_DEFINE_ERROR(ReadHeadLightCheckError, "Read Head Light Check Error")
CORVAN_DEFINE_ERROR(ReadHeadDarkCheckError, "Read Head Dark Check Error")
#undef CORVAN_DEFINE_ERROR

OMRScanner::OSError::OSError() : OSError(errno) {}
// The default constructor delegates here with errno as the argument, so the number is read before
// the base constructor starts formatting and could change it.
OMRScanner::OSError::OSError(int errorNumber) {
    char text[512];
    SetMessage(MessageSize - 1, "OS Error %d: %s", errorNumber, SystemText(errorNumber, text, sizeof text));
}
// Delegation finishes the message before the detail is added. For error 2 on Linux the message is
// "OS Error 2: No such file or directory", and the detail repeats the system text after the device
// and call.
OMRScanner::OSError::OSError(int errorNumber, const char* device, const char* call) : OSError(errorNumber) {
    char text[512];
    SetDetail("%s: %s failed: %s", Text(device), Text(call), SystemText(errorNumber, text, sizeof text));
}
OMRScanner::OSError::~OSError() = default;

OMRScanner::DeviceSetupError::DeviceSetupError() { SetMessage(MessageSize - 1, "%s", "Device Setup Error"); }
OMRScanner::DeviceSetupError::DeviceSetupError(const char* device, const char* call, int errorNumber)
    : DeviceSetupError() {
    char text[512];
    // Zero means the call gave no error number; looking it up would append a misleading "Success"
    // to a failure.
    if (errorNumber != 0)
        SetDetail("%s: %s failed: %s", Text(device), Text(call), SystemText(errorNumber, text, sizeof text));
    else
        SetDetail("%s: %s failed", Text(device), Text(call));
}
OMRScanner::DeviceSetupError::~DeviceSetupError() = default;

OMRScanner::DeviceWriteTimeout::DeviceWriteTimeout() { SetMessage(MessageSize - 1, "%s", "Device Write Timeout"); }
// The message stays the same for every timeout; the counts go to the detail, for example "write
// timed out after 10 of 64 bytes" behind the device name.
OMRScanner::DeviceWriteTimeout::DeviceWriteTimeout(const char* device, size_t written, size_t count)
    : DeviceWriteTimeout() {
    SetDetail("%s: write timed out after %zu of %zu bytes", Text(device), written, count);
}
OMRScanner::DeviceWriteTimeout::~DeviceWriteTimeout() = default;

// Keeps its own copy of the name, cut to 259 characters, so device stays readable after the
// caller's string is gone. The message is made from that copy and is at most 21 + 259 = 280
// characters, well inside the limit.
OMRScanner::DeviceOpenError::DeviceOpenError(const char* deviceText) {
    snprintf(device, DeviceSize, "%s", deviceText ? deviceText : "");
    SetMessage(1023, "Device Open Error on %s", device);
}
OMRScanner::DeviceOpenError::~DeviceOpenError() = default;

// Uses the full buffer, unlike its neighbours' 1023. A very long path could therefore leave no
// room for a detail, and this class sets none.
OMRScanner::DeviceReadTimeout::DeviceReadTimeout(const char* devicePath) {
    SetMessage(2047, "Device Read Timeout on %s", devicePath ? devicePath : "");
}
OMRScanner::DeviceReadTimeout::~DeviceReadTimeout() = default;

// The 1023 limit leaves at least half of the buffer for the detail that the two overloads below
// add.
OMRScanner::EndOfOperationTimeout::EndOfOperationTimeout(const char* where) {
    SetMessage(1023, "End Of Operation Timeout on %s", where ? where : "");
}
OMRScanner::EndOfOperationTimeout::EndOfOperationTimeout(const char* where, int command, int waitedMs)
    : EndOfOperationTimeout(where) {
    // A negative command means there is none to name. Otherwise it is shown as at least two hex
    // digits: 5 becomes "command 05h".
    if (command >= 0)
        SetDetail("command %02Xh not ended within %d ms", static_cast<unsigned>(command), waitedMs);
    else
        SetDetail("no end of operation within %d ms", waitedMs);
}
// Told apart from the overload above by the type of the third argument, and here the second one is
// the waiting time, not a command. A literal 0 for stillBusy would select the other overload;
// nullptr selects this one and prints an empty list.
OMRScanner::EndOfOperationTimeout::EndOfOperationTimeout(const char* where, int waitedMs, const char* stillBusy)
    : EndOfOperationTimeout(where) {
    SetDetail("sheet read not ended within %d ms; still busy: %s", waitedMs, Text(stillBusy));
}
OMRScanner::EndOfOperationTimeout::~EndOfOperationTimeout() = default;

OMRScanner::ProtocolNAKError::ProtocolNAKError(const char* devicePath) {
    SetMessage(1023, "Protocol received NAK Error on %s", devicePath ? devicePath : "");
}
// The refused command appears only in the detail, so code comparing the message sees the same text
// from both constructors.
OMRScanner::ProtocolNAKError::ProtocolNAKError(const char* devicePath, unsigned command)
    : ProtocolNAKError(devicePath) {
    SetDetail("command %02Xh refused", command);
}
OMRScanner::ProtocolNAKError::~ProtocolNAKError() = default;

OMRScanner::ProtocolACKTimeoutError::ProtocolACKTimeoutError(const char* devicePath) {
    SetMessage(1023, "Wait for ACK Timeout Error on %s", devicePath ? devicePath : "");
}
// waitedMs is only reported here; the waiting itself is the thrower's business.
OMRScanner::ProtocolACKTimeoutError::ProtocolACKTimeoutError(const char* devicePath, unsigned command, int waitedMs)
    : ProtocolACKTimeoutError(devicePath) {
    SetDetail("command %02Xh not acknowledged within %d ms", command, waitedMs);
}
OMRScanner::ProtocolACKTimeoutError::~ProtocolACKTimeoutError() = default;

// The received value comes first, before the device path. The message prints it without padding,
// while the detail of the overload below uses two digits: 5 reads "Got 5" in one and "05h" in the
// other.
OMRScanner::ProtocolACKExpectedError::ProtocolACKExpectedError(unsigned received, const char* devicePath) {
    SetMessage(1023, "Protocol ACK Not Received Error (Got %0X) on %s", received, devicePath ? devicePath : "");
}
OMRScanner::ProtocolACKExpectedError::ProtocolACKExpectedError(unsigned received, const char* devicePath,
                                                               unsigned command)
    : ProtocolACKExpectedError(received, devicePath) {
    SetDetail("command %02Xh answered with %02Xh", command, received);
}
OMRScanner::ProtocolACKExpectedError::~ProtocolACKExpectedError() = default;

// ---- Defaults: an operation a driver lacks is an error, never undefined behaviour. ----
[[noreturn]] static void NotImplemented() { throw OMRScanner::FunctionNotImplemented(); }

// Does not throw, unlike the other defaults, so cleanup code can call it on a driver that has no
// port to close; 0 says that none was closed.
int OMRScanner::Close() { return 0; }
void OMRScanner::Display(const char*, int) { NotImplemented(); }
// NotImplemented is declared [[noreturn]], which is why this and the other functions with a result
// need no return statement.
bool OMRScanner::IsDisplayButtonPressed(int) { NotImplemented(); }
void OMRScanner::DownloadApplication(const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t*,
                                     DownloadProgressCallback) {
    NotImplemented();
}
void OMRScanner::DownloadRuntimeParameters(const uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t*, bool) {
    NotImplemented();
}
void OMRScanner::FlushTransport(int) { NotImplemented(); }
ScannerController* OMRScanner::GetController(int) { NotImplemented(); }
bool OMRScanner::IsManualFeed() { NotImplemented(); }
Model OMRScanner::GetModel() { NotImplemented(); }
int OMRScanner::GetReaderOption() { NotImplemented(); }
bool OMRScanner::IsPrePick() { NotImplemented(); }
bool OMRScanner::IsPrintInverted() { NotImplemented(); }
int OMRScanner::GetFormType() { NotImplemented(); }
int OMRScanner::GetReadMode() { NotImplemented(); }
bool OMRScanner::IsReady() { NotImplemented(); }
int OMRScanner::GetScanMode() { NotImplemented(); }
bool OMRScanner::IsHostThicknessMode() { NotImplemented(); }
void OMRScanner::GetDriverVersion(char*, size_t) { NotImplemented(); }
void OMRScanner::OpenUSB(int, bool) { NotImplemented(); }
int OMRScanner::Open(int, const PortSettings&) { NotImplemented(); }
void OMRScanner::Print(const char*, int, int) { NotImplemented(); }
// The throw comes before anything is stored, so the caller's buffer and count keep their earlier
// values. The same holds for the status queries below.
int OMRScanner::ReadSheetRaw(uint8_t*, uint32_t, uint32_t*, int, int) { NotImplemented(); }
int OMRScanner::ReadSheet(SheetRecord*, int, bool) { NotImplemented(); }
void OMRScanner::GetReadModeStatus(uint8_t*) { NotImplemented(); }
void OMRScanner::GetShortStatus6(uint8_t*) { NotImplemented(); }
void OMRScanner::GetStatus6(uint8_t*) { NotImplemented(); }
void OMRScanner::GetShortStatus(uint8_t*) { NotImplemented(); }
void OMRScanner::GetStatus(uint8_t*) { NotImplemented(); }
// Throwing keeps a missing status query from being mistaken for a result of 0.
int OMRScanner::GetStatus21(uint8_t*) { NotImplemented(); }
int OMRScanner::GetReadHeadStatus21(uint8_t*) { NotImplemented(); }
int OMRScanner::GetBedStatus21(uint8_t*) { NotImplemented(); }
int OMRScanner::GetStatus15(uint8_t*) { NotImplemented(); }
int OMRScanner::GetReadHeadStatus15(uint8_t*) { NotImplemented(); }
int OMRScanner::GetBedStatus15(uint8_t*) { NotImplemented(); }
int OMRScanner::GetStatus10(uint8_t*) { NotImplemented(); }
int OMRScanner::GetReadHeadStatus10(uint8_t*) { NotImplemented(); }
int OMRScanner::GetBedStatus10(uint8_t*) { NotImplemented(); }
void OMRScanner::GetStatusPage3(uint8_t*) { NotImplemented(); }
void OMRScanner::SuppressHeadBreak(bool) { NotImplemented(); }
void OMRScanner::SetManualFeed(int) { NotImplemented(); }
int OMRScanner::SetOpticalCharacterReaderMode(int, bool, bool) { NotImplemented(); }
void OMRScanner::SetPrePick(bool) { NotImplemented(); }
void OMRScanner::SetPrintInverted(int) { NotImplemented(); }
void OMRScanner::SetWaitCallback(WaitCallback) { NotImplemented(); }
void OMRScanner::SetFormType(int) { NotImplemented(); }
void OMRScanner::SetReadMode(int) { NotImplemented(); }
void OMRScanner::SetReady(bool) { NotImplemented(); }
void OMRScanner::SetScanMode(int) { NotImplemented(); }
void OMRScanner::SetThicknessMode(int) { NotImplemented(); }
int OMRScanner::SetThicknessLimits(int, int) { NotImplemented(); }
void OMRScanner::StackSheet(int) { NotImplemented(); }
// The order of these definitions is free; the slot of each operation follows from its place in the
// class declaration.
void OMRScanner::SendOptionData(const uint8_t*, uint32_t) { NotImplemented(); }
OMRScanner::~OMRScanner() = default;
