/*
 * Decodes one reply in a single pass: next() fetches and counts line bytes, store() writes what
 * still fits, and the loop ends at CR LF or by an exception. A full buffer does not stop it, so
 * the line is left at the start of the next reply.
 */
#include "drivers/serial/rs232/ReplyReader.h"

#include <algorithm>
#include <cstring>

namespace rs232 {

size_t DecodeReply(ByteSource& source, uint8_t* buffer, size_t capacity, int timeoutMs) {
    size_t stored = 0;
    size_t lineBytes = 0;
    auto next = [&]() -> uint8_t {
        if (++lineBytes > MaxReplyLineBytes) throw OMRScanner::DeviceReadError();
        return source.Next(timeoutMs);
    };
    auto store = [&](uint8_t value, size_t copies) {
        const size_t room = capacity - stored;
        const size_t n = std::min(copies, room);
        if (n != 0) {
            std::memset(buffer + stored, value, n);
            stored += n;
        }
    };

    uint8_t byte = next();
    for (;;) {
        if (byte == CR) {
            const uint8_t following = next();
            if (following == LF) return stored;
            store(CR, 1);
            // Re-examined rather than stored, so CR CR LF gives one literal CR and then the end,
            // and CR 0x15 still starts a run.
            byte = following;  // taken as in the normal state
            continue;
        }
        if (byte == RunEscape) {
            const uint8_t count = next() & 0x3F;
            const uint8_t value = next();
            store(value, count);
        } else {
            if (stored < capacity) buffer[stored++] = byte;
        }
        byte = next();
    }
}

}  // namespace rs232
