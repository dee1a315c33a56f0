/*
 * Checks how rs232::DecodeReply turns the raw bytes of one reply line into data, reading from a
 * MemoryByteSource instead of a real port. The tables pair input bytes with the expected text or
 * error, and Decode runs one line through the reader while watching the end of the buffer. The
 * other tests call the reader directly, because they need one source to last over two replies or
 * to end badly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/serial/rs232/ReplyReader.h"

namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Returns only the bytes the reader reports as stored. The guard bytes also keep the buffer
// non-empty at capacity 0, so that case still passes a real pointer.
std::string Decode(const std::vector<uint8_t>& line, size_t capacity = 64) {
    MemoryByteSource source(line.data(), line.size());
    std::vector<uint8_t> buffer(capacity + 8, 0xEE);  // guard bytes past the capacity
    const size_t n = rs232::DecodeReply(source, buffer.data(), capacity, 100);
    for (size_t i = capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xEE) << "written past the capacity";
    return std::string(buffer.begin(), buffer.begin() + static_cast<long>(n));
}

}  // namespace

// The marker 0x15 is followed by a count and the byte to repeat. Only the low six bits count, so
// 0x45 gives 5 copies and 0xFF gives 63. A CR is data unless a literal LF follows it; an LF that
// comes out of a run does not end the reply.
TEST(ReplyReader, DecodesRunsAndCarriageReturns) {
    struct Case {
        const char* what;
        std::vector<uint8_t> line;
        size_t capacity;
        std::string expected;
    };
    const Case cases[] = {
        {"example reply", Bytes({'A', 'B', 0x15, 0x05, 'C', 0x0D, 'D', 0x0D, 0x0A}), 64, "ABCCCCC\rD"},
        {"only low six bits of the run count", Bytes({0x15, 0x45, 'x', 0x0D, 0x0A}), 64, "xxxxx"},
        {"run of zero copies", Bytes({'y', 0x15, 0x00, 'x', 0x0D, 0x0A}), 64, "y"},
        {"run of 63", Bytes({0x15, 0xFF, '0', 0x0D, 0x0A}), 64, std::string(63, '0')},
        {"empty reply", Bytes({0x0D, 0x0A}), 64, ""},
        {"CR then CR LF", Bytes({0x0D, 0x0D, 0x0A}), 64, "\r"},
        {"CR before a run", Bytes({0x0D, 0x15, 0x02, 'z', 0x0D, 0x0A}), 64, "\rzz"},
        {"run of CR bytes", Bytes({0x15, 0x02, 0x0D, 0x0D, 0x0A}), 64, "\r\r"},
        {"run of LF after CR is data", Bytes({0x0D, 0x15, 0x01, 0x0A, 0x0D, 0x0A}), 64, "\r\n"},
        {"longer than the buffer", Bytes(std::string("ABCDEFGH\r\n")), 4, "ABCD"},
        {"run cut by the buffer", Bytes({'a', 0x15, 0x05, 'q', 'b', 0x0D, 0x0A}), 3, "aqq"},
        {"zero capacity", Bytes(std::string("XYZ\r\n")), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Decode(c.line, c.capacity), c.expected);
    }
}

TEST(ReplyReader, ConsumesAWholeLongReplySoTheNextOneStartsClean) {
    const std::vector<uint8_t> line = Bytes(std::string("0123456789\r\nsecond\r\n"));
    MemoryByteSource source(line.data(), line.size());
    uint8_t buffer[4];
    // Four of the ten digits fit. The reader must still take "456789" and the CR LF from the
    // source, or the next call would return those leftovers instead of "second".
    EXPECT_EQ(rs232::DecodeReply(source, buffer, sizeof buffer, 100), 4u);
    uint8_t second[16];
    const size_t n = rs232::DecodeReply(source, second, sizeof second, 100);
    EXPECT_EQ(std::string(second, second + n), "second");
}

TEST(ReplyReader, BadLinesRaiseDeviceErrors) {
    struct Case {
        const char* what;
        std::vector<uint8_t> line;
    };
    const Case timeouts[] = {
        {"nothing at all", {}},
        {"no CR LF", Bytes(std::string("ABC"))},
        {"cut after CR", Bytes({'A', 0x0D})},
        {"cut inside a run", Bytes({0x15, 0x03})},
        {"cut after a run escape", Bytes({0x15})},
    };
    for (const Case& c : timeouts) {
        SCOPED_TRACE(c.what);
        uint8_t buffer[8];
        MemoryByteSource source(c.line.data(), c.line.size(), "/dev/ttyTEST");
        // Only the timeout type is caught, so any other exception escapes and fails the test.
        try {
            rs232::DecodeReply(source, buffer, sizeof buffer, 100);
            ADD_FAILURE() << "no error";
        } catch (const OMRScanner::DeviceReadTimeout& e) {
            EXPECT_STREQ(e.message, "Device Read Timeout on /dev/ttyTEST");
        }
    }

    // A line that never ends is cut off instead of read forever.
    std::vector<uint8_t> endless(rs232::MaxReplyLineBytes + 10, 'A');
    // With a terminator in place, a reader without a length limit would finish normally, so the
    // expected error can only come from the limit.
    endless.push_back(0x0D);
    endless.push_back(0x0A);
    MemoryByteSource source(endless.data(), endless.size());
    uint8_t buffer[8];
    EXPECT_THROW(rs232::DecodeReply(source, buffer, sizeof buffer, 100), OMRScanner::DeviceReadError);
}
