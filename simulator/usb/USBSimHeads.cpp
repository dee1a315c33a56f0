// The read heads: arming for a read mode, scan lines, gain, and the data stream each sends
// while a sheet passes.
#include <algorithm>

#include "simulator/usb/USBSimulatorImpl.h"

// Builds what a read head sends for one side of a sheet and plays it onto that head's line. A
// command arms a head with a read mode; the next feed turns the armed mode into a job under the
// simulator's mutex, and the job is then streamed on a thread of its own. Preparing the job also
// refreshes the status, last line and gain registers that later commands report. Arming lasts for
// one sheet.
std::vector<uint8_t> USBHeadStreamFor(const SheetSide& side, int readMode) {
    std::vector<uint8_t> out;
    const uint32_t rows = std::min<uint32_t>(side.tmCount, SheetSide::MaxTMs);
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t* row = side.rows[r];
        // Mode 1 packs two cells into a byte, the even cell in the high half: nibbles 3 and 10
        // become 0x3A. The other modes send a byte per cell.
        if (readMode == 1) {
            for (int i = 0; i < SheetSide::RowBytes; i += 2)
                out.push_back(static_cast<uint8_t>(usbsim::Nibble(row[i]) << 4 | usbsim::Nibble(row[i + 1])));
        } else {
            out.insert(out.end(), row, row + SheetSide::RowBytes);
        }
    }
    // A side without rows therefore still yields one byte.
    out.push_back(0);  // the pad byte that closes every stream
    return out;
}

namespace usbsim {

namespace {

constexpr size_t MarkerZeros = 24;

}  // namespace

void USBSimulatorImpl::ResetHead(ControllerState& head) {
    // 0x18 lies below the lowest value MeasureGain writes, 0x20, so a reset register differs from
    // a measured one.
    for (int i = 0; i < 48; ++i) head.regs[i] = 0x18;
}

void USBSimulatorImpl::HeadCommand(ControllerState& c, uint8_t command, std::vector<Action>& out) {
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
        SenseLine(c);
        std::vector<uint8_t> line(c.lastLine.begin(), c.lastLine.end());
        if (command == 0x2F)
            for (auto& v : line) v = static_cast<uint8_t>(v / 2);
        Reply(out, std::move(line));
        break;
    }
    case 0x25: {  // the same line packed
        std::vector<uint8_t> packed;
        for (int i = 0; i < 48; i += 2)
            packed.push_back(static_cast<uint8_t>((c.lastLine[i] >> 4) << 4 | c.lastLine[i + 1] >> 4));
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

void USBSimulatorImpl::SenseLine(ControllerState& head) {
    const bool top = head.index == TopHead;
    const uint32_t step = head.scanRow++;
    std::optional<SheetRecord> sheet = pathSheet;
    if (!sheet)
        if (auto next = deck.Front()) sheet = next->record;
    if (sheet) {
        const SheetSide& side = sheet->Side(top ? SheetRecord::Front : SheetRecord::Back);
        const uint32_t rows = std::min<uint32_t>(side.tmCount, SheetSide::MaxTMs);
        if (rows > 0) {
            // A level 0..15 fills the head's byte (15 = FFh), as the raw converter gives it.
            const uint8_t* row = side.rows[step % rows];
            for (int i = 0; i < 48; ++i) head.lastLine[i] = static_cast<uint8_t>(Nibble(row[i]) * 0x11);
            return;
        }
    }
    // No sheet: a ramp that walks one cell per scan, the bottom head's half a turn on.
    for (int i = 0; i < 48; ++i) head.lastLine[i] = static_cast<uint8_t>(((i + step + (top ? 0 : 8)) % 16) * 0x11);
}

void USBSimulatorImpl::MeasureGain(ControllerState& c) {
    // Gives repeatable values from 0x20 to 0x37 that differ by head: with index 1, register 10
    // gets 0x20 + 51 % 24 = 0x23.
    for (int i = 0; i < 48; ++i) c.regs[i] = static_cast<uint8_t>(0x20 + (i * 5 + c.index) % 24);
}

bool USBSimulatorImpl::PrepareHeadJob(ControllerState& head, const SimulatedSheet& sheet, SheetFault fault,
                                      HeadJob& job) {
    if (head.armedMode == 0 || Mute(head)) return false;
    const bool top = head.index == TopHead;
    const int mode = head.armedMode;
    head.armedMode = 0;
    SheetSide side = sheet.record.Side(top ? SheetRecord::Front : SheetRecord::Back);
    if (fault == SheetFault::Jam) side.tmCount /= 2;
    job = HeadJob{&head, USBHeadStreamFor(side, mode), Framed(head)};
    if (fault == SheetFault::DataLost && head.index == dataLostHead) {
        job.stream.pop_back();  // no pad; a partial row instead
        job.stream.insert(job.stream.end(), {0x11, 0x22, 0x33});
    }
    head.headStatus = 0;
    if (top && (fault == SheetFault::LightCheck)) head.headStatus |= 0x02;
    if (top && (fault == SheetFault::DarkCheck || fault == SheetFault::ReadHead)) head.headStatus |= 0x01;
    if (mode == 3 || mode == 4) MeasureGain(head);  // the head sets its gain on the sheet
    return true;
}

void USBSimulatorImpl::StreamHead(HeadJob& job) {
    try {
        VirtualLineEnd& end = job.head->line->DeviceEnd();
        // Row by row, as the sheet moves past the head.
        constexpr size_t Chunk = 240;
        for (size_t at = 0; at < job.stream.size(); at += Chunk) {
            const size_t n = std::min(Chunk, job.stream.size() - at);
            end.Write(job.stream.data() + at, n);
        }
        if (job.framed) {
            std::vector<uint8_t> marker(MarkerZeros, 0);
            marker.push_back(EndByte);
            end.Write(marker.data(), marker.size());
        } else {
            SendBreak(end);
        }
        // On the line's clock: a paced line delivers the last byte at the time its settings give.
        job.lastByteDue = end.SentDue();
    } catch (const std::exception&) {
        // The head's line is gone.
    }
}

}  // namespace usbsim
