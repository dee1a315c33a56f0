#include "simulator/rs232/RS232Simulator.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "models/ModelCatalogue.h"
#include "simulator/common/DemoDeckBuilder.h"
#include "drivers/serial/VirtualLine.h"

namespace {

constexpr uint8_t EOT = 0x04;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
// A run goes out as three bytes: this escape, 0x40 plus the count, and the repeated value.
constexpr uint8_t RunEscape = 0x15;
constexpr uint8_t ParityError = 0x04;  // line error bit the host sees on a damaged reply
constexpr size_t MaxTextBody = 4096;   // display, print, option data and set-up texts

constexpr char HexDigits[] = "0123456789ABCDEF";

bool IsSeries8(Model m) { return m == ModelCorvan6 || m == ModelCorvan8; }
bool IsLucen(Model m) { return m == ModelCorvanLucen2 || m == ModelCorvanLucen4; }
bool AlwaysHandFed(Model m) { return m == ModelCorvanLucen2 || m == ModelCorvan2 || m == ModelPellamScore; }

// Writes each cell as one hex digit, row by row. The row count is capped at MaxTMs so that a
// larger tmCount cannot read past the rows.
void AppendSide(std::vector<uint8_t>& text, const SheetSide& side) {
    const uint32_t rows = std::min<uint32_t>(side.tmCount, SheetSide::MaxTMs);
    for (uint32_t t = 0; t < rows; ++t)
        for (int c = 0; c < SheetSide::RowBytes; ++c) text.push_back(HexDigits[side.rows[t][c] & 0x0F]);
}

class VirtualSimLink final : public RS232SimLink {
public:
    explicit VirtualSimLink(std::shared_ptr<VirtualLine> line) : line(std::move(line)) {}
    size_t Read(uint8_t* buffer, size_t max, int timeoutMs) override {
        return line->DeviceEnd().Read(buffer, max, timeoutMs);
    }
    void Write(const uint8_t* data, size_t count) override { line->DeviceEnd().Write(data, count); }
    bool CanDamage() const override { return true; }
    void InjectLineErrors(uint8_t bits) override { line->DeviceEnd().InjectLineErrors(bits); }
    bool SetPacing(bool on) override {
        line->SetPacing(on);
        return true;
    }
    void AwaitHostReading(int timeoutMs) override {
        // The host clears its line errors before it takes the first byte of a reply; once
        // it has taken what was sent, errors injected now land on this reply.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (line->HostEnd().Available() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    // Shared ownership keeps the line alive for as long as the simulator has its link.
    std::shared_ptr<VirtualLine> line;
};

}  // namespace

RS232Simulator::RS232Simulator(Model model, std::unique_ptr<RS232SimLink> link) : model(model), link(std::move(link)) {
    // Refuses sheets whose option text the reply coding cannot carry, so SheetReplyText needs no
    // check of its own.
    deck.SetCheck([](const SimulatedSheet& sheet) {
        const std::string problem = OptionTextProblem(sheet.record);
        if (!problem.empty()) throw std::invalid_argument(problem);
    });
    // The thread starts last because Serve uses the link, the deck and the mutex at once.
    server = std::thread([this] { Serve(); });
}

// Serve looks at the flag between reads, so the join can wait for a read slice of up to 100 ms
// plus any handling still under way. It must finish before the members go away.
RS232Simulator::~RS232Simulator() {
    stopping = true;
    if (server.joinable()) server.join();
}

// ---- owner's controls ----

void RS232Simulator::SetOperatorReady(bool ready) {
    std::lock_guard lock(mutex);
    if (ready && !operatorReady) {
        // The operator has cleared the path and pressed ready: a jam no longer stands and the
        // scanner is on line again, as after the host's ready command.
        ClearJam();
        commandErrors &= static_cast<uint8_t>(~0x08);
        state.ready = true;
    }
    operatorReady = ready;
}
void RS232Simulator::SetStandingFault(SheetFault fault) {
    std::lock_guard lock(mutex);
    standing = fault;
}
SimulatorLog RS232Simulator::Log() const {
    std::lock_guard lock(mutex);
    return log;
}
RS232SimState RS232Simulator::State() const {
    std::lock_guard lock(mutex);
    RS232SimState s = state;
    s.ready = IsReady();
    return s;
}
std::vector<uint8_t> RS232Simulator::Received() const {
    std::lock_guard lock(mutex);
    return received;
}
void RS232Simulator::ClearReceived() {
    std::lock_guard lock(mutex);
    received.clear();
}
std::vector<std::vector<uint8_t>> RS232Simulator::OptionData() const {
    std::lock_guard lock(mutex);
    return optionData;
}
void RS232Simulator::SetReaderBits(uint8_t bits) {
    std::lock_guard lock(mutex);
    readerBits = bits & 0x07;
}
bool RS232Simulator::FitBarCodeReader(int kind) {
    const std::optional<uint8_t> bits = BarCodeReaderBits(model, kind);
    if (!bits) return false;
    SetReaderBits(*bits);
    return true;
}
std::optional<uint8_t> RS232Simulator::BarCodeReaderBits(Model model, int kind) {
    // Series-8: bit 0 the two-channel reader, bit 1 the one with positions; the Lucen and
    // series-2 scanners have one bit, bit 1, for the reader with positions.
    switch (kind) {
    case 0: return uint8_t{0};
    case 1:
        if (IsSeries8(model)) return uint8_t{0x01};
        return std::nullopt;
    case 2: return uint8_t{0x02};
    default: return std::nullopt;
    }
}
std::optional<uint8_t> RS232Simulator::OpticalCharacterReaderBits(Model model) {
    if (model == ModelCorvan8) return uint8_t{0x04};
    return std::nullopt;
}
void RS232Simulator::SetButton(int button, bool pressed) {
    std::lock_guard lock(mutex);
    if (button == 0 || button == 1) buttons[button] = pressed;
}
void RS232Simulator::PressButton(int button, int replies) {
    std::lock_guard lock(mutex);
    if (button == 0 || button == 1) buttonPresses[button] = std::max(replies, 0);
}
void RS232Simulator::SetPaced(bool on) {
    link->SetPacing(on);
    SetFeedInterval(on ? ModelEntryOf(model).sheetTransportMs : 0);
}
void RS232Simulator::SetFeedInterval(int ms) {
    std::lock_guard lock(mutex);
    feedIntervalMs = std::max(ms, 0);
}
void RS232Simulator::SetScannerThicknessCheck(int low, int high) {
    std::lock_guard lock(mutex);
    thicknessCheckLow = low;
    thicknessCheckHigh = high;
}
void RS232Simulator::SetScanModeLetter(char letter) {
    std::lock_guard lock(mutex);
    state.scanMode = letter;
}
void RS232Simulator::SetConfigLetter(int index, char letter) {
    std::lock_guard lock(mutex);
    if (index >= 0 && index < 4) state.config[index] = letter;
}
void RS232Simulator::SetHoldAfterModeSwitch(bool hold) {
    std::lock_guard lock(mutex);
    holdAfterSwitch = hold;
}
void RS232Simulator::SetRefuseModeSwitch(bool refuse) {
    std::lock_guard lock(mutex);
    refuseModeSwitch = refuse;
}
void RS232Simulator::SetRefuseDownloads(bool refuse) {
    std::lock_guard lock(mutex);
    refuseDownloads = refuse;
}
void RS232Simulator::SetSupportedReadModes(const std::string& characters) {
    std::lock_guard lock(mutex);
    readModes = characters;
}
void RS232Simulator::SetManualFeedTimeout(int ms) {
    std::lock_guard lock(mutex);
    manualFeedTimeoutMs = ms;
}
void RS232Simulator::SetThicknessOfNextSheets(int value) {
    std::lock_guard lock(mutex);
    thicknessOverride = value;
}
void RS232Simulator::DamageNextReplies(int count) {
    std::lock_guard lock(mutex);
    damageNext = count;
}
void RS232Simulator::SilenceNextCommands(int count) {
    std::lock_guard lock(mutex);
    silenceNext = count;
}

// ---- the line ----

void RS232Simulator::Serve() {
    uint8_t buffer[4096];
    while (!stopping) {
        int slice = 100;
        {
            std::lock_guard lock(mutex);
            // Short slices while a hand-fed read waits, so a sheet put in the deck is seen soon,
            // and while a paced feed is due.
            if (readPending) slice = 20;
            if (feedDelayed) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(feedAt - std::chrono::steady_clock::now());
                // An overdue feed gives 0 and a distant one the normal slice: 7 ms left waits 7
                // ms, 250 ms left waits 100 ms and looks again.
                slice = static_cast<int>(std::clamp<int64_t>(left.count(), 0, slice));
            }
        }
        size_t n = 0;
        try {
            // Read without the mutex, so the owner's controls are not held up while the line is
            // quiet.
            n = link->Read(buffer, sizeof buffer, slice);
        } catch (const std::exception&) {
            return;  // the line is gone
        }
        std::lock_guard lock(mutex);
        // Bytes are handled before a due feed, so a stop or reset that has just arrived still
        // calls the feed off.
        for (size_t i = 0; i < n; ++i) Feed(buffer[i]);
        if (feedDelayed && std::chrono::steady_clock::now() >= feedAt) {
            feedDelayed = false;
            TakeSheet();
        }
        if (readPending) CheckPendingRead();
    }
}

void RS232Simulator::Feed(uint8_t byte) {
    AppendToHistory(received, byte);
    switch (collecting) {
    case Collect::None: break;
    case Collect::Status:
        collecting = Collect::None;
        StatusReply(byte);
        return;
    case Collect::Escape:
        collecting = Collect::None;
        if (byte == 0x12) {
            if (state.sheetInTransport && model != ModelCorvan6) {
                Stacked(2);
                state.sheetInTransport = false;
            }
            return;
        }
        break;  // an escape before anything else: take the byte as it is
    case Collect::Application:
    case Collect::Runtime: {
        body.push_back(byte);
        const size_t n = body.size();
        if (n >= 3 && body[n - 3] == EOT && body[n - 2] == CR && body[n - 1] == LF) {
            body.resize(n - 3);
            const Collect what = collecting;
            collecting = Collect::None;
            Finish(what, body);
        }
        return;
    }
    default:
        if (byte == EOT) {
            const Collect what = collecting;
            collecting = Collect::None;
            Finish(what, body);
        } else if (body.size() < MaxTextBody) {
            body.push_back(byte);
        }
        return;
    }

    body.clear();
    switch (byte) {
    case 0x07: collecting = Collect::Display; break;
    case 0x19: collecting = Collect::OptionData; break;
    case 0x31: collecting = Collect::PrintPosition; break;
    case 0x32: collecting = Collect::PrintText; break;
    case 'e': collecting = Collect::Mode; break;
    case 0x1C: collecting = Collect::Application; break;
    case 0x1D: collecting = Collect::Runtime; break;
    case 0x1E: collecting = Collect::SetUp; break;
    case 's': collecting = Collect::Status; break;
    case 0x1B: collecting = Collect::Escape; break;
    case 'r':
        // The host readies the scanner after a jam only once the operator has cleared it (the
        // "Scanning Error" dialog's Retry).
        ClearJam();
        state.ready = true;
        break;
    case 0x0E:
        state.ready = false;
        readPending = false;  // a hand-fed read that waits is called off
        feedDelayed = false;
        break;
    case 0x11: Proceed(); break;
    case 0x12:
        if (state.sheetInTransport) {
            Stacked(1);
            state.sheetInTransport = false;
        }
        break;
    case 0x14: ResetScanner(); break;
    case 0x1A:
        if (!lastLine.empty() && standing != SheetFault::Silence) {
            bool damage = standing == SheetFault::DamagedReply;
            if (damageNext > 0) --damageNext, damage = true;
            SendEncoded(lastLine, damage);
        }
        break;
    default: break;  // trailer bytes and noise
    }
}

void RS232Simulator::Finish(Collect what, const std::vector<uint8_t>& text) {
    const std::string s(text.begin(), text.end());
    switch (what) {
    case Collect::Display:
        AppendToHistory(log.displayed, s == "`" ? std::string() : s);
        AppendToHistory(log.events, SimulatorEvent{SimulatorEvent::Kind::Displayed, log.displayed.back()});
        break;
    case Collect::OptionData: optionData.push_back(text); break;
    case Collect::PrintText: {
        const bool inverted = state.config[3] == '2';
        AppendToHistory(log.printed, s);
        AppendToHistory(log.prints, SimulatedPrint{s, printPosition, inverted});
        AppendToHistory(log.events, SimulatorEvent{SimulatorEvent::Kind::Printed, s, printPosition, inverted});
        printPosition = 0;  // a position holds for one print
        break;
    }
    case Collect::PrintPosition: {
        int position = 0;
        for (char c : s) {
            if (c < '0' || c > '9' || position > 999) {
                position = 0;
                break;
            }
            position = position * 10 + (c - '0');
        }
        printPosition = position;
        break;
    }
    case Collect::Mode:
        if (text.size() == 1) {
            if (!refuseModeSwitch && ModeLetterKnown(static_cast<char>(text[0])))
                state.scanMode = static_cast<char>(text[0]);
            goOnExpected = holdAfterSwitch;
        } else if (text.size() == 5) {
            for (int i = 0; i < 4; ++i) state.config[i] = static_cast<char>(text[1 + i]);
        }
        break;
    case Collect::Application:
        log.downloads.push_back(text);
        pending = Pending::Application;
        break;
    case Collect::Runtime:
        log.downloads.push_back(text);
        pending = Pending::Runtime;
        break;
    case Collect::SetUp:
        if (IsLucen(model) && text.size() == 4 && text[0] == '0') {
            if (readModes.find(static_cast<char>(text[1])) != std::string::npos)
                state.readMode = static_cast<char>(text[1]);
            if (text[2] == text[3] && std::strchr("012", text[2]) != nullptr && text[2] != 0) {
                state.formType[0] = static_cast<char>(text[2]);
                state.formType[1] = static_cast<char>(text[3]);
            }
        } else if (model == ModelCorvan8 && text.size() == 6 && text[0] == 'F') {
            state.readerSetUp = s;
            pending = Pending::ReaderSetUp;
        }
        break;
    default: break;
    }
}

// The proceed byte has three meanings, tried in this order: the go-on after a mode switch or a
// download answer, the request for a download's answer, and the command to read a sheet.
void RS232Simulator::Proceed() {
    if (goOnExpected) {
        goOnExpected = false;
        return;
    }
    if (pending != Pending::None) {
        // An application waits for mode 't', a runtime for 'd' and a reader set-up for 'o'. In
        // another mode the download stays pending and a sheet is read.
        const char mode = pending == Pending::Application ? 't' : pending == Pending::Runtime ? 'd' : 'o';
        if (state.scanMode == mode) {
            pending = Pending::None;
            const char* answer = refuseDownloads ? "E" : "G";
            Reply(std::vector<uint8_t>(answer, answer + 1));
            // The host's next proceed byte acknowledges the answer and must not feed a sheet.
            goOnExpected = true;
            return;
        }
    }
    StartRead();
}

// Settles the previous sheet, then ends in one of three ways: an error reply, a feed put off until
// feedAt, or a feed at once.
void RS232Simulator::StartRead() {
    if (state.sheetInTransport) {
        Stacked(0);  // the host never said where the last sheet goes
        state.sheetInTransport = false;
    }
    // The error bits start at zero before the checks and faults of this read set their own.
    readErrors = 0;
    commandErrors = 0;
    if (!OnLine()) {  // an empty hopper is found when the sheet is picked
        commandErrors |= 0x01;
        // An empty text is encoded as CR and LF alone; the host finds the reason in the status
        // error bits.
        Reply({});
        return;
    }
    if (feedIntervalMs > 0) {
        // Serve calls TakeSheet once feedAt has passed.
        feedDelayed = true;
        feedAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(feedIntervalMs);
        return;
    }
    TakeSheet();
}

// With a sheet in the deck it is fed. Without one, a hand-fed scanner starts waiting and sends no
// reply yet, while a hopper-fed one reports an empty hopper and drops out of ready.
void RS232Simulator::TakeSheet() {
    if (auto sheet = deck.Take()) {
        FeedSheet(*sheet);
        return;
    }
    if (HandFed()) {
        readPending = true;
        readDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(manualFeedTimeoutMs);
        return;
    }
    commandErrors |= 0x02;  // input hopper empty
    state.ready = false;
    Reply({});
}

void RS232Simulator::CheckPendingRead() {
    // The deck comes before the deadline, so a sheet added at the last moment is still read.
    if (auto sheet = deck.Take()) {
        readPending = false;
        FeedSheet(*sheet);
        return;
    }
    if (std::chrono::steady_clock::now() >= readDeadline) {
        readPending = false;
        // A hand feed that timed out sets the same bit as an empty hopper but leaves the scanner
        // ready.
        commandErrors |= 0x02;
        Reply({});
    }
}

// Only adds bits, so the standing fault and the sheet's own can be applied one after the other.
// Silence, a damaged reply and lost data have no bits here; they are handled where the reply is
// made.
void RS232Simulator::ApplyFault(SheetFault fault) {
    switch (fault) {
    case SheetFault::Jam:
        commandErrors |= 0x08;
        state.ready = false;
        break;
    case SheetFault::Skew: readErrors |= 0x02; break;
    case SheetFault::Thickness: readErrors |= 0x01; break;
    case SheetFault::ReadHead:
    case SheetFault::LightCheck:
    case SheetFault::DarkCheck: commandErrors |= 0x04; break;
    default: break;
    }
}

void RS232Simulator::FeedSheet(SimulatedSheet sheet) {
    if (sheet.fault == SheetFault::NotReady) {
        // The scanner drops out of ready before it picks the sheet: it stays in the hopper.
        SimulatedSheet again = sheet;
        again.fault = SheetFault::None;
        deck.PutOnTop(again);
        commandErrors |= 0x01;
        state.ready = false;
        Reply({});
        return;
    }
    state.sheetInTransport = true;
    ++state.sheetsFed;
    thickness = (thicknessOverride >= 0 ? static_cast<uint32_t>(thicknessOverride) : sheet.record.thickness) & 0xFF;
    AppendToHistory(log.events,
                    SimulatorEvent{SimulatorEvent::Kind::Fed, {}, static_cast<int>(state.sheetsFed), false, thickness});
    if (sheet.fault == SheetFault::Silence) return;  // no answer at all
    // A standing fault shows on every sheet, together with the sheet's own.
    ApplyFault(standing);
    ApplyFault(sheet.fault);
    if (state.config[2] == 's' && thicknessCheckLow >= 0 &&
        (thickness < static_cast<uint32_t>(thicknessCheckLow) || thickness > static_cast<uint32_t>(thicknessCheckHigh)))
        readErrors |= 0x01;
    if (sheet.fault == SheetFault::Jam || standing == SheetFault::Jam) {
        // The sheet has passed the heads and stops short of the stackers, where it stays.
        state.sheetInTransport = false;
        jammedSheet = SimulatedSheet{sheet.record, SheetFault::None};
    }
    if (standing == SheetFault::DataLost) sheet.fault = SheetFault::DataLost;
    Reply(SheetReplyText(sheet), sheet.fault == SheetFault::DamagedReply);
}

void RS232Simulator::Stacked(int stacker) {
    AppendToHistory(log.stacked, stacker);
    AppendToHistory(log.events, SimulatorEvent{SimulatorEvent::Kind::Stacked, {}, stacker});
}

// Silence is settled before lastLine changes, so after a silenced reply a repeat request brings
// the one before it.
void RS232Simulator::Reply(const std::vector<uint8_t>& text, bool damage) {
    if (standing == SheetFault::Silence) return;
    if (silenceNext > 0) {
        --silenceNext;
        return;
    }
    if (standing == SheetFault::DamagedReply) damage = true;
    // The count is used up even when the link cannot damage a reply.
    if (damageNext > 0) --damageNext, damage = true;
    lastLine = EncodeLine(text);
    SendEncoded(lastLine, damage);
}

// Needs a line that is not empty, since the last byte is sent apart. EncodeLine ensures this by
// ending each line with CR and LF, and the repeat command tests lastLine first.
void RS232Simulator::SendEncoded(const std::vector<uint8_t>& line, bool damage) {
    if (!damage || !link->CanDamage()) {
        link->Write(line.data(), line.size());
        return;
    }
    // Everything but the final LF, then the line error, then the LF: the host cannot
    // finish this reply before the error is there.
    link->Write(line.data(), line.size() - 1);
    link->AwaitHostReading(2000);
    link->InjectLineErrors(ParityError);
    link->Write(line.data() + line.size() - 1, 1);
}

void RS232Simulator::StatusReply(uint8_t page) {
    switch (page) {
    case '0':
        Reply(FullStatus());
        // Counted down after FullStatus has read them, so a press set for 1 reply shows in the
        // next one only. A silenced reply counts too.
        for (int& presses : buttonPresses)
            if (presses > 0) --presses;
        break;
    case '1':
        Reply({'s', static_cast<uint8_t>(0x30 | commandErrors), static_cast<uint8_t>(IsReady() ? '0' : '1')});
        break;
    case '3': Reply({'s', '0', '0', '0'}); break;
    case '8':
        if (IsLucen(model))
            Reply({'s', static_cast<uint8_t>(state.readMode), static_cast<uint8_t>(state.formType[0]),
                   static_cast<uint8_t>(state.formType[1]), '0', '0'});
        break;
    default: break;  // pages this scanner does not have go unanswered
    }
}

// Builds the 50 characters by fixed position; those not set below stay '0'. Each value takes the
// low four bits of a character from 0x30 up, so 10 to 15 come out as ':' to '?'. A thickness of
// 44, or 0x2C, becomes '2' and '<'.
std::vector<uint8_t> RS232Simulator::FullStatus() const {
    std::vector<uint8_t> s(50, '0');
    s[0] = 's';
    s[2] = static_cast<uint8_t>(0x30 | readerBits);
    s[6] = static_cast<uint8_t>(0x30 | readErrors);
    s[7] = static_cast<uint8_t>(0x30 | commandErrors);
    const uint8_t bed = BedStatus();
    s[8] = static_cast<uint8_t>(0x30 | (bed >> 4));
    s[9] = static_cast<uint8_t>(0x30 | (bed & 0x0F));
    s[11] = static_cast<uint8_t>(HopperEmpty() ? '1' : '0');  // bed 2: input hopper empty
    s[24] = static_cast<uint8_t>(0x30 | (thickness >> 4));
    s[25] = static_cast<uint8_t>(0x30 | (thickness & 0x0F));
    s[28] = static_cast<uint8_t>(buttons[0] || buttonPresses[0] > 0 ? '2' : '0');
    s[29] = static_cast<uint8_t>(buttons[1] || buttonPresses[1] > 0 ? '2' : '0');
    s[34] = static_cast<uint8_t>(holdAfterSwitch ? 'I' : '0');
    for (int i = 0; i < 4; ++i) s[44 + i] = static_cast<uint8_t>(state.config[i]);
    s[48] = static_cast<uint8_t>(state.scanMode);
    return s;
}

bool RS232Simulator::HopperEmpty() const {
    // A hand-fed scanner has no hopper to run empty; its feed that timed out says so all the same.
    return (commandErrors & 0x02) != 0 || (!HandFed() && deck.Size() == 0);
}

uint8_t RS232Simulator::BedStatus() const {
    uint8_t bed = IsReady() ? 0x00 : 0x01;
    if (HopperEmpty()) bed |= 0x02;
    if ((commandErrors & 0x08) || jammedSheet) bed |= 0x08;  // the jam stands until the operator clears it
    return bed;
}

// Some models are always hand-fed; the series 8 models are only while config[0] is 'm'.
bool RS232Simulator::HandFed() const { return AlwaysHandFed(model) || (IsSeries8(model) && state.config[0] == 'm'); }

bool RS232Simulator::ModeLetterKnown(char letter) const {
    // Matches Finish, which takes a reader set-up for ModelCorvan8 alone.
    if (letter == 'o') return model == ModelCorvan8;
    // strchr would find the terminating NUL, so a zero letter is turned away first.
    return letter != '\0' && std::strchr("adehintwx", letter) != nullptr;
}

void RS232Simulator::ClearJam() {
    if (!jammedSheet) return;
    deck.PutOnTop(*jammedSheet);
    jammedSheet.reset();
    commandErrors &= static_cast<uint8_t>(~0x08);
}

// Calls off a waiting read, a paced feed and a pending download, and leaves the scanner not ready.
// The scan mode, the configuration, a sheet in the transport and the last reply are kept.
void RS232Simulator::ResetScanner() {
    goOnExpected = false;
    pending = Pending::None;
    readErrors = 0;
    commandErrors = 0;
    readPending = false;
    feedDelayed = false;
    state.ready = false;
}

// ---- reply coding ----

std::string RS232Simulator::OptionTextProblem(const SheetRecord& record) {
    // Returns the first problem found, or an empty string. Lower-case 'a' to 'd' are refused
    // because they mark sections and fields in the reply; capitals pass. Each field counts one
    // byte more for its closing 'd', so "1 HELLO" takes 8.
    size_t bytes = 0;
    for (const std::string& field : record.OptionFields()) {
        for (char c : field)
            if (c >= 'a' && c <= 'd')
                return "an RS-232 sheet reply cannot carry the option text \"" + field + "\": the letter '" +
                       std::string(1, c) + "' delimits the reply's sections and fields";
        bytes += field.size() + 1;
    }
    if (bytes > SheetRecord::OptionTextSize)
        return "an RS-232 sheet reply cannot carry " + std::to_string(bytes) +
               " bytes of option text: its option section holds " + std::to_string(SheetRecord::OptionTextSize);
    return "";
}

// Lays a sheet out as 'a' and the front, 'b' and the back if it has timing marks, then 'c' and the
// fields, each closed by 'd'. Cells are digits and capitals, so they cannot be mistaken for the
// letters. One field "1 *" gives "c1 *d".
std::vector<uint8_t> RS232Simulator::SheetReplyText(const SimulatedSheet& sheet) {
    std::vector<uint8_t> text;
    text.reserve(2 * SheetSide::MaxTMs * SheetSide::RowBytes + 300);
    text.push_back('a');
    AppendSide(text, sheet.record.Side(SheetRecord::Front));
    // Three extra characters make the front longer than its rows account for.
    if (sheet.fault == SheetFault::DataLost) text.insert(text.end(), {'5', 'A', '3'});
    if (sheet.record.Side(SheetRecord::Back).tmCount > 0) {
        text.push_back('b');
        AppendSide(text, sheet.record.Side(SheetRecord::Back));
    }
    const auto fields = sheet.record.OptionFields();
    if (!fields.empty()) {
        text.push_back('c');
        for (const std::string& f : fields) {
            text.insert(text.end(), f.begin(), f.end());
            text.push_back('d');
        }
    }
    return text;
}

// Encodes a reply for the line by shortening runs: five '0' characters become 0x15, 0x45, '0'.
std::vector<uint8_t> RS232Simulator::EncodeLine(const std::vector<uint8_t>& text) {
    std::vector<uint8_t> line;
    line.reserve(text.size() + 2);
    size_t i = 0;
    while (i < text.size()) {
        const uint8_t v = text[i];
        // The count shares its byte with 0x40 and has six bits, so a run stops at 63. A hundred
        // equal characters go as runs of 63 and 37, six bytes in all.
        size_t run = 1;
        while (i + run < text.size() && text[i + run] == v && run < 63) ++run;
        // CR and the escape itself always go as runs, so neither appears bare on the line.
        if (run >= 4 || v == CR || v == RunEscape) {
            line.insert(line.end(), {RunEscape, static_cast<uint8_t>(0x40 | run), v});
        } else {
            // A coded run takes three bytes, so up to three equal characters are no longer when
            // sent as they are.
            line.insert(line.end(), run, v);
        }
        i += run;
    }
    // This CR is the only bare one on the line, since those in the text were coded above.
    line.push_back(CR);
    line.push_back(LF);
    return line;
}

// ---- creation and demo decks ----

std::unique_ptr<RS232Simulator> CreateRS232Simulator(Model model, const std::string& lineName) {
    auto line = VirtualLine::Create(lineName);
    return std::make_unique<RS232Simulator>(model, std::make_unique<VirtualSimLink>(std::move(line)));
}

// The content follows from the arguments alone, so sheet n can be built again and compared with
// what a host received.
SimulatedSheet MakeDemoSheet(int n, int frontTMs, int backTMs, bool optionText) {
    DemoSheetShape shape;
    shape.tms[0] = frontTMs;
    shape.tms[1] = backTMs;
    std::vector<std::string> fields;
    if (optionText) {
        char field[32];
        // Sheet 5 gets "1 00010005".
        std::snprintf(field, sizeof field, "1 %08d", 10000 + n);
        fields = {field, "DEMO"};
    }
    shape.optionText = DemoOptionText(fields);
    // Runs from 40 to 89 for n from 0 up and repeats every 50 sheets.
    shape.thickness = static_cast<uint32_t>(40 + n % 50);
    // The remainder keeps each level within one hex digit. Sheet 1, side 0, row 2, cell 3 gives 7
    // + 6 + 15 = 28, so level 12. The different factors make neighbouring sheets, sides, rows and
    // cells differ.
    return BuildDemoSheet(
        shape, [n](int s, int t, int c) { return static_cast<uint8_t>((n * 7 + t * 3 + c * 5 + s * 11) % 16); });
}

std::vector<SimulatedSheet> MakeDemoDeck(int count, int frontTMs, int backTMs, bool optionText) {
    return BuildDemoSheets(count, [&](int n) { return MakeDemoSheet(n, frontTMs, backTMs, optionText); });
}
