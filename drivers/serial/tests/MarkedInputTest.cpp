/*
 * Checks how MarkedInput turns the marked byte stream of a tty into data bytes and error flags.
 * Marks start with 0xFF and can be cut by the end of a read, so the decoder has to carry its state
 * from one Decode call to the next.
 */
#include "drivers/serial/MarkedInput.h"

#include <gtest/gtest.h>

#include <vector>

#include "drivers/serial/SerialPort.h"

namespace {

struct Case {
    const char* what;
    std::vector<uint8_t> raw;
    bool parityOn;
    bool counters;
    std::vector<uint8_t> data;
    uint8_t errors;
};

TEST(MarkedInput, DecodesMarksWhateverTheReadBoundaries) {
    // With counters on, the marks are still removed from the data but set no error flags. Without
    // them, the same mark means parity or framing, depending on parityOn.
    const Case cases[] = {
        {"plain bytes", {0x00, 0x41, 0xFE}, false, false, {0x00, 0x41, 0xFE}, 0},
        {"doubled 0xFF", {0xFF, 0xFF, 0x01, 0xFF, 0xFF}, false, false, {0xFF, 0x01, 0xFF}, 0},
        {"break", {0x41, 0xFF, 0x00, 0x00, 0x42}, false, false, {0x41, 0x42}, LineBreak},
        {"framing without parity", {0xFF, 0x00, 0x37}, false, false, {0x37}, LineFraming},
        {"parity with parity on", {0xFF, 0x00, 0x37}, true, false, {0x37}, LineParity},
        {"counters decide", {0xFF, 0x00, 0x37, 0xFF, 0x00, 0x00}, true, true, {0x37}, 0},
        {"0xFF then another byte", {0xFF, 0x12}, false, false, {0xFF, 0x12}, 0},
        {"0xFF 0xFF 0x00 0x00 is data", {0xFF, 0xFF, 0x00, 0x00}, false, false, {0xFF, 0x00, 0x00}, 0},
    };
    for (const Case& c : cases) {
        // Every split of the raw input into two reads gives the same result.
        for (size_t split = 0; split <= c.raw.size(); ++split) {
            SCOPED_TRACE(testing::Message() << c.what << ", split at " << split);
            // A new decoder for each split, so no half-read mark carries over. Splitting the break
            // case at 2 leaves a lone 0xFF for the second call to complete.
            MarkedInput marks;
            marks.SetMode(c.parityOn, c.counters);
            std::deque<uint8_t> out;
            marks.Decode(c.raw.data(), split, out);
            marks.Decode(c.raw.data() + split, c.raw.size() - split, out);
            EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end()), c.data);
            EXPECT_EQ(marks.TakeErrors(), c.errors);
            EXPECT_EQ(marks.TakeErrors(), 0) << "taken once";
        }
    }
}

}  // namespace
