/*
 * Drives one scanner over four serial links (bed, top head, bottom head, printer) plus an optional
 * bar code reader on its own port. OpenUSB must succeed first, since the operations that talk to
 * the scanner throw NotOpen until then. Commands and status requests are mostly one command byte
 * on a link, then any data, then a bounded wait for the end of the operation. ReadSheet ties the
 * parts together: it starts the heads, feeds the sheet, gathers both streams, stacks, reads the
 * statuses, fills the record and only then turns status bits into exceptions. Settings such as the
 * read mode, pre-pick and the reader option are kept in the driver and take effect at the next
 * sheet.
 */
#include "drivers/usb/USBScannerDriver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "drivers/module/ModuleVersion.h"
#include "drivers/usb/USBSheetDecoding.h"

namespace {

using Clock = std::chrono::steady_clock;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Measured on the steady clock, so a change of the system time cannot shorten or stretch a
// time-out.
int ElapsedMs(Clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

constexpr int ReaderPortIndex = 0;  // COM1
constexpr int ReaderAttempts = 3;
constexpr uint8_t Esc = 0x1B;

// While a sheet streams in, the loop looks at the links at most this often; the heads'
// bytes pile up in the input queues meanwhile, so nothing is lost and no core is burnt.
constexpr int StreamSliceMs = 2;
constexpr int IdleSliceMs = 2;

// The length comes from strlen, so a text with a NUL byte inside would be cut there.
void WriteText(SerialPort& port, const char* text) { port.Write(text, std::strlen(text)); }

}  // namespace

USBScannerDriver::USBScannerDriver(const USBModelProfile& p) : profile(p) {}

// Close leaves the reader's port alone, so the destructor closes it separately.
USBScannerDriver::~USBScannerDriver() {
    Close();
    reader.Close();
}

void USBScannerDriver::RequireOpen() const {
    if (!isOpen) throw NotOpen();
}

void USBScannerDriver::CloseLinks() {
    for (auto& link : links) link.CloseLink();
}

// Returns 1 when it closed an open scanner and 0 when there was nothing to do, so a repeated call
// is harmless. The settings and the detected reader survive for the next OpenUSB.
int USBScannerDriver::Close() {
    if (!isOpen) return 0;
    CloseLinks();
    isOpen = false;
    return 1;
}

// Works on a closed driver too. The pointer leads into this driver's own array, so the caller must
// not delete it or use it after the driver is gone.
ScannerController* USBScannerDriver::GetController(int which) {
    if (which < 0 || which > 3) throw InvalidArgument();
    return &links[which];
}

Model USBScannerDriver::GetModel() { return profile.model; }
bool USBScannerDriver::IsPrePick() { return prePick; }
bool USBScannerDriver::IsPrintInverted() { return printInverted != 0; }
int USBScannerDriver::GetReadMode() { return readMode; }
void USBScannerDriver::GetDriverVersion(char* buffer, size_t size) { corvan::CopyOwnModuleVersion(buffer, size); }

// The answer is fixed, but a closed driver still throws instead of answering.
bool USBScannerDriver::IsManualFeed() {
    RequireOpen();
    return false;
}

bool USBScannerDriver::IsHostThicknessMode() {
    RequireOpen();
    return false;
}

int USBScannerDriver::GetReaderOption() {
    RequireOpen();
    return readerOption;
}

void USBScannerDriver::SetPrePick(bool on) {
    RequireOpen();
    prePick = on;
}

void USBScannerDriver::SetPrintInverted(int inverted) {
    RequireOpen();
    if (inverted != 0 && inverted != 1) throw InvalidArgument();
    printInverted = inverted;
}

void USBScannerDriver::SetReadMode(int mode) {
    RequireOpen();
    if (mode < USBSheet::NoHeads || mode > USBSheet::BottomOnly) throw InvalidArgument();
    readMode = mode;
}

// The flag is inverted on its way to the links: suppressing means no break before a command. The
// bed and the printer keep their setting.
void USBScannerDriver::SuppressHeadBreak(bool suppress) {
    RequireOpen();
    links[TopHead].SetBreakBeforeCommand(!suppress);
    links[BottomHead].SetBreakBeforeCommand(!suppress);
}

// Opens the bed first because its port tells which board is present; the other three links then
// take the next port numbers with the same framing. With firstPort 2 the bed is on index 2 and the
// printer on index 5.
void USBScannerDriver::OpenUSB(int firstPort, bool detectReader) {
    if (isOpen) throw AlreadyOpen();
    if (firstPort < 0 || firstPort >= SerialPort::PortCount) throw InvalidArgument();
    try {
        links[Bed].OpenLink(firstPort, false);
        // The bed was opened with the earlier board's framing for this test. DSR following DTR
        // marks the N-ZEB board, so the link is closed and opened again with the other framing.
        if (links[Bed].GetPort().IsDsrLoopedToDtr()) {
            links[Bed].CloseLink();
            links[Bed].OpenLink(firstPort, true);
        }
        const bool nZeb = links[Bed].IsNZebInterface();
        for (int i = TopHead; i <= Printer; ++i) links[i].OpenLink(firstPort + i, nZeb);
        if (detectReader) DetectReader();
        if (!nZeb)
            for (auto& link : links) link.SendCommand(USBCommand::WakeUp, true);
    } catch (...) {
        // A half-opened scanner would hold its ports and refuse the next OpenUSB.
        CloseLinks();
        throw;
    }
    // Set last, so a failure above leaves the driver closed and OpenUSB can be called again.
    isOpen = true;
}

// Tries kind A, then kind B, for up to three rounds and stops at the first match, whose port stays
// open for ReadSheet. A probe that gets no match closes the port, because the next one opens it at
// another speed.
void USBScannerDriver::DetectReader() {
    // The port stays open from an earlier detection of this driver; look at the reader afresh,
    // and forget the old one in case the port now fails to open.
    reader.Close();
    readerOption = NoReader;
    for (int attempt = 0; attempt < ReaderAttempts; ++attempt) {
        if (TryReaderKindA() || TryReaderKindB()) return;
    }
    readerOption = NoReader;
}

// Recognises the reader by an exact 8-byte reply, then sends its setup and pulses DTR to learn
// whether it answers to that line. Either outcome counts as a reader found; only the option
// differs.
bool USBScannerDriver::TryReaderKindA() {
    SerialSettings settings;
    settings.baudRate = 3;  // 9600
    settings.dataBits = 0;  // 7
    settings.parity = 2;    // even
    settings.stopBits = 1;  // two
    reader.Open(ReaderPortIndex, settings, SerialTimeouts{});
    Pause(40);
    reader.PurgeInput();
    // The literals are split because a hex escape takes in all hex digits that follow: "\x11"
    // joined to "2423" would be read as one oversized escape.
    WriteText(reader,
              "\x11"
              "2423"
              "\x1A");
    char reply[40] = {};
    size_t got = 0;
    // One byte less than the buffer is requested, and got must match exactly, so a longer reply
    // that merely starts with the expected text is refused.
    reader.Read(reply, 39, &got, 1000);
    if (got != 8 || std::memcmp(reply, "AA8B0000", 8) != 0) {
        reader.Close();
        return false;
    }
    WriteText(reader,
              "\x11"
              "2880"
              "\x1A"
              "8C"
              "\x1A"
              "80"
              "\x1A"
              "80"
              "\x1A"
              "EF"
              "\x1A"
              "EF"
              "\x1A"
              "E0"
              "\x1A"
              "00"
              "\x1A"
              "4431"
              "\x1A"
              "20"
              "\x1A"
              "4A0D"
              "\x1A");
    // DTR goes high, low and high again, 10 ms each, to give the reader a clear edge. One of the
    // three 6-byte answers below selects ReaderKindAWithDtr; silence or anything else leaves plain
    // ReaderKindA.
    reader.SetDtr(true);
    Pause(10);
    reader.SetDtr(false);
    Pause(10);
    reader.SetDtr(true);
    Pause(10);
    char answer[8] = {};
    got = 0;
    reader.Read(answer, 6, &got, 1000);
    const bool dtrAnswer =
        got == 6 && (std::memcmp(answer, "1 <>\r\n", 6) == 0 || std::memcmp(answer, "1 <<\r\n", 6) == 0 ||
                     std::memcmp(answer, "1 >>\r\n", 6) == 0);
    readerOption = dtrAnswer ? ReaderKindAWithDtr : ReaderKindA;
    return true;
}

// Same character format as kind A but at 19200. The reader must answer with its "ready" line
// twice, 24 bytes in all.
bool USBScannerDriver::TryReaderKindB() {
    SerialSettings settings;
    settings.baudRate = 4;  // 19200
    settings.dataBits = 0;
    settings.parity = 2;
    settings.stopBits = 1;
    reader.Open(ReaderPortIndex, settings, SerialTimeouts{});
    const uint8_t hello[2] = {Esc, 'E'};
    reader.Write(hello, sizeof hello);
    char reply[40] = {};
    size_t got = 0;
    reader.Read(reply, 39, &got, 1000);
    // Version digits differ between readers.
    for (int at : {6, 7, 9, 18, 19, 21}) reply[at] = '#';
    static const char expected[] = "ready ##.#\r\nready ##.#\r\n";
    if (got != sizeof expected - 1 || std::memcmp(reply, expected, sizeof expected - 1) != 0) {
        reader.Close();
        return false;
    }
    WriteText(reader,
              "\x1B"
              "-y31f"
              "\x1B"
              "-y88h");
    readerOption = ReaderKindB;
    return true;
}

void USBScannerDriver::SetReady(bool on) {
    RequireOpen();
    links[Bed].SendCommand(on ? USBCommand::Ready : USBCommand::NotReady);
    links[Bed].WaitEndOfOperation(100);
}

// Stacker 0 sends no command but still waits for the bed's end of operation. The wait comes from
// the model profile: 500 ms or 100 ms.
void USBScannerDriver::StackSheet(int stacker) {
    RequireOpen();
    switch (stacker) {
    case 0: break;
    case 1: links[Bed].SendCommand(USBCommand::StackMain); break;
    case 2: links[Bed].SendCommand(USBCommand::StackSelect); break;
    case 3: links[Bed].SendCommand(USBCommand::StackSecondarySelect); break;
    default: throw InvalidArgument();
    }
    links[Bed].WaitEndOfOperation(profile.stackWaitMs);
}

int USBScannerDriver::SetThicknessLimits(int low, int high) {
    RequireOpen();
    // Each limit travels as a single byte, hence 0 to 255. Equal limits are accepted.
    if (low < 0 || high < 0 || low > 255 || high > 255 || high < low) throw InvalidArgument();
    auto& bed = links[Bed];
    bed.SendCommand(USBCommand::ThicknessLimits);
    bed.WriteByte(static_cast<uint8_t>(low));
    bed.WriteByte(static_cast<uint8_t>(high));
    bed.WaitEndOfOperation(100);
    return 0;
}

// A length of 0 is valid even with a null text and sends just the closing carriage return. Nothing
// here waits for the printer to finish.
void USBScannerDriver::Print(const char* text, int length, int /*position: not used by the printer*/) {
    RequireOpen();
    if (length < 0 || (length > 0 && text == nullptr)) throw InvalidArgument();
    auto& printer = links[Printer];
    printer.SendCommand(printInverted == 1 ? USBCommand::PrintInverted : USBCommand::PrintNormal);
    for (int i = 0; i < length; ++i) printer.WriteByte(static_cast<uint8_t>(text[i]));
    printer.WriteByte(0x0D);
}

int USBScannerDriver::BedStatus(uint8_t* status10) {
    RequireOpen();
    if (status10 == nullptr) throw InvalidArgument();
    auto& bed = links[Bed];
    bed.SendCommand(USBCommand::BedStatus);
    // The caller's buffer must hold 10 bytes; only null can be checked here.
    bed.ReadBytes(status10, 10, nullptr, -1);
    bed.WaitEndOfOperation(100);
    return 0;
}

int USBScannerDriver::HeadStatus(uint8_t* status2) {
    RequireOpen();
    if (status2 == nullptr) throw InvalidArgument();
    auto& top = links[TopHead];
    auto& bottom = links[BottomHead];
    // Both requests go out before either answer is read, so the heads can prepare their answers
    // side by side. The top head's byte lands in status2[0], the bottom head's in status2[1].
    top.SendCommand(USBCommand::HeadStatus);
    bottom.SendCommand(USBCommand::HeadStatus);
    status2[0] = top.ReadByte(-1);
    top.WaitEndOfOperation(100);
    status2[1] = bottom.ReadByte(-1);
    bottom.WaitEndOfOperation(100);
    return 0;
}

// Fills 12 bytes: the bed's 10 first, then the top and bottom head bytes at offsets 10 and 11.
int USBScannerDriver::Status(uint8_t* status12) {
    RequireOpen();
    if (status12 == nullptr) throw InvalidArgument();
    BedStatus(status12);
    HeadStatus(status12 + 10);
    return 0;
}

bool USBScannerDriver::IsReady() {
    RequireOpen();
    uint8_t status[12] = {};
    ModelBedStatus(status);
    return (status[1] & 0x01) == 0;
}

// Clears sheets left in the transport. Stacker -1 means 3; 0 is refused because it would send no
// stack command.
void USBScannerDriver::FlushTransport(int stacker) {
    RequireOpen();
    if (stacker == -1) stacker = 3;
    if (stacker < 1 || stacker > 3) throw InvalidArgument();
    SetReady(false);
    Pause(250);
    // One status snapshot decides both steps below. If byte 7 has bit 0x01, a sheet is stacked at
    // once; if any of bytes 4 to 6 has bit 0x10, another is fed through and stacked after it.
    uint8_t status[12] = {};
    ModelBedStatus(status);
    if (status[7] & 0x01) StackSheet(stacker);
    if ((status[4] | status[5] | status[6]) & 0x10) {
        links[Bed].SendCommand(USBCommand::Feed);
        links[Bed].WaitEndOfOperation(2000);
        StackSheet(stacker);
    }
}

// One bounded wait between two looks at the links during a sheet read. While bytes flow,
// a short pause lets them gather; when nothing came, block on a reading head's link (its
// next byte wakes us) or, with no head reading, on the bed's.
void USBScannerDriver::WaitForSheetData(const bool reading[2], bool progressed) {
    if (progressed) {
        Pause(StreamSliceMs);
        return;
    }
    USBScannerController* watch = reading[0] ? &links[TopHead] : reading[1] ? &links[BottomHead] : &links[Bed];
    try {
        if (watch->HasInput()) {
            Pause(StreamSliceMs);  // input waits that this round did not take (a full buffer): do not spin on it
            return;
        }
        watch->WaitForInput(IdleSliceMs);
    } catch (const Error&) {
        // Only a wait: the loop's own reads and checks decide what a failing port means.
        Pause(IdleSliceMs);
    }
}

// Reads one sheet and puts it into the given stacker. The record may be null. It is filled before
// any status error is thrown, so after such an exception it still holds what was read; after a
// time-out in the loop it stays cleared.
int USBScannerDriver::ReadSheet(SheetRecord* record, int stacker, bool noHeadCheck) {
    RequireOpen();
    if (stacker < 0 || stacker > 3) throw InvalidArgument();
    if (record) record->Clear();

    std::vector<uint8_t> data[2] = {std::vector<uint8_t>(HeadBufferSize), std::vector<uint8_t>(HeadBufferSize)};
    size_t count[2] = {0, 0};
    uint8_t readerData[ReaderBufferSize] = {};
    size_t readerCount = 0;
    USBScannerController* head[2] = {&links[TopHead], &links[BottomHead]};
    auto& bed = links[Bed];

    if (readerOption != NoReader) {
        // Bar codes left over from an earlier sheet must not be taken for this one's. DTR is
        // lowered here and raised again after stacking, which gives this kind of reader its edge
        // for each sheet.
        reader.PurgeInput();
        if (readerOption == ReaderKindAWithDtr) reader.SetDtr(false);
    }

    // started records which heads got a read command and stays fixed, while reading falls to false
    // as each stream ends. The later steps need both.
    bool started[2] = {false, false};
    switch (readMode) {
    case USBSheet::Packed:
        head[0]->SendCommand(USBCommand::ReadPacked);
        head[1]->SendCommand(USBCommand::ReadPacked);
        started[0] = started[1] = true;
        break;
    case USBSheet::OneByte:
        head[0]->SendCommand(USBCommand::ReadOneByte);
        head[1]->SendCommand(USBCommand::ReadOneByte);
        started[0] = started[1] = true;
        break;
    case USBSheet::TopOnly:
        head[0]->SendCommand(USBCommand::ReadTopOnly);
        started[0] = true;
        break;
    case USBSheet::BottomOnly:
        head[1]->SendCommand(USBCommand::ReadBottomOnly);
        started[1] = true;
        break;
    default: break;
    }

    // The heads are told to read before the sheet moves, so its leading edge cannot pass a head
    // that is not yet listening.
    bed.SendCommand(prePick ? USBCommand::FeedPrePick : USBCommand::Feed);

    bool reading[2] = {started[0], started[1]};
    const auto loopStart = Clock::now();
    for (;;) {
        bool progressed = false;
        for (int h = 0; h < 2; ++h) {
            if (!reading[h]) continue;
            size_t got = 0;
            // A time-out of 0 takes just what is already queued, so one head never holds up the
            // other. The room left shrinks with count and reaches 0 when the buffer is full, so a
            // long stream cannot overrun it.
            head[h]->ReadBytes(data[h].data() + count[h], HeadBufferSize - count[h], &got, 0);
            count[h] += got;
            progressed |= got > 0;
            // count is passed by reference: on the N-ZEB board the end marker is removed from it
            // here.
            if (head[h]->IsEndOfData(data[h].data(), count[h])) {
                if (!head[h]->IsNZebInterface() || head[h]->IsBootLoaderMode()) {
                    // The break came after the last data byte; take what arrived before it.
                    got = 0;
                    head[h]->ReadBytes(data[h].data() + count[h], HeadBufferSize - count[h], &got, 0);
                    count[h] += got;
                }
                reading[h] = false;
                // The status is requested as soon as this head is done. Its answer is collected
                // after stacking, and heads still reading when the loop ends are asked there, so
                // each started head is asked exactly once.
                if (!noHeadCheck) head[h]->SendCommand(USBCommand::HeadStatus);
            }
        }
        // With two heads started, the end of both streams is enough. With one head or none, the
        // loop runs until the bed reports its end of operation.
        if (started[0] && started[1] && !reading[0] && !reading[1]) break;
        if (bed.IsEndOfOperation()) break;
        // The limit covers the whole loop, not the gap between bytes. The exception names the bed
        // and the heads still reading, for example "bed, top head", and is thrown before any stack
        // command.
        if (ElapsedMs(loopStart) >= SheetTimeoutMs) {
            std::string busy = "bed";
            for (int h = 0; h < 2; ++h)
                if (reading[h]) busy += h == 0 ? ", top head" : ", bottom head";
            throw EndOfOperationTimeout("Bed/Head/Head", SheetTimeoutMs, busy.c_str());
        }
        WaitForSheetData(reading, progressed);
    }

    StackSheet(stacker);

    uint8_t headStatus[2] = {0, 0};
    if (!noHeadCheck) {
        for (int h = 0; h < 2; ++h)
            if (reading[h]) head[h]->SendCommand(USBCommand::HeadStatus);
        for (int h = 0; h < 2; ++h) {
            // A head that was not started was never asked, so reading from it would wait for a
            // byte that does not come. Its status stays 0 and raises no error below.
            if (!started[h]) continue;
            headStatus[h] = head[h]->ReadByte(-1);
            if (head[h]->IsNZebInterface()) head[h]->WaitEndOfOperation(100);
        }
    }

    uint8_t status[12] = {};
    ModelBedStatus(status);

    switch (readerOption) {
    case ReaderKindB: reader.Read(readerData, sizeof readerData, &readerCount, 150); break;
    case ReaderKindA: reader.Read(readerData, sizeof readerData, &readerCount, 50); break;
    case ReaderKindAWithDtr:
        reader.SetDtr(true);
        reader.Read(readerData, sizeof readerData, &readerCount, 50);
        break;
    default: break;
    }

    for (int h = 0; h < 2; ++h) count[h] = USBSheet::TrimPadByte(data[h].data(), count[h], readMode, h);

    if (record) {
        USBSheet::DecodeHeadStream(data[0].data(), count[0], readMode, record->Side(SheetRecord::Front));
        USBSheet::DecodeHeadStream(data[1].data(), count[1], readMode, record->Side(SheetRecord::Back));
        USBSheet::DecodeOptionText(readerData, readerCount, *record);
        record->thickness = status[9];
    }

    // Several bits can be set at once and the first test that matches wins: 0x24 reports the full
    // stacker, not the skew. Changing the order changes which error callers see.
    const uint8_t bed0 = status[0];
    if (bed0 & 0x04) throw CommandStackerFullError();
    if (bed0 & 0x20) throw CommandSkewError();
    if (bed0 & 0x10) throw CommandThicknessError();
    if (bed0 & 0x02) throw CommandInputHopperEmptyError();
    if (bed0 & 0x01) throw CommandNotReadyError();
    if (bed0 & 0x08) throw CommandJamError();

    // Without the head check no head status was requested, so the bed's byte is returned. The
    // tests above have ruled out its low six bits, leaving at most 0x40 and 0x80.
    if (noHeadCheck) return bed0;
    if ((headStatus[0] | headStatus[1]) & 0x02) throw ReadHeadLightCheckError();
    if ((headStatus[0] | headStatus[1]) & 0x01) throw ReadHeadDarkCheckError();
    return headStatus[0];
}

// FlushTransport, IsReady and ReadSheet reach the bed status through ModelBedStatus and these
// slots, so a change in GetBedStatus15 or GetBedStatus21 also changes those operations.
int Corvan15USB::GetStatus15(uint8_t* status12) { return Status(status12); }
int Corvan15USB::GetReadHeadStatus15(uint8_t* status2) { return HeadStatus(status2); }
int Corvan15USB::GetBedStatus15(uint8_t* status10) { return BedStatus(status10); }
int Corvan21USB::GetStatus21(uint8_t* status12) { return Status(status12); }
int Corvan21USB::GetReadHeadStatus21(uint8_t* status2) { return HeadStatus(status2); }
int Corvan21USB::GetBedStatus21(uint8_t* status10) { return BedStatus(status10); }
