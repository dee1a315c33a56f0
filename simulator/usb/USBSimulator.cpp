#include "USBSimulator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "VirtualLine.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint8_t Prefix = 0x1E;
constexpr uint8_t Ack = 0xC6;
constexpr uint8_t Nak = 0xD5;
constexpr uint8_t EndByte = 0xCD;
constexpr uint8_t StrayByte = 0x5A;
constexpr size_t MarkerZeros = 24;
constexpr int WakeSliceMs = 20;  // how long a controller sleeps on its line between looks at shutdown

// Bed status bytes.
constexpr int StCommand = 0, StBed = 1, StHopper = 2, StPick = 3, StPath = 5, StStack = 7, StThick = 9;
constexpr uint8_t CmdNotReady = 0x01, CmdHopperEmpty = 0x02, CmdStackerFull = 0x04, CmdJam = 0x08,
                  CmdThickness = 0x10, CmdSkew = 0x20;
constexpr uint8_t PathSheet = 0x10, StackWaiting = 0x01;

// Bed registers.
constexpr uint8_t RegInput = 136, RegOutput = 137, RegThickness = 138, RegLastThickness = 139;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint8_t Nibble(uint8_t v) { return v > 15 ? 15 : v; }

struct Action {
    enum Kind { Write, Break, Feed } kind;
    std::vector<uint8_t> bytes;
};

}  // namespace

std::vector<uint8_t> UsbHeadStreamFor(const SheetSide& side, int readMode) {
    std::vector<uint8_t> out;
    const uint32_t rows = std::min<uint32_t>(side.tmCount, SheetSide::MaxTMs);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* row = side.rows[r];
        if (readMode == 1) {
            for (int i = 0; i < SheetSide::RowBytes; i += 2)
                out.push_back(static_cast<uint8_t>(Nibble(row[i]) << 4 | Nibble(row[i + 1])));
        } else {
            out.insert(out.end(), row, row + SheetSide::RowBytes);
        }
    }
    out.push_back(0);  // the pad byte that closes every stream
    return out;
}

std::vector<SimulatedSheet> CalibrationDeck(bool faceUp, int sheets) {
    constexpr int TMs = 27;
    // 0-based rows on the printed face as the top head sees it face up.
    constexpr int BlackRow = 15, WhiteRow = 21, Level7Row = 23, LevelFRow = 18;
    std::vector<SimulatedSheet> deck;
    for (int s = 0; s < sheets; ++s) {
        SimulatedSheet sheet;
        SheetRecord& rec = sheet.record;
        rec.Clear();
        SheetSide& printed = rec.Side(faceUp ? SheetRecord::Front : SheetRecord::Back);
        SheetSide& blank = rec.Side(faceUp ? SheetRecord::Back : SheetRecord::Front);
        printed.tmCount = blank.tmCount = TMs;
        for (int t = 0; t < TMs; ++t) {
            const int row = faceUp ? t : TMs - 1 - t;  // face down the bottom head meets the last TM first
            for (int c = 0; c < SheetSide::CellCount; ++c) {
                const int wobble = (s * 7 + c * 3 + t) % 3;
                uint8_t v;
                switch (t) {
                case BlackRow: v = static_cast<uint8_t>(56 + wobble); break;
                case WhiteRow: v = static_cast<uint8_t>(8 + wobble); break;
                case Level7Row: v = static_cast<uint8_t>(28 + wobble); break;
                case LevelFRow: v = static_cast<uint8_t>(50 + wobble); break;
                default: v = static_cast<uint8_t>(12 + (t * 5 + c) % 36); break;
                }
                printed.rows[row][c] = v;
                blank.rows[row][c] = static_cast<uint8_t>(8 + wobble);
            }
            printed.rows[row][SheetSide::TMTrack] = 55;
            blank.rows[row][SheetSide::TMTrack] = 55;
        }
        rec.optionText[0] = '\0';
        rec.optionTextLength = 1;
        rec.thickness = 4;
        deck.push_back(sheet);
    }
    return deck;
}

namespace {

class UsbSimulatorImpl final : public USBSimulator {
public:
    UsbSimulatorImpl(Model model, const std::string names[4], const std::string& readerName,
                     const USBSimulatorOptions& options)
        : model(model), options(options) {
        for (int i = 0; i < 4; ++i) {
            auto& c = controllers[i];
            c.index = i;
            c.line = VirtualLine::Create(names[i]);
            c.line->SetPacing(options.paced);
            c.memory.assign(65536, 0xFF);
        }
        // The N-ZEB board loops DTR back to DSR on the bed's port: that is how the host tells the boards apart.
        if (options.nZeb) controllers[Bed].line->LoopHostDsrToDtr(true);
        auto& bedRegs = controllers[Bed].regs;
        bedRegs[RegInput] = 0x80;
        bedRegs[RegOutput] = 0x40;
        bedRegs[RegThickness] = options.thicknessBaseline;
        bedRegs[RegLastThickness] = options.thicknessBaseline;
        bedRegs[MotorRegister()] = model == ModelCorvan10 ? 0x40 : 0x80;  // stopped
        for (int h : {TopHead, BottomHead})
            for (int i = 0; i < 48; ++i) controllers[h].regs[i] = 0x18;
        if (!readerName.empty() && options.reader != UsbSimReader::None) {
            readerLine = VirtualLine::Create(readerName);
            readerLine->SetPacing(options.paced);
        }
        for (auto& c : controllers) c.thread = std::thread([this, &c] { RunController(c); });
        if (readerLine) readerThread = std::thread([this] { RunReader(); });
    }

    ~UsbSimulatorImpl() override {
        stopping = true;
        for (auto& c : controllers)
            if (c.thread.joinable()) c.thread.join();
        if (readerThread.joinable()) readerThread.join();
    }

    // ---- SimulatedScanner ----
    SimulatedDeck& Deck() override { return deck; }
    void SetOperatorReady(bool ready) override {
        std::lock_guard lock(mutex);
        operatorReady = ready;
    }
    void SetStandingFault(SheetFault fault) override {
        std::lock_guard lock(mutex);
        standing = fault;
    }
    SimulatorLog Log() const override {
        std::lock_guard lock(mutex);
        return log;
    }

    // ---- USB specifics ----
    void InjectLinkFault(int controller, UsbLinkFault fault, int command) override {
        std::lock_guard lock(mutex);
        At(controller).faults.push_back({fault, command});
    }
    void SetSilent(int controller, bool silent) override {
        std::lock_guard lock(mutex);
        if (controller == Reader) readerSilent = silent;
        else At(controller).silent = silent;
    }
    void Unplug(int controller) override {
        if (controller == Reader) {
            if (readerLine) readerLine->Unplug();
        } else {
            At(controller).line->Unplug();
        }
    }
    uint8_t Register(int controller, uint8_t index) const override {
        std::lock_guard lock(mutex);
        return At(controller).regs[index];
    }
    void SetRegister(int controller, uint8_t index, uint8_t value) override {
        std::lock_guard lock(mutex);
        At(controller).regs[index] = value;
    }
    std::vector<uint8_t> Memory(int controller, uint16_t address, size_t count) const override {
        std::lock_guard lock(mutex);
        std::vector<uint8_t> out;
        for (size_t i = 0; i < count; ++i) out.push_back(At(controller).memory[(address + i) & 0xFFFF]);
        return out;
    }
    bool InBootLoader(int controller) const override {
        std::lock_guard lock(mutex);
        return At(controller).bootLoader;
    }
    void SetBootLoader(int controller, bool on) override {
        std::lock_guard lock(mutex);
        At(controller).bootLoader = on;
        At(controller).state = State::Idle;
    }
    std::vector<uint8_t> Commands(int controller) const override {
        std::lock_guard lock(mutex);
        return At(controller).commands;
    }
    std::vector<bool> PrintedInverted() const override {
        std::lock_guard lock(mutex);
        return printedInverted;
    }
    bool Folded() const override {
        std::lock_guard lock(mutex);
        return folded;
    }
    std::pair<int, int> ThicknessLimits() const override {
        std::lock_guard lock(mutex);
        return {thicknessLow, thicknessHigh};
    }
    size_t HostBreaks(int controller) const override {
        std::lock_guard lock(mutex);
        return At(controller).hostBreaks;
    }

private:
    enum class State { Idle, Prefixed, Params, CountWord, Data, Text };

    struct PendingFault {
        UsbLinkFault fault;
        int command;
    };

    struct ControllerState {
        int index = 0;
        std::shared_ptr<VirtualLine> line;
        std::thread thread;
        std::array<uint8_t, 256> regs{};
        std::vector<uint8_t> memory;
        bool bootLoader = false;
        uint16_t address = 0;
        State state = State::Idle;
        uint8_t command = 0;
        std::vector<uint8_t> params;
        size_t want = 0;
        size_t remaining = 0;
        bool toMemory = false;
        std::vector<uint8_t> written;  // the current write stream
        std::string text;
        bool inverted = false;
        bool suppressEnd = false;
        bool silent = false;
        std::deque<PendingFault> faults;
        std::vector<uint8_t> commands;
        size_t hostBreaks = 0;
        // Read heads.
        int armedMode = 0;
        uint8_t headStatus = 0;
        std::array<uint8_t, 48> lastLine{};
    };

    ControllerState& At(int i) {
        if (i < 0 || i > 3) throw std::out_of_range("controller");
        return controllers[i];
    }
    const ControllerState& At(int i) const {
        if (i < 0 || i > 3) throw std::out_of_range("controller");
        return controllers[i];
    }

    uint8_t MotorRegister() const { return model == ModelCorvan10 ? 26 : 7; }
    bool Framed(const ControllerState& c) const { return options.nZeb && !c.bootLoader; }
    bool Mute(const ControllerState& c) const { return c.silent || standing == SheetFault::Silence; }
    bool BedReady() const { return bedReady && operatorReady && standing != SheetFault::NotReady; }

    void EndOperation(ControllerState& c, std::vector<Action>& out) {
        if (c.suppressEnd) {
            c.suppressEnd = false;
            return;
        }
        if (Framed(c)) Reply(out, {EndByte});
        else out.push_back({Action::Break, {}});
    }

    static void Reply(std::vector<Action>& out, std::initializer_list<uint8_t> bytes) {
        out.push_back({Action::Write, std::vector<uint8_t>(bytes)});
    }
    static void Reply(std::vector<Action>& out, std::vector<uint8_t> bytes) { out.push_back({Action::Write, std::move(bytes)}); }

    // ---- The controller's loop ----
    void RunController(ControllerState& c) {
        VirtualLineEnd& end = c.line->DeviceEnd();
        uint64_t seen = 0;
        uint32_t breaks = end.PeerBreakCount();
        std::vector<uint8_t> buffer(4096);
        while (!stopping) {
            try {
                seen = end.WaitEvent(seen, WakeSliceMs);
                std::vector<Action> actions;
                auto takeAll = [&] {
                    for (;;) {
                        const size_t n = end.Read(buffer.data(), buffer.size(), 0);
                        if (n == 0) break;
                        std::lock_guard lock(mutex);
                        for (size_t i = 0; i < n; ++i) Take(c, buffer[i], actions);
                    }
                };
                const uint32_t nowBreaks = end.PeerBreakCount();
                if (nowBreaks != breaks) {
                    // The host writes nothing while its break lasts, and purges and sends the
                    // next command after it: what waits now was sent before the break.
                    takeAll();
                    std::lock_guard lock(mutex);
                    c.hostBreaks += nowBreaks - breaks;
                    breaks = nowBreaks;
                    OnHostBreak(c);
                }
                takeAll();
                Perform(c, actions);
            } catch (const std::exception&) {
                // The line is gone: the controller has nobody to talk to.
                Sleep(WakeSliceMs);
            }
        }
    }

    void Perform(ControllerState& c, std::vector<Action>& actions) {
        VirtualLineEnd& end = c.line->DeviceEnd();
        for (auto& a : actions) {
            switch (a.kind) {
            case Action::Write: end.Write(a.bytes.data(), a.bytes.size()); break;
            case Action::Break: SendBreak(end); break;
            case Action::Feed: FeedSheet(c, a.bytes.at(0)); break;
            }
        }
    }

    static void SendBreak(VirtualLineEnd& end) {
        end.SetBreak(true);
        Sleep(1);
        end.SetBreak(false);
    }

    // A break from the host starts a new command: a write stream without a count ends here.
    void OnHostBreak(ControllerState& c) {
        if (c.state == State::Data && !Framed(c)) FinishWrite(c);
        c.state = State::Idle;
    }

    void Take(ControllerState& c, uint8_t byte, std::vector<Action>& out) {
        if (Mute(c)) return;
        switch (c.state) {
        case State::Idle:
            if (Framed(c)) {
                if (byte == Prefix) c.state = State::Prefixed;
            } else {
                Begin(c, byte, out);
            }
            break;
        case State::Prefixed:
            c.state = State::Idle;
            Begin(c, byte, out);
            break;
        case State::Params:
            c.params.push_back(byte);
            if (c.params.size() == c.want) {
                c.state = State::Idle;
                Complete(c, out);
            }
            break;
        case State::CountWord:
            c.params.push_back(byte);
            if (c.params.size() == 2) {
                c.remaining = c.params[0] | c.params[1] << 8;
                c.state = State::Data;
                if (c.remaining == 0) {
                    c.state = State::Idle;
                    FinishWrite(c);
                    EndOperation(c, out);
                }
            }
            break;
        case State::Data:
            if (c.toMemory) c.memory[c.address] = byte;
            else c.regs[c.address & 0xFF] = byte;
            c.address = static_cast<uint16_t>(c.address + 1);
            c.written.push_back(byte);
            if (Framed(c) && --c.remaining == 0) {
                c.state = State::Idle;
                FinishWrite(c);
                EndOperation(c, out);
            }
            break;
        case State::Text:
            if (byte == 0x0D) {
                c.state = State::Idle;
                log.printed.push_back(c.text);
                printedInverted.push_back(c.inverted);
                EndOperation(c, out);
            } else {
                c.text.push_back(static_cast<char>(byte));
            }
            break;
        }
    }

    void FinishWrite(ControllerState& c) {
        if (c.toMemory && !c.written.empty()) log.downloads.push_back(c.written);
        c.written.clear();
    }

    std::optional<UsbLinkFault> TakeFault(ControllerState& c, uint8_t command) {
        for (auto it = c.faults.begin(); it != c.faults.end(); ++it) {
            if (it->command < 0 || it->command == command) {
                const UsbLinkFault f = it->fault;
                c.faults.erase(it);
                return f;
            }
        }
        return std::nullopt;
    }

    void Begin(ControllerState& c, uint8_t command, std::vector<Action>& out) {
        c.commands.push_back(command);
        const auto fault = TakeFault(c, command);
        if (fault == UsbLinkFault::NoAck) return;  // the command never arrived
        if (Framed(c)) {
            if (fault == UsbLinkFault::Nak) return Reply(out, {Nak});
            if (fault == UsbLinkFault::WrongAck) return Reply(out, {StrayByte});
            Reply(out, {Ack});
        }
        if (fault == UsbLinkFault::NoEndOfOperation) c.suppressEnd = true;
        c.command = command;
        c.params.clear();
        switch (command) {
        case 0x00: return;  // wake-up
        case 0x01: c.want = 2; c.state = State::Params; return;
        case 0x02:
            Reply(out, {c.regs[c.address & 0xFF]});
            c.address = static_cast<uint16_t>(c.address + 1);
            if (Framed(c)) EndOperation(c, out);
            return;
        case 0x03:
            Reply(out, {c.memory[c.address]});
            c.address = static_cast<uint16_t>(c.address + 1);
            if (Framed(c)) EndOperation(c, out);
            return;
        case 0x04:
        case 0x05:
            c.toMemory = command == 0x05;
            c.written.clear();
            // Without a count word the stream runs until the host's next break.
            c.state = Framed(c) ? State::CountWord : State::Data;
            return;
        case 0x06:
            // 0020h is the boot loader's entry; any other address starts the downloaded firmware.
            if (c.address == 0x0020) c.bootLoader = true;
            else if (c.bootLoader) c.bootLoader = false;
            c.suppressEnd = false;
            return;
        default: break;
        }
        if (c.bootLoader) return;  // the boot loader knows only the common commands
        switch (c.index) {
        case Bed: BedCommand(c, command, out); break;
        case TopHead:
        case BottomHead: HeadCommand(c, command, out); break;
        case Printer:
            if (command == 0x31 || command == 0x32) {
                c.inverted = command == 0x32;
                c.text.clear();
                c.state = State::Text;
            } else {
                EndOperation(c, out);
            }
            break;
        }
    }

    // Parameters of a command have all arrived.
    void Complete(ControllerState& c, std::vector<Action>& out) {
        switch (c.command) {
        case 0x01:
            c.address = static_cast<uint16_t>(c.params[0] << 8 | c.params[1]);
            if (Framed(c)) EndOperation(c, out);
            break;
        case 0x18:
            thicknessLow = c.params[0];
            thicknessHigh = c.params[1];
            EndOperation(c, out);
            break;
        default: break;
        }
    }

    std::array<uint8_t, 10> BedStatusBytes() const {
        std::array<uint8_t, 10> s = bedStatus;
        s[StBed] = static_cast<uint8_t>((s[StBed] & ~0x01) | (BedReady() ? 0 : 0x01));
        s[StHopper] = static_cast<uint8_t>((s[StHopper] & ~0x01) | (deck.Size() == 0 ? 0x01 : 0));
        return s;
    }

    void BedCommand(ControllerState& c, uint8_t command, std::vector<Action>& out) {
        switch (command) {
        case 0x10: bedReady = true; break;
        case 0x11: bedReady = false; break;
        case 0x12: {
            const auto s = BedStatusBytes();
            Reply(out, std::vector<uint8_t>(s.begin(), s.end()));
            break;
        }
        case 0x13:
        case 0x14:
            bedStatus[StPick] = command == 0x14 ? 0x01 : 0x00;
            out.push_back({Action::Feed, {command}});
            return;  // the feed signals its own end
        case 0x19: folded = false; break;
        case 0x1A: folded = true; break;
        case 0x15:
        case 0x16:
        case 0x17:
            if (bedStatus[StStack] & StackWaiting) {
                bedStatus[StStack] &= static_cast<uint8_t>(~StackWaiting);
                log.stacked.push_back(command == 0x17 ? 1 : command == 0x16 ? 2 : 3);
            }
            break;
        case 0x18: c.want = 2; c.state = State::Params; return;
        default: break;
        }
        EndOperation(c, out);
    }

    void HeadCommand(ControllerState& c, uint8_t command, std::vector<Action>& out) {
        switch (command) {
        case 0x20:
            Reply(out, {c.headStatus});
            c.armedMode = 0;
            break;
        case 0x21: c.armedMode = 1; return;
        case 0x22: c.armedMode = 2; return;
        case 0x2A: c.armedMode = 3; return;
        case 0x2B: c.armedMode = 4; return;
        case 0x24:  // scan modes: keep all, lightest, darkest, dark scan
        case 0x2D:
        case 0x2E:
        case 0x2F: {
            std::vector<uint8_t> line(c.lastLine.begin(), c.lastLine.end());
            if (command == 0x2F)
                for (auto& v : line) v = static_cast<uint8_t>(v / 2);
            Reply(out, std::move(line));
            break;
        }
        case 0x25: {  // the same line packed
            std::vector<uint8_t> packed;
            for (int i = 0; i < 48; i += 2)
                packed.push_back(static_cast<uint8_t>(Nibble(c.lastLine[i] >> 2) << 4 | Nibble(c.lastLine[i + 1] >> 2)));
            Reply(out, std::move(packed));
            break;
        }
        case 0x29: MeasureGain(c); break;
        case 0x2C: {
            std::vector<uint8_t> reply = {0x2C, 48};
            reply.insert(reply.end(), c.regs.begin(), c.regs.begin() + 48);
            Reply(out, std::move(reply));
            break;
        }
        default: break;  // 0x27/0x28 test scans and anything else: done at once
        }
        EndOperation(c, out);
    }

    static void MeasureGain(ControllerState& c) {
        for (int i = 0; i < 48; ++i) c.regs[i] = static_cast<uint8_t>(0x20 + (i * 5 + c.index) % 24);
    }

    // ---- A sheet through the bed ----
    struct HeadJob {
        ControllerState* head = nullptr;
        std::vector<uint8_t> stream;
        bool framed = false;
        Clock::time_point lastByteDue{};  // when the paced line delivers the last byte
    };

    void FeedSheet(ControllerState& bed, uint8_t /*command*/) {
        std::optional<SimulatedSheet> sheet;
        std::vector<HeadJob> jobs;
        SheetFault fault = SheetFault::None;
        {
            std::lock_guard lock(mutex);
            bedStatus[StCommand] = 0;
            if (bedStatus[StPath] & PathSheet) {
                // A sheet left in the path: feed it out to the stacking position, ready or not.
                bedStatus[StPath] &= static_cast<uint8_t>(~PathSheet);
                bedStatus[StStack] |= StackWaiting;
                return FinishFeed(bed);
            }
            if (!BedReady()) {
                bedStatus[StCommand] |= CmdNotReady;
                return FinishFeed(bed);
            }
            sheet = deck.Take();
            if (!sheet) {
                bedStatus[StCommand] |= CmdHopperEmpty;
                return FinishFeed(bed);
            }
            fault = sheet->fault;
            if (fault == SheetFault::NotReady) {
                // The scanner drops out of ready before this sheet; it stays in the hopper.
                sheet->fault = SheetFault::None;
                std::vector<SimulatedSheet> hopper{*sheet};
                while (auto more = deck.Take()) hopper.push_back(*more);
                deck.Set(std::move(hopper));
                operatorReady = false;
                bedStatus[StCommand] |= CmdNotReady;
                return FinishFeed(bed);
            }
            if (fault == SheetFault::Silence || Mute(bed)) return;  // nobody answers for this sheet
            bedStatus[StPath] |= PathSheet;
            for (int h : {TopHead, BottomHead}) {
                auto& head = controllers[h];
                if (head.armedMode == 0 || Mute(head)) continue;
                const int mode = head.armedMode;
                head.armedMode = 0;
                SheetSide side = sheet->record.Side(h == TopHead ? SheetRecord::Front : SheetRecord::Back);
                if (fault == SheetFault::Jam) side.tmCount /= 2;
                HeadJob job{&head, UsbHeadStreamFor(side, mode), Framed(head)};
                if (fault == SheetFault::DataLost && h == TopHead) {
                    job.stream.pop_back();  // no pad; a partial row instead
                    job.stream.insert(job.stream.end(), {0x11, 0x22, 0x33});
                }
                head.headStatus = 0;
                if (h == TopHead && (fault == SheetFault::LightCheck)) head.headStatus |= 0x02;
                if (h == TopHead && (fault == SheetFault::DarkCheck || fault == SheetFault::ReadHead)) head.headStatus |= 0x01;
                if (side.tmCount > 0) std::memcpy(head.lastLine.data(), side.rows[0], 48);
                if (mode == 3 || mode == 4) MeasureGain(head);  // the head sets its gain on the sheet
                jobs.push_back(std::move(job));
            }
        }

        DeliverReaderText(sheet->record);

        // Both heads stream while the sheet passes, each on its own line.
        std::vector<std::thread> streams;
        for (auto& job : jobs) streams.emplace_back([this, &job] { StreamHead(job); });
        for (auto& t : streams) t.join();
        // The sheet still travels to the stacking position after the heads: the bed ends the
        // operation only once the last head byte is on the host's side, and a little later.
        auto done = Clock::now();
        for (const auto& job : jobs) done = std::max(done, job.lastByteDue);
        std::this_thread::sleep_until(done + std::chrono::milliseconds(options.sheetExitMs));

        std::lock_guard lock(mutex);
        const SheetRecord& rec = sheet->record;
        const uint8_t thickness = static_cast<uint8_t>(std::min<uint32_t>(rec.thickness, 255));
        bedStatus[StThick] = thickness;
        auto& regs = controllers[Bed].regs;
        regs[RegLastThickness] = static_cast<uint8_t>(std::min(255, regs[RegThickness] + 4 * thickness));
        if (thickness < thicknessLow || thickness > thicknessHigh || fault == SheetFault::Thickness)
            bedStatus[StCommand] |= CmdThickness;
        if (fault == SheetFault::Skew) bedStatus[StCommand] |= CmdSkew;
        if (fault == SheetFault::StackerFull || standing == SheetFault::StackerFull) bedStatus[StCommand] |= CmdStackerFull;
        if (fault == SheetFault::Jam) {
            bedStatus[StCommand] |= CmdJam;  // the sheet stays in the path
        } else {
            bedStatus[StPath] &= static_cast<uint8_t>(~PathSheet);
            bedStatus[StStack] |= StackWaiting;
        }
        FinishFeed(bed);
    }

    // Called with the mutex held.
    void FinishFeed(ControllerState& bed) {
        std::vector<Action> out;
        EndOperation(bed, out);
        // Sent from here: the line end is safe to write from the bed's own thread.
        for (auto& a : out) {
            if (a.kind == Action::Write) bed.line->DeviceEnd().Write(a.bytes.data(), a.bytes.size());
            else if (a.kind == Action::Break) SendBreak(bed.line->DeviceEnd());
        }
    }

    void StreamHead(HeadJob& job) {
        try {
            VirtualLineEnd& end = job.head->line->DeviceEnd();
            const auto start = Clock::now();
            size_t sent = 0;
            // Row by row, as the sheet moves past the head.
            constexpr size_t Chunk = 240;
            for (size_t at = 0; at < job.stream.size(); at += Chunk) {
                const size_t n = std::min(Chunk, job.stream.size() - at);
                end.Write(job.stream.data() + at, n);
                sent += n;
            }
            if (job.framed) {
                std::vector<uint8_t> marker(MarkerZeros, 0);
                marker.push_back(EndByte);
                end.Write(marker.data(), marker.size());
                sent += marker.size();
            } else {
                SendBreak(end);
            }
            if (options.paced) {
                const uint64_t baud = std::max<uint32_t>(1, job.head->line->HostBaudRate());
                job.lastByteDue = start + std::chrono::microseconds(sent * 10ull * 1000000ull / baud);
            }
        } catch (const std::exception&) {
            // The head's line is gone.
        }
    }

    // ---- Bar code reader ----
    void DeliverReaderText(const SheetRecord& rec) {
        if (!readerLine) return;
        std::string text;
        for (const auto& field : rec.OptionFields()) text += field + "\r\n";
        if (text.empty()) return;
        {
            std::lock_guard lock(mutex);
            if (readerSilent) return;
        }
        if (options.reader == UsbSimReader::KindAWithDtr) {
            std::lock_guard lock(readerMutex);
            readerPending += text;  // sent when the host raises DTR
            return;
        }
        try {
            readerLine->DeviceEnd().Write(text);  // as the sheet passes the reader
        } catch (const std::exception&) {
        }
    }

    void RunReader() {
        VirtualLineEnd& end = readerLine->DeviceEnd();
        uint64_t seen = 0;
        bool dtr = end.Dsr();
        bool answerDtr = false;
        std::string input;
        uint8_t buffer[256];
        while (!stopping) {
            try {
                seen = end.WaitEvent(seen, WakeSliceMs);
                std::string send;
                for (;;) {
                    const size_t n = end.Read(buffer, sizeof buffer, 0);
                    if (n == 0) break;
                    input.append(reinterpret_cast<char*>(buffer), n);
                }
                const uint32_t baud = readerLine->HostBaudRate();
                const bool silent = [&] {
                    std::lock_guard lock(mutex);
                    return readerSilent;
                }();
                auto consume = [&](const std::string& pattern) {
                    const size_t at = input.find(pattern);
                    if (at == std::string::npos) return false;
                    input.erase(0, at + pattern.size());
                    return true;
                };
                const uint32_t ownBaud = options.reader == UsbSimReader::KindB ? 19200 : 9600;
                if (baud != ownBaud) {
                    input.clear();  // at another rate the reader sees only noise
                } else if (options.reader == UsbSimReader::KindB) {
                    if (consume("\x1B" "E")) send += "ready 02.7\r\nready 02.7\r\n";
                } else {
                    if (consume("\x11" "2423" "\x1A")) send += "AA8B0000";
                    if (consume("\x11" "2880")) answerDtr = true;
                }
                if (input.size() > 64) input.erase(0, input.size() - 64);
                const bool nowDtr = end.Dsr();
                std::lock_guard lock(readerMutex);
                if (options.reader == UsbSimReader::KindAWithDtr && nowDtr && !dtr) {
                    if (!readerPending.empty()) {
                        send += readerPending;
                        readerPending.clear();
                    } else if (answerDtr) {
                        send += "1 <>\r\n";
                        answerDtr = false;
                    }
                }
                dtr = nowDtr;
                if (!send.empty() && !silent) end.Write(send);
            } catch (const std::exception&) {
                Sleep(WakeSliceMs);
            }
        }
    }

    Model model;
    USBSimulatorOptions options;
    mutable std::mutex mutex;
    std::atomic<bool> stopping{false};
    std::array<ControllerState, 4> controllers;
    SimulatedDeck deck;
    SimulatorLog log;
    std::vector<bool> printedInverted;
    SheetFault standing = SheetFault::None;
    bool operatorReady = true;
    bool bedReady = false;
    bool folded = false;
    int thicknessLow = 0, thicknessHigh = 255;
    std::array<uint8_t, 10> bedStatus{};

    std::shared_ptr<VirtualLine> readerLine;
    std::thread readerThread;
    std::mutex readerMutex;
    bool readerSilent = false;
    std::string readerPending;
};

}  // namespace

std::unique_ptr<USBSimulator> CreateUSBSimulator(Model model, const std::string names[4], const std::string& readerName,
                                                 const USBSimulatorOptions& options) {
    return std::make_unique<UsbSimulatorImpl>(model, names, readerName, options);
}
