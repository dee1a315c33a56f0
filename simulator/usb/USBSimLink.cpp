// The link every controller shares: the N-ZEB prefix and acknowledgement (or, on the earlier
// board and in the boot loader, none), the end-of-operation signal, host breaks, the injected
// link faults and the common commands (address, register and memory access, jump).
#include <sys/prctl.h>

#include "simulator/usb/USBSimulatorImpl.h"

namespace usbsim {

namespace {

constexpr uint8_t Prefix = 0x1E;
constexpr uint8_t Ack = 0xC6;
constexpr uint8_t Nak = 0xD5;
constexpr uint8_t StrayByte = 0x5A;

}  // namespace

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// A controller answers as soon as a byte has arrived: its waits on a paced line end when the byte
// is due, not up to the system's default timer slack (50 us) later.
void PreciseWakeUps() { ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0); }

void USBSimulatorImpl::EndOperation(ControllerState& c, std::vector<Action>& out) {
    if (c.suppressEnd) {
        c.suppressEnd = false;
        return;
    }
    if (Framed(c))
        Reply(out, {EndByte});
    else
        out.push_back({Action::Break, {}});
}

void USBSimulatorImpl::Reply(std::vector<Action>& out, std::initializer_list<uint8_t> bytes) {
    out.push_back({Action::Write, std::vector<uint8_t>(bytes)});
}
void USBSimulatorImpl::Reply(std::vector<Action>& out, std::vector<uint8_t> bytes) {
    out.push_back({Action::Write, std::move(bytes)});
}

// ---- The controller's loop ----
void USBSimulatorImpl::RunController(ControllerState& c) {
    PreciseWakeUps();
    VirtualLineEnd& end = c.line->DeviceEnd();
    uint64_t seen = 0;
    while (!stopping) {
        try {
            const bool fiber = FiberOn();
            seen = fiber ? end.WaitEvent(seen, WakeSliceMs) : end.WaitBytes(seen, BytesToAct(c), WakeSliceMs);
            std::lock_guard io(c.ioMutex);
            if (FiberOn())
                Relay(c);
            else
                Drain(c);
        } catch (const std::exception&) {
            // The line is gone: the controller has nobody to talk to.
            Sleep(WakeSliceMs);
        }
    }
}

// How many more bytes the controller takes before it acts on any: it sleeps until they have all
// arrived instead of waking for each (a host break or another line event still wakes it).
size_t USBSimulatorImpl::BytesToAct(const ControllerState& c) const {
    std::lock_guard lock(mutex);
    if (Mute(c)) return 1;
    switch (c.state) {
    case State::Idle: return Framed(c) ? 2 : 1;  // prefix and command
    case State::Params: return c.want - c.params.size();
    case State::CountWord: return 2 - c.params.size();
    case State::Data: return Framed(c) ? c.remaining : 1;  // without a count a break ends it
    case State::Prefixed:
    case State::Text: return 1;
    }
    return 1;
}

// Takes and carries out everything that has arrived on the controller's line, in order.
// Bytes are read run by run, so a byte is known to come before or after each host break.
// Called with c.ioMutex held.
void USBSimulatorImpl::Drain(ControllerState& c) {
    VirtualLineEnd& end = c.line->DeviceEnd();
    std::vector<Action> actions;
    for (;;) {
        uint32_t breaksBefore = 0;
        const size_t n = end.ReadSegment(c.buffer.data(), c.buffer.size(), 0, breaksBefore);
        std::lock_guard lock(mutex);
        if (breaksBefore != c.breaksSeen) {
            c.hostBreaks += breaksBefore - c.breaksSeen;
            c.breaksSeen = breaksBefore;
            if (c.holding)
                c.held.push_back(-1);
            else
                OnHostBreak(c);
        }
        c.tally.bytesFromHost += n;
        for (size_t i = 0; i < n; ++i) {
            if (c.holding)
                c.held.push_back(c.buffer[i]);
            else
                Take(c, c.buffer[i], actions);
        }
        if (n == 0) break;
    }
    Perform(c, actions, end.LastArrival());
}

// The replies up to the first break or feed answer bytes that arrived at `cause`: they leave as
// of then, as from a controller that answers within a character's time, and consecutive ones
// in one write. What follows a break or a feed leaves when it is written.
void USBSimulatorImpl::Perform(ControllerState& c, std::vector<Action>& actions, Clock::time_point cause) {
    VirtualLineEnd& end = c.line->DeviceEnd();
    bool answering = true;
    std::vector<uint8_t> pending;
    const auto flush = [&] {
        if (pending.empty()) return;
        {
            std::lock_guard lock(mutex);
            c.tally.bytesToHost += pending.size();
        }
        if (answering)
            end.Reply(pending.data(), pending.size(), cause);
        else
            end.Write(pending.data(), pending.size());
        pending.clear();
    };
    for (auto& a : actions) {
        if (a.kind == Action::Write) {
            pending.insert(pending.end(), a.bytes.begin(), a.bytes.end());
            continue;
        }
        flush();
        answering = false;
        if (a.kind == Action::Break)
            SendBreak(end);
        else
            QueueFeed(a.bytes.at(0));
    }
    flush();
}

void USBSimulatorImpl::SendBreak(VirtualLineEnd& end) {
    end.SetBreak(true);
    Sleep(1);
    end.SetBreak(false);
}

// A break from the host starts a new command: a write stream without a count ends here.
void USBSimulatorImpl::OnHostBreak(ControllerState& c) {
    if (c.state == State::Data && !Framed(c)) FinishWrite(c);
    c.state = State::Idle;
}

void USBSimulatorImpl::Take(ControllerState& c, uint8_t byte, std::vector<Action>& out) {
    if (Mute(c)) return;
    switch (c.state) {
    case State::Idle:
        if (Framed(c)) {
            if (byte == Prefix) c.state = State::Prefixed;
        } else if (HeldDuringFeed(c, byte)) {
            c.holding = true;
            c.held.push_back(byte);
        } else {
            Begin(c, byte, out);
        }
        break;
    case State::Prefixed:
        if (HeldDuringFeed(c, byte)) {
            c.holding = true;  // taken, prefixed as it came, once the sheet has arrived
            c.held.push_back(byte);
            break;
        }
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
        if (c.toMemory)
            c.memory[c.address] = c.stuckMask && c.address >= c.stuckFirst && c.address <= c.stuckLast
                                      ? static_cast<uint8_t>((byte & ~c.stuckMask) | (c.stuckValue & c.stuckMask))
                                      : byte;
        else {
            c.regs[c.address & 0xFF] = byte;
            if (c.index == Bed) BedRegisterWritten(static_cast<uint8_t>(c.address & 0xFF));
        }
        if (c.bootLoader && c.toMemory) {
            ++c.session.bytesWritten;
            c.session.imageSum += static_cast<uint32_t>(c.address) * 257u + byte;
        }
        c.address = static_cast<uint16_t>(c.address + 1);
        c.written.push_back(byte);
        if (Framed(c) && --c.remaining == 0) {
            c.state = State::Idle;
            FinishWrite(c);
            EndOperation(c, out);
        }
        break;
    case State::Text: PrinterText(c, byte, out); break;
    }
}

void USBSimulatorImpl::FinishWrite(ControllerState& c) {
    if (c.toMemory && !c.written.empty()) log.downloads.push_back(c.written);
    if (!c.written.empty())
        AppendToHistory(c.writes, USBWriteRecord{c.toMemory, c.writeStart, c.written, c.writeInBootLoader});
    c.written.clear();
}

void USBSimulatorImpl::EnterBootLoader(ControllerState& c) {
    c.bootLoader = true;
    c.session = USBBootLoaderSession{};
    c.session.entered = true;
}

std::optional<USBLinkFault> USBSimulatorImpl::TakeFault(ControllerState& c, uint8_t command) {
    for (auto it = c.faults.begin(); it != c.faults.end(); ++it) {
        if (it->command < 0 || it->command == command) {
            const USBLinkFault f = it->fault;
            c.faults.erase(it);
            return f;
        }
    }
    return std::nullopt;
}

void USBSimulatorImpl::Begin(ControllerState& c, uint8_t command, std::vector<Action>& out) {
    AppendToHistory(c.commands, command);
    if (Framed(c)) {
        ++c.tally.framedCommands;
    } else {
        ++c.tally.bareCommands;
        if (command == 0x01) ++c.tally.bareSetAddresses;
    }
    if (command == 0x06) ++c.tally.executes;
    const auto fault = TakeFault(c, command);
    if (fault == USBLinkFault::NoAck) return;  // the command never arrived
    if (Framed(c)) {
        if (fault == USBLinkFault::Nak) return Reply(out, {Nak});
        if (fault == USBLinkFault::WrongAck) return Reply(out, {StrayByte});
        Reply(out, {Ack});
    }
    if (fault == USBLinkFault::NoEndOfOperation) c.suppressEnd = true;
    c.command = command;
    c.params.clear();
    switch (command) {
    case 0x00: return;  // wake-up
    case 0x01:
        c.want = 2;
        c.state = State::Params;
        return;
    case 0x02:
        Reply(out, {c.index == Bed ? BedRegister(static_cast<uint8_t>(c.address & 0xFF)) : c.regs[c.address & 0xFF]});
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
        c.writeStart = c.address;
        c.writeInBootLoader = c.bootLoader;
        // Without a count word the stream runs until the host's next break.
        c.state = Framed(c) ? State::CountWord : State::Data;
        return;
    case 0x06:
        // 0020h is the boot loader's entry; any other address starts the downloaded firmware.
        if (c.address == 0x0020) {
            EnterBootLoader(c);
        } else if (c.bootLoader) {
            c.bootLoader = false;
            c.session.running = true;
            c.session.entry = c.address;
        }
        c.suppressEnd = false;
        return;
    default: break;
    }
    if (c.bootLoader) {
        ++c.session.strayBytes;  // the boot loader knows only the common commands
        return;
    }
    const size_t before = out.size();
    switch (c.index) {
    case Bed: BedCommand(c, command, out); break;
    case TopHead:
    case BottomHead: HeadCommand(c, command, out); break;
    case Printer: PrinterCommand(c, command, out); break;
    }
    // A cut reply: the first bytes the command sends back (its end signal stays as it is).
    if (c.cutReply) {
        for (size_t i = before; i < out.size(); ++i) {
            if (out[i].kind == Action::Write && !(Framed(c) && out[i].bytes == std::vector<uint8_t>{EndByte})) {
                out[i].bytes.resize(std::min(out[i].bytes.size(), *c.cutReply));
                c.cutReply.reset();
                break;
            }
        }
    }
}

// Parameters of a command have all arrived.
void USBSimulatorImpl::Complete(ControllerState& c, std::vector<Action>& out) {
    switch (c.command) {
    case 0x01:
        c.address = static_cast<uint16_t>(c.params[0] << 8 | c.params[1]);
        if (Framed(c)) EndOperation(c, out);
        break;
    default:
        if (c.index == Bed) BedParams(c, out);
        break;
    }
}

}  // namespace usbsim
