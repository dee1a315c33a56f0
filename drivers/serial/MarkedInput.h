// Takes the error marks out of a tty's input. With PARMRK set (and ISTRIP off) the kernel
// delivers a data 0xFF as 0xFF 0xFF, a break as 0xFF 0x00 0x00 and a byte x received with
// a parity or framing error as 0xFF 0x00 x. A mark may be split over two reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

class MarkedInput {
public:
    // parityOn: the line checks parity, so a marked byte counts as a parity error (marks
    // cannot tell parity from framing); otherwise it can only be a framing error.
    // countersDecide: the driver keeps error counters, which then decide instead of marks.
    void SetMode(bool parityOn, bool countersDecide) {
        parity = parityOn;
        counters = countersDecide;
    }
    // Appends the data bytes to `out` (an errored byte is kept, as the system delivers it;
    // a break adds no byte).
    void Decode(const uint8_t* bytes, size_t count, std::deque<uint8_t>& out);
    uint8_t TakeErrors() {
        const uint8_t e = errors;
        errors = 0;
        return e;
    }
    void Reset() { state = 0; }

private:
    int state = 0;  // 0 plain, 1 after 0xFF, 2 after 0xFF 0x00
    uint8_t errors = 0;
    bool parity = false;
    bool counters = false;
};
