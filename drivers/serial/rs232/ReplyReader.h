// Reading one scanner reply: CR LF ends it, 0x15 n v is a run of (n & 0x3F) copies of v,
// and a CR not followed by LF is a literal CR.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "drivers/interface/OMRScanner.h"

// Bytes as the line delivers them. Next() is the hot path: it hands out buffered bytes and
// only asks Refill() (which may block up to the timeout, or throw) when they run out.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    uint8_t Next(int timeoutMs) { return pos < end ? *pos++ : Refill(timeoutMs); }
    // Drops whatever is buffered (after a close, or when the input queue is purged).
    void Discard() { pos = end = nullptr; }

protected:
    // Returns the next byte; may leave further bytes in the window via SetWindow.
    virtual uint8_t Refill(int timeoutMs) = 0;
    void SetWindow(const uint8_t* begin, const uint8_t* stop) {
        pos = begin;
        end = stop;
    }

private:
    const uint8_t* pos = nullptr;
    const uint8_t* end = nullptr;
};

// A fixed byte string; running past its end is a silent line (DeviceReadTimeout).
class MemoryByteSource final : public ByteSource {
public:
    MemoryByteSource(const uint8_t* data, size_t size, std::string name = "memory") : deviceName(std::move(name)) {
        SetWindow(data, data + size);
    }

protected:
    uint8_t Refill(int) override { throw OMRScanner::DeviceReadTimeout(deviceName.c_str()); }

private:
    std::string deviceName;
};

namespace rs232 {

inline constexpr uint8_t RunEscape = 0x15;
inline constexpr uint8_t CR = 0x0D;
inline constexpr uint8_t LF = 0x0A;

// A reply that has not ended after this many line bytes is garbage, not a reply: without a
// bound a scanner babbling without pause would hold the driver forever.
inline constexpr size_t MaxReplyLineBytes = 256 * 1024;

// Decodes one reply. Stores at most `capacity` bytes and returns how many were stored; the
// rest of a long reply is consumed up to its CR LF and dropped. Each byte waits up to
// timeoutMs (DeviceReadTimeout from the source); a reply past MaxReplyLineBytes throws
// DeviceReadError.
size_t DecodeReply(ByteSource& source, uint8_t* buffer, size_t capacity, int timeoutMs);

}  // namespace rs232
