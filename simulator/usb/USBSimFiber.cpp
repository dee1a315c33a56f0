// The fiber-optic loopback wiring: the controllers are cut off and the host lines are patched
// through cables, bed to top and bottom to printer, both ways. What the host sends on one line
// arrives, bytes and breaks in order, on the other at that line's pace. A cable fault spoils
// one direction: it drops the bytes of a burst after the n-th or flips bits of the n-th byte.
#include "simulator/usb/USBSimulatorImpl.h"

namespace usbsim {

namespace {

constexpr int FiberPeer[4] = {USBSimulator::TopHead, USBSimulator::Bed, USBSimulator::Printer,
                              USBSimulator::BottomHead};
// A burst ends when traffic has come the other way or the line has been quiet this long.
constexpr auto BurstGap = std::chrono::milliseconds(50);

}  // namespace

void USBSimulatorImpl::SetFiberLoopback(bool on) {
    std::lock_guard lock(mutex);
    fiber = on;
}

void USBSimulatorImpl::SetFiberFault(const USBFiberFault& fault) {
    std::lock_guard lock(mutex);
    fiberFault = fault;
    for (auto& d : directions) d = FiberDirection{};
}

bool USBSimulatorImpl::FiberOn() const {
    std::lock_guard lock(mutex);
    return fiber;
}

// Called with c.ioMutex held, on c's thread.
void USBSimulatorImpl::Relay(ControllerState& c) {
    VirtualLineEnd& in = c.line->DeviceEnd();
    VirtualLineEnd& out = controllers[FiberPeer[c.index]].line->DeviceEnd();
    for (;;) {
        uint32_t breaksBefore = 0;
        const size_t n = in.ReadSegment(c.buffer.data(), c.buffer.size(), 0, breaksBefore);
        if (breaksBefore != c.breaksSeen) {
            {
                std::lock_guard lock(mutex);
                c.hostBreaks += breaksBefore - c.breaksSeen;
            }
            c.breaksSeen = breaksBefore;
            out.SetBreak(true);
            c.relayedBreak = true;
        }
        if (c.relayedBreak && !in.PeerBreak()) {
            out.SetBreak(false);
            c.relayedBreak = false;
        }
        if (n == 0) break;
        std::vector<uint8_t> bytes = ThroughCable(c.index, c.buffer.data(), n);
        if (!bytes.empty()) out.Write(bytes.data(), bytes.size());
    }
}

std::vector<uint8_t> USBSimulatorImpl::ThroughCable(int from, const uint8_t* data, size_t n) {
    std::lock_guard lock(mutex);
    FiberDirection& d = directions[from];
    const FiberDirection& back = directions[FiberPeer[from]];
    const Clock::time_point now = Clock::now();
    if (d.bursts == 0 || back.lastChunk > d.lastChunk || now - d.lastTaken > BurstGap) {
        ++d.bursts;
        d.inBurst = 0;
        d.counted = false;
    }
    d.lastTaken = now;
    d.lastChunk = ++fiberChunks;
    const USBFiberFault& f = fiberFault;
    const bool faulty = f.kind != USBFiberFault::None && f.from == from && f.everyNth > 0;
    // Only bursts that reach the spoiled byte are counted, so a few stray bytes (an open's
    // wake-up crossing the loop late) do not shift which blocks the fault hits.
    const size_t reach = f.kind == USBFiberFault::DropAfter ? f.byte + 1 : f.byte;
    bool hit = false;
    std::vector<uint8_t> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t position = ++d.inBurst;  // 1-based within the burst
        if (faulty && position == reach && !d.counted) {
            d.counted = true;
            ++d.spoilable;
        }
        hit = d.counted && (d.spoilable - 1) % static_cast<uint64_t>(f.everyNth) == 0;
        uint8_t byte = data[i];
        if (hit && f.kind == USBFiberFault::DropAfter && position > f.byte) continue;
        if (hit && f.kind == USBFiberFault::FlipBits && position == f.byte) byte ^= f.mask;
        out.push_back(byte);
    }
    return out;
}

}  // namespace usbsim
