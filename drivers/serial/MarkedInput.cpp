/*
 * Runs a three-state machine over the received bytes, queueing data and turning marks into error
 * bits. `state` outlives the call, so a mark cut off by the end of one read is completed by the
 * next.
 */
#include "drivers/serial/MarkedInput.h"

#include "drivers/serial/SerialPort.h"

void MarkedInput::Decode(const uint8_t* bytes, size_t count, std::deque<uint8_t>& out) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        switch (state) {
        case 0:
            if (b == 0xFF)
                state = 1;
            else
                out.push_back(b);
            break;
        case 1:
            if (b == 0xFF) {
                out.push_back(0xFF);
                state = 0;
            } else if (b == 0x00) {
                state = 2;
            } else {  // not a mark after all; keep both bytes
                out.push_back(0xFF);
                out.push_back(b);
                state = 0;
            }
            break;
        default:
            if (b == 0x00) {
                if (!counters) errors |= LineBreak;
            } else {
                // The mark is consumed in either mode; with driver counters it only sets no bit
                // here.
                if (!counters) errors |= parity ? LineParity : LineFraming;
                out.push_back(b);
            }
            state = 0;
            break;
        }
    }
}
