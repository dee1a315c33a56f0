#include "drivers/serial/rs232/RS232Scanner.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "drivers/module/ModuleVersion.h"
#include "drivers/serial/rs232/SheetDecoder.h"

namespace rs232 {
namespace {

constexpr uint8_t EndOfText = 0x04;
constexpr uint8_t DisplayCommand = 0x07;
constexpr uint8_t NotReadyCommand = 0x0E;
constexpr uint8_t Proceed = 0x11;
constexpr uint8_t StackMain = 0x12;
constexpr uint8_t Escape = 0x1B;
constexpr uint8_t Reset = 0x14;
constexpr uint8_t OptionData = 0x19;
constexpr uint8_t Repeat = 0x1A;
constexpr uint8_t ApplicationDownload = 0x1C;
constexpr uint8_t RuntimeDownload = 0x1D;
constexpr uint8_t ReaderSetUp = 0x1E;
constexpr uint8_t PrintPosition = 0x31;
constexpr uint8_t PrintText = 0x32;
constexpr uint8_t EmptyDisplay = 0x60;

// Counts the first reading as well, so ReadReply sends at most four repeat requests.
constexpr int ReplyAttempts = 5;
constexpr int StatusQueries = 5;
constexpr int StatusTimeoutMs = 1000;
constexpr int DownloadTimeoutMs = 5000;
constexpr int ModePolls = 5;
constexpr size_t MaxPrintLength = 63;

// Full status bytes.
constexpr int StReader = 2;
constexpr int StReadErrors = 6;
// Bit 0 of this byte is set while the scanner is not ready; IsReady inverts it.
constexpr int StCommandErrors = 7;
constexpr int StReady = 9;
constexpr int StButton0 = 28;
constexpr int StButton1 = 29;
constexpr int StHold = 34;
// The four configuration letters sit side by side at 44 to 47. SendConfiguration copies them as a
// block and finds the one to replace by its distance from this index.
constexpr int StFeedLetter = 44;
constexpr int StThicknessLetter = 46;
constexpr int StPrintLetter = 47;
constexpr int StScanMode = 48;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Maps a scan mode letter to its index, 'a' to 0 and 'x' to 9, or -1 when it is unknown. The zero
// byte is excluded explicitly because strchr would find the string's terminator and give 10.
int ScanModeIndex(char letter) {
    const char* found = std::strchr(RS232Scanner::ScanModeLetters, letter);
    return letter != '\0' && found != nullptr ? static_cast<int>(found - RS232Scanner::ScanModeLetters) : -1;
}

}  // namespace

// Asks first with a zero timeout for whatever has arrived, and waits up to timeoutMs for a single
// byte only if that gave nothing. The first byte is returned at once and the rest become the
// window for later reads.
uint8_t PortByteSource::Refill(int timeoutMs) {
    size_t got = 0;
    port.Read(chunk, sizeof chunk, &got, 0);
    if (got == 0) {
        chunk[0] = port.ReadByte(timeoutMs);
        got = 1;
    }
    // chunk[0] is already handed out, so the window starts one byte later; after a single-byte
    // read it is empty.
    SetWindow(chunk + 1, chunk + got);
    return chunk[0];
}

RS232Scanner::RS232Scanner(const Profile& profile) : profile(profile), sheetReply(SheetReplyCapacity) {}

RS232Scanner::~RS232Scanner() { Close(); }

void RS232Scanner::RequireOpen() const {
    if (!isOpen) throw NotOpen();
}

// Index 6 is the letter 'o', which only a profile with the optical character reader accepts. Both
// the modes callers ask for and those the scanner reports go through this check.
bool RS232Scanner::ScanModeKnown(int index) const {
    if (index < 0 || index > 9) return false;
    return index != 6 || profile.opticalCharacterReader;
}

// ---- protocol helpers ----

void RS232Scanner::SendTrailer() {
    static const uint8_t trailer[] = {EndOfText, CR, LF};
    port.Write(trailer, sizeof trailer);
}
void RS232Scanner::SendProceed() { port.WriteByte(Proceed); }
void RS232Scanner::SendRepeat() { port.WriteByte(Repeat); }

// Reads one reply and accepts it only if no damaging line error turned up meanwhile; otherwise it
// asks for a repeat, which overwrites the buffer from its start. Exceptions from DecodeReply are
// not caught, so a timeout is never retried here and reaches ReadReplyWaiting.
void RS232Scanner::ReadReply(uint8_t* buffer, size_t capacity, size_t* countOut, int timeoutMs, bool noRetry) {
    port.ClearLineErrors();
    for (int attempt = 0; attempt < ReplyAttempts; ++attempt) {
        *countOut = 0;
        *countOut = DecodeReply(source, buffer, capacity, timeoutMs);
        if ((port.GetLineErrors() & LineDamagedReply) == 0) return;
        // Asked again at most four times: a repeat after the last attempt would leave an
        // unread reply in the way of the next command.
        if (noRetry || attempt == ReplyAttempts - 1) break;
        // Cleared before the repeat is requested, or the old error would condemn the new reply
        // too.
        port.ClearLineErrors();
        SendRepeat();
    }
    throw DeviceReadError();
}

// Turns the byte timeout into a polling interval while a sheet is awaited. Without a callback the
// first timeout goes to the caller. With one, the callback hears WaitBegins, then WaitGoesOn after
// each further timeout, and WaitEnds when a reply arrives or the wait is given up.
void RS232Scanner::ReadReplyWaiting(uint8_t* buffer, size_t capacity, size_t* countOut, int timeoutMs) {
    try {
        ReadReply(buffer, capacity, countOut, timeoutMs, false);
        return;
    } catch (const DeviceReadTimeout&) {
        if (!waitCallback) throw;
    }
    int32_t state = WaitBegins;
    // The result of this first call is not looked at; the callback can stop the wait only from
    // WaitGoesOn, one timeout later at the earliest.
    waitCallback(&state);
    for (;;) {
        try {
            ReadReply(buffer, capacity, countOut, timeoutMs, false);
            state = WaitEnds;
            waitCallback(&state);
            return;
        } catch (const DeviceReadTimeout&) {
            state = WaitGoesOn;
            if (!waitCallback(&state)) {
                state = WaitEnds;
                waitCallback(&state);
                throw DocumentReadAborted();
            }
        }
    }
}

// Sends 's' and the page digit until a reply of the right shape comes, at most five times. The
// buffer must have room for length bytes. Line damage or a timeout ends the query at once, since
// ReadReply is told not to retry and its exceptions pass through.
void RS232Scanner::QueryStatusPage(char digit, uint8_t* buffer, size_t length) {
    // The status pages have no open check of their own; a closed port answers first.
    if (!port.IsOpen()) throw NotOpen();
    if (buffer == nullptr) throw InvalidArgument();
    const uint8_t query[] = {'s', static_cast<uint8_t>(digit)};
    for (int i = 0; i < StatusQueries; ++i) {
        port.Write(query, sizeof query);
        size_t count = 0;
        ReadReply(buffer, length, &count, StatusTimeoutMs, true);
        // The capacity is length and DecodeReply drops what does not fit, so a longer reply passes
        // as well; a shorter one, or one not starting with 's', is queried again.
        if (count == length && buffer[0] == 's') return;
    }
    throw DeviceReadError();
}

void RS232Scanner::ReadFullStatus(uint8_t* status50) {
    std::memset(status50, 0, FullStatusLength);
    QueryStatusPage('0', status50, FullStatusLength);
}

// Sends the mode command and polls the full status until the new letter shows. On entry status50
// must hold a current full status, because its hold byte decides about the proceed; the polls then
// overwrite it, which lets SetScanMode use it for a second switch.
void RS232Scanner::SwitchScanMode(char letter, uint8_t* status50) {
    const uint8_t command[] = {'e', static_cast<uint8_t>(letter)};
    port.Write(command, sizeof command);
    SendTrailer();
    if (status50[StHold] == 'A' || status50[StHold] == 'I') SendProceed();
    // Mode 'a' is not confirmed by polling: the method just waits, and status50 keeps its old
    // contents.
    if (letter == 'a') {
        Sleep(200);
        return;
    }
    for (int i = 0; i < ModePolls; ++i) {
        ReadFullStatus(status50);
        if (status50[StScanMode] == static_cast<uint8_t>(letter)) return;
        Sleep(100);
    }
    throw SetScanModeError();
}

// 'e', the family's first byte, configuration letters 1..4 with one replaced, trailer.
void RS232Scanner::SendConfiguration(const uint8_t* status50, int letterIndex, char wanted) {
    uint8_t command[6];
    command[0] = 'e';
    // Series8 expects the current scan mode letter here, so that a configuration change leaves the
    // mode as it is; the other families get a space.
    command[1] = Series8() ? status50[StScanMode] : ' ';
    for (int i = 0; i < 4; ++i) command[2 + i] = status50[StFeedLetter + i];
    // For the thickness letter, index 46, this is command[4]. The other three letters go back
    // unchanged, since the command carries all four.
    command[2 + (letterIndex - StFeedLetter)] = static_cast<uint8_t>(wanted);
    port.Write(command, sizeof command);
    SendTrailer();
}

// Throws for the first error found, so the order sets the precedence: skew and thickness come
// before the command errors. With command errors 0x0A, for example, the jam is reported and the
// empty hopper is not.
void RS232Scanner::CheckReadStatus(const uint8_t* status50) {
    const uint8_t readErrors = status50[StReadErrors];
    const uint8_t commandErrors = status50[StCommandErrors];
    if (readErrors & 0x02) throw CommandSkewError();
    if (readErrors & 0x01) throw CommandThicknessError();
    if (commandErrors & 0x08) throw CommandJamError();
    if (commandErrors & 0x02) throw CommandInputHopperEmptyError();
    if (commandErrors & 0x01) throw CommandNotReadyError();
    if (commandErrors & 0x04) throw CommandReadHeadError();
}

// Brings the stored read mode and form type to the scanner: it reads status page 8, patches the
// bytes concerned, sends them and reads the page back to compare. Read mode 5 and form type 0
// leave the scanner's own values alone, so returning to them does not undo a setting sent earlier.
void RS232Scanner::ApplyReadModeAndFormType() {
    if (readMode == 5 && formType == 0) return;
    uint8_t wanted[6] = {};
    QueryStatusPage('8', wanted, sizeof wanted);
    // Read mode 6 becomes '1' and 10 becomes '5'. The form type digit below goes into two bytes,
    // so type 2 gives '2' in both.
    if (readMode != 5) wanted[1] = static_cast<uint8_t>('1' + (readMode - 6));
    if (formType != 0) wanted[2] = wanted[3] = static_cast<uint8_t>('0' + formType);
    const uint8_t command[] = {ReaderSetUp, '0', wanted[1], wanted[2], wanted[3], EndOfText};
    port.Write(command, sizeof command);
    uint8_t shown[6] = {};
    QueryStatusPage('8', shown, sizeof shown);
    if (std::memcmp(wanted, shown, sizeof wanted) != 0) throw SetReadModeError();
}

// ---- operations ----

int RS232Scanner::Open(int portIndex, const PortSettings& settings) {
    if (isOpen) throw AlreadyOpen();
    port.Open(portIndex, SerialSettings(settings, 0), SerialTimeouts{});
    source.Discard();
    // Set before the first exchange, so if the status query below throws, the object still counts
    // as open and Close will close the port.
    isOpen = true;
    port.WriteByte(Reset);
    Sleep(200);
    SendTrailer();
    uint8_t status[FullStatusLength];
    ReadFullStatus(status);
    const uint8_t bits = status[StReader];
    // Lower bits win where several are set: bits 0x03 give option 1 with Bits0And1, but 2 with
    // Bit1Only, which ignores bit 0.
    switch (profile.reader) {
    case ReaderMapping::Bit1Only: readerOption = (bits & 0x02) ? 2 : 0; break;
    case ReaderMapping::Bits0And1: readerOption = (bits & 0x01) ? 1 : (bits & 0x02) ? 2 : 0; break;
    case ReaderMapping::Bits0To2: readerOption = (bits & 0x01) ? 1 : (bits & 0x02) ? 2 : (bits & 0x04) ? 3 : 0; break;
    }
    return 0;
}

// Closing twice is harmless: the second call finds isOpen false and returns 0. The flag falls
// before the port is closed, so it is down even if that call fails.
int RS232Scanner::Close() {
    if (!isOpen) return 0;
    isOpen = false;
    source.Discard();
    return port.Close();
}

// A null text sends the EmptyDisplay byte and its length is ignored. A text of length 0 sends
// nothing between the command and its end byte.
void RS232Scanner::Display(const char* text, int length) {
    RequireOpen();
    if (text != nullptr && length < 0) throw InvalidArgument();
    port.WriteByte(DisplayCommand);
    if (text != nullptr) {
        if (length > 0) port.Write(text, static_cast<size_t>(length));
    } else {
        port.WriteByte(EmptyDisplay);
    }
    port.WriteByte(EndOfText);
}

bool RS232Scanner::IsDisplayButtonPressed(int button) {
    RequireOpen();
    if (button != 0 && button != 1) throw InvalidArgument();
    uint8_t status[FullStatusLength];
    ReadFullStatus(status);
    return (status[button == 0 ? StButton0 : StButton1] & 0x02) != 0;
}

// Position 0 means no position command at all. Others go out as decimal digits, and text beyond 63
// bytes is cut off without an error.
void RS232Scanner::Print(const char* text, int length, int position) {
    RequireOpen();
    if (length < 0 || (text == nullptr && length > 0)) throw InvalidArgument();
    if (position != 0) {
        // The cast makes a negative position a huge unsigned number, so -1 is sent as 63, just
        // like 100.
        const unsigned shown = std::min(static_cast<unsigned>(position), 63u);
        port.WriteByte(PrintPosition);
        port.WriteFormatted("%u", shown);
        port.WriteByte(EndOfText);
    }
    port.WriteByte(PrintText);
    const size_t n = std::min(static_cast<size_t>(length), MaxPrintLength);
    if (n > 0) port.Write(text, n);
    port.WriteByte(EndOfText);
}

void RS232Scanner::SendOptionData(const uint8_t* data, uint32_t length) {
    RequireOpen();
    if (data == nullptr && length > 0) throw InvalidArgument();
    port.WriteByte(OptionData);
    if (length > 0) port.Write(data, length);
    port.WriteByte(EndOfText);
}

void RS232Scanner::SetReady(bool ready) {
    RequireOpen();
    port.WriteByte(ready ? 'r' : NotReadyCommand);
    Sleep(100);
}

// Stacker 0 passes the check but sends nothing, leaving the sheet where it is. Stacker 2 is the
// same command as stacker 1 with an escape byte in front.
void RS232Scanner::StackSheet(int stacker) {
    RequireOpen();
    if (stacker < 0 || stacker > 2 || (stacker == 2 && !profile.selectStacker)) throw InvalidArgument();
    if (stacker == 1) {
        port.WriteByte(StackMain);
    } else if (stacker == 2) {
        const uint8_t command[] = {Escape, StackMain};
        port.Write(command, sizeof command);
    }
}

// Takes the scanner out of ready and then stacks the sheet. Stacker -1 picks the default, which is
// 2 where the model has a second stacker and 1 elsewhere; 0 is refused, although StackSheet
// accepts it.
void RS232Scanner::FlushTransport(int stacker) {
    RequireOpen();
    if (profile.selectStacker) {
        if (stacker != 1 && stacker != 2 && stacker != -1) throw InvalidArgument();
        if (stacker == -1) stacker = 2;
    } else {
        if (stacker != 1 && stacker != -1) throw InvalidArgument();
        stacker = 1;
    }
    SetReady(false);
    Sleep(50);
    StackSheet(stacker);
}

bool RS232Scanner::IsReady() {
    RequireOpen();
    uint8_t status[FullStatusLength];
    ReadFullStatus(status);
    return (status[StReady] & 0x01) == 0;
}

bool RS232Scanner::IsHostThicknessMode() {
    RequireOpen();
    uint8_t status[FullStatusLength];
    ReadFullStatus(status);
    return status[StThicknessLetter] == 'h';
}

bool RS232Scanner::IsPrintInverted() {
    RequireOpen();
    uint8_t status[FullStatusLength];
    ReadFullStatus(status);
    return status[StPrintLetter] == '2';
}

// Throws when the scanner reports a letter outside the table, or 'o' on a model without the
// optical character reader, rather than return an index that SetScanMode would refuse.
int RS232Scanner::GetScanMode() {
    RequireOpen();
    uint8_t status[FullStatusLength];
    ReadFullStatus(status);
    const int index = ScanModeIndex(static_cast<char>(status[StScanMode]));
    if (!ScanModeKnown(index)) throw UnexpectedError();
    return index;
}

// Only FromStatus costs an exchange with the scanner; the other two are answered from the profile,
// though the port must be open for them too.
bool RS232Scanner::IsManualFeed() {
    RequireOpen();
    switch (profile.feed) {
    case FeedMode::AlwaysAutomatic: return false;
    case FeedMode::AlwaysManual: return true;
    case FeedMode::FromStatus: break;
    }
    uint8_t status[FullStatusLength];
    ReadFullStatus(status);
    return status[StFeedLetter] == 'm';
}

Model RS232Scanner::GetModel() { return profile.model; }

int RS232Scanner::GetReaderOption() {
    RequireOpen();
    return readerOption;
}

// Changes one configuration letter, and only when the scanner's full status shows another.
void RS232Scanner::SetConfigurationLetter(int letterIndex, char wanted) {
    uint8_t status[FullStatusLength];
    ReadFullStatus(status);
    if (status[letterIndex] == static_cast<uint8_t>(wanted)) return;
    SendConfiguration(status, letterIndex, wanted);
}

void RS232Scanner::SetThicknessMode(int host) {
    RequireOpen();
    if (host != 0 && host != 1) throw InvalidArgument();
    const char wanted = host ? 'h' : 's';
    SetConfigurationLetter(StThicknessLetter, wanted);
}

void RS232Scanner::SetPrintInverted(int inverted) {
    RequireOpen();
    if (inverted != 0 && inverted != 1) throw InvalidArgument();
    const char wanted = inverted ? '2' : '1';
    SetConfigurationLetter(StPrintLetter, wanted);
}

// The family is checked before the port, so a model outside Series8 gets FunctionNotImplemented
// even while closed.
void RS232Scanner::SetManualFeed(int manual) {
    if (!Series8()) throw FunctionNotImplemented();
    RequireOpen();
    if (manual != 0 && manual != 1) throw InvalidArgument();
    const char wanted = manual ? 'm' : 's';
    SetConfigurationLetter(StFeedLetter, wanted);
}

// Goes through mode 'w' between any two other modes: from 'd' to 'n' it sends 'w' and then 'n'.
// Starting from or ending in 'w' takes one switch, and asking for the current mode takes none.
void RS232Scanner::SetScanMode(int scanMode) {
    RequireOpen();
    if (!ScanModeKnown(scanMode)) throw InvalidArgument();
    const char wanted = ScanModeLetters[scanMode];
    uint8_t status[FullStatusLength];
    ReadFullStatus(status);
    if (status[StScanMode] == static_cast<uint8_t>(wanted)) return;
    if (status[StScanMode] != 'w') SwitchScanMode('w', status);
    if (wanted != 'w') SwitchScanMode(wanted, status);
}

void RS232Scanner::SetWaitCallback(WaitCallback callback) { waitCallback = std::move(callback); }

// Sends the image in mode 8 ('w'), switches to mode 7 ('t') and then reads the verdict, a reply
// starting with 'G'. The scanner is left not ready and in mode 7; the former state is not
// restored.
void RS232Scanner::DownloadApplication(const uint8_t* image, uint32_t length, uint8_t* reply, uint32_t replySize,
                                       uint32_t* replyCount, DownloadProgressCallback progress) {
    RequireOpen();
    if ((image == nullptr && length > 0) || (reply == nullptr && replySize > 0)) throw InvalidArgument();
    SetReady(false);
    SetScanMode(8);
    DownloadProgress state;
    state.total = length;
    if (progress) {
        state.state = DownloadProgress::Started;
        state.position = 0;
        progress(&state);
    }
    port.WriteByte(ApplicationDownload);
    // The progress is reported after every 256th byte; the bytes in between go in one write.
    uint32_t sent = 0;
    // With 600 bytes the writes are 257, 256 and 87 long, and progress is reported at 256 and 512,
    // then at 600 as Finished.
    while (sent < length) {
        const uint32_t nextMark = (sent / 256 + 1) * 256;  // first multiple of 256 above sent-1
        const uint32_t stop = std::min(length, nextMark + 1);
        port.Write(image + sent, stop - sent);
        sent = stop;
        // The second test keeps an image of one byte from reporting position 0 again.
        if (progress && (sent - 1) % 256 == 0 && sent - 1 != 0) {
            state.state = DownloadProgress::InProgress;
            state.position = sent - 1;
            progress(&state);
        }
    }
    SendTrailer();
    if (progress) {
        state.state = DownloadProgress::Finished;
        state.position = length;
        progress(&state);
    }
    SetScanMode(7);
    SendProceed();
    uint8_t local[256];
    // The verdict must be read even when the caller wants no reply, so a local buffer stands in.
    uint8_t* into = reply != nullptr ? reply : local;
    const size_t capacity = reply != nullptr ? replySize : sizeof local;
    size_t count = 0;
    ReadReply(into, capacity, &count, DownloadTimeoutMs, false);
    // Stored before the verdict is judged, so a caller who catches the exception still has the
    // reply and its length.
    if (replyCount != nullptr) *replyCount = static_cast<uint32_t>(count);
    SendProceed();
    // An empty reply (or no room for one) is no acceptance either.
    if (count == 0 || into[0] != 'G') throw DownloadApplicationTranslationError();
}

// Works like DownloadApplication, but sends command byte and data in one write and reads the
// verdict in mode 1 ('d'). A refusal is always followed by a proceed; after success the caller
// decides with proceedAfter.
void RS232Scanner::DownloadRuntimeParameters(const uint8_t* data, uint32_t length, uint8_t* reply, uint32_t replySize,
                                             uint32_t* replyCount, bool proceedAfter) {
    RequireOpen();
    if ((data == nullptr && length > 0) || (reply == nullptr && replySize > 0)) throw InvalidArgument();
    SetReady(false);
    SetScanMode(8);
    std::vector<uint8_t> block(length + 1);
    block[0] = RuntimeDownload;
    if (length > 0) std::memcpy(block.data() + 1, data, length);
    port.Write(block.data(), block.size());
    SendTrailer();
    SetScanMode(1);
    SendProceed();
    uint8_t local[256];
    uint8_t* into = reply != nullptr ? reply : local;
    const size_t capacity = reply != nullptr ? replySize : sizeof local;
    size_t count = 0;
    ReadReply(into, capacity, &count, DownloadTimeoutMs, false);
    if (replyCount != nullptr) *replyCount = static_cast<uint32_t>(count);
    if (count == 0 || into[0] != 'G') {
        SendProceed();
        throw DownloadRuntimeParameterError();
    }
    if (proceedAfter) SendProceed();
}

// Reads one sheet, stacks it and only then looks at the status, so the sheet has left for its
// stacker even when an error is thrown. The record is emptied at the start and decoded before the
// error check, so a caller who catches a status error still finds what was read.
int RS232Scanner::ReadSheet(SheetRecord* record, int stacker, bool) {
    RequireOpen();
    if (stacker < 0 || stacker > 2 || (stacker == 2 && !profile.selectStacker)) throw InvalidArgument();
    if (record != nullptr) record->Clear();
    if (Lucen()) ApplyReadModeAndFormType();
    SendProceed();
    size_t count = 0;
    if (profile.waitsForSheet)
        ReadReplyWaiting(sheetReply.data(), sheetReply.size(), &count, profile.sheetByteTimeoutMs);
    else
        ReadReply(sheetReply.data(), sheetReply.size(), &count, profile.sheetByteTimeoutMs, false);
    StackSheet(stacker);
    uint8_t status[FullStatusLength];
    ReadFullStatus(status);
    if (record != nullptr) DecodeSheetReply(sheetReply.data(), count, status, *record);
    CheckReadStatus(status);
    // The four low bits have all thrown by now, so a returned value can only have bits 4 to 7 set.
    return status[StCommandErrors];
}

// Hands over the decoded reply bytes without interpreting them. Unlike ReadSheet it waits with the
// callback on every model, and it checks the status before stacking, so after a status error the
// sheet has not been sent to a stacker.
int RS232Scanner::ReadSheetRaw(uint8_t* buffer, uint32_t size, uint32_t* count, int timeoutMs, int stacker) {
    RequireOpen();
    if ((buffer == nullptr && size > 0) || stacker < 0 || stacker > 2 || (stacker == 2 && !profile.selectStacker))
        throw InvalidArgument();
    SendProceed();
    size_t received = 0;
    uint8_t none;
    ReadReplyWaiting(buffer != nullptr ? buffer : &none, size, &received, timeoutMs);
    if (count != nullptr) *count = static_cast<uint32_t>(received);
    uint8_t status[FullStatusLength];
    ReadFullStatus(status);
    CheckReadStatus(status);
    StackSheet(stacker);
    return status[StCommandErrors];
}

void RS232Scanner::GetStatus(uint8_t* status50) {
    if (Series8()) throw FunctionNotImplemented();
    QueryStatusPage('0', status50, FullStatusLength);
}
// Asks for the same page as GetStatus; the two differ only in the family they serve, as do the
// short status pair.
void RS232Scanner::GetStatus6(uint8_t* status50) {
    if (!Series8()) throw FunctionNotImplemented();
    QueryStatusPage('0', status50, FullStatusLength);
}
void RS232Scanner::GetShortStatus(uint8_t* status3) {
    if (Series8()) throw FunctionNotImplemented();
    QueryStatusPage('1', status3, 3);
}
void RS232Scanner::GetShortStatus6(uint8_t* status3) {
    if (!Series8()) throw FunctionNotImplemented();
    QueryStatusPage('1', status3, 3);
}
void RS232Scanner::GetStatusPage3(uint8_t* status4) { QueryStatusPage('3', status4, 4); }
void RS232Scanner::GetReadModeStatus(uint8_t* status6) {
    if (!Lucen()) throw FunctionNotImplemented();
    QueryStatusPage('8', status6, 6);
}

int RS232Scanner::GetFormType() {
    if (!Lucen()) throw FunctionNotImplemented();
    return formType;
}
int RS232Scanner::GetReadMode() {
    if (!Lucen()) throw FunctionNotImplemented();
    return readMode;
}
// Only stores the value; ReadSheet sends it before the next sheet. The same holds for SetReadMode.
void RS232Scanner::SetFormType(int value) {
    if (!Lucen()) throw FunctionNotImplemented();
    RequireOpen();
    if (value < 0 || value > 2) throw InvalidArgument();
    formType = value;
}
void RS232Scanner::SetReadMode(int value) {
    if (!Lucen()) throw FunctionNotImplemented();
    RequireOpen();
    if (value < 5 || value > 10) throw InvalidArgument();
    readMode = value;
}

// Sends the set-up in mode 8, reads the verdict in mode 6 and returns to the mode found at the
// start. Font 2 with spaces and not inverted goes out as F3S1M0 after the command byte.
int RS232Scanner::SetOpticalCharacterReaderMode(int font, bool spaces, bool inverted) {
    if (!profile.opticalCharacterReader) throw FunctionNotImplemented();
    RequireOpen();
    if (font < 0 || font > 3) throw InvalidArgument();
    const int previous = GetScanMode();
    SetScanMode(8);
    const uint8_t command[] = {ReaderSetUp,
                               'F',
                               static_cast<uint8_t>('1' + font),
                               'S',
                               static_cast<uint8_t>(spaces ? '1' : '0'),
                               'M',
                               static_cast<uint8_t>(inverted ? '1' : '0')};
    port.Write(command, sizeof command);
    SendTrailer();
    SetScanMode(6);
    SendProceed();
    uint8_t reply[10] = {};
    size_t count = 0;
    ReadReply(reply, sizeof reply, &count, DownloadTimeoutMs, false);
    SendProceed();
    // Restored before the verdict is judged, so a refused set-up also leaves the scanner in its
    // earlier mode.
    SetScanMode(previous);
    if (count == 0 || reply[0] != 'G') throw SetOpticalCharacterReaderModeError();
    return 0;
}

void RS232Scanner::GetDriverVersion(char* buffer, size_t size) { corvan::CopyOwnModuleVersion(buffer, size); }

}  // namespace rs232
