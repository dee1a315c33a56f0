// The tty input decoder on any byte stream: a split into two reads never changes the
// result, and data escaped as the kernel does it comes back unchanged without errors.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "drivers/serial/MarkedInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool parity = data[0] & 1;
    const bool counters = data[0] & 2;
    const size_t split = data[1] % (size - 1);
    const uint8_t* raw = data + 2;
    const size_t count = size - 2;

    MarkedInput whole;
    whole.SetMode(parity, counters);
    std::deque<uint8_t> a;
    whole.Decode(raw, count, a);
    MarkedInput parts;
    parts.SetMode(parity, counters);
    std::deque<uint8_t> b;
    parts.Decode(raw, split < count ? split : count, b);
    if (split < count) parts.Decode(raw + split, count - split, b);
    if (a != b || whole.TakeErrors() != parts.TakeErrors()) abort();

    std::vector<uint8_t> escaped;
    for (size_t i = 0; i < count; ++i) {
        escaped.push_back(raw[i]);
        if (raw[i] == 0xFF) escaped.push_back(0xFF);
    }
    MarkedInput plain;
    plain.SetMode(parity, counters);
    std::deque<uint8_t> c;
    plain.Decode(escaped.data(), escaped.size(), c);
    if (c.size() != count || plain.TakeErrors() != 0) abort();
    for (size_t i = 0; i < count; ++i)
        if (c[i] != raw[i]) abort();
    return 0;
}
