// Any format with any arguments stays inside its buffer; the strict parser agrees with a reference.
#include "winkit/ui/DecimalText.h"
#include "winkit/ui/TextFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {
// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. The two
// bytes C3 A9 count as one, and a string of nothing but continuation bytes counts as zero.
std::size_t CountChars(const std::string& s) {
    std::size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t bufferSize = data[0] % 64;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    // The first 0x01 byte parts the format from the text argument. Without one, everything is
    // format and the text stays empty.
    const std::size_t split = rest.find('\x01');
    const std::string_view format = rest.substr(0, split);
    const std::string text(split == std::string_view::npos ? std::string_view() : rest.substr(split + 1));

    const std::string out = FormatText(bufferSize, format, -7, 0xA5u, text, 3.5, text.c_str(), std::uint64_t{1} << 40,
                                       static_cast<unsigned char>(200), static_cast<const void*>(data));
    // Size 0 has its own check because bufferSize - 1 would wrap to a huge number and let any
    // output pass. A size of 8 allows at most 7 characters.
    if (bufferSize == 0 ? !out.empty() : CountChars(out) > bufferSize - 1) std::abort();

    std::uint32_t value = 0;
    const bool ok = DecStrToDWORD(std::string_view(text), value);
    bool digits = !text.empty();
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (digits) {
        // Leading zeros are accepted however many there are; the value is what follows them.
        const std::size_t first = text.find_first_not_of('0');
        const std::string significant = first == std::string::npos ? std::string("0") : text.substr(first);
        // The largest DWORD has ten digits, so longer numbers cannot fit and are never converted.
        // 4294967296 also has ten digits, and the comparison with 4294967295 turns it down.
        const unsigned long long ref = significant.size() <= 10 ? std::strtoull(significant.c_str(), nullptr, 10) : 0;
        const bool fits = significant.size() <= 10 && ref <= 4294967295ull;
        if (ok != fits || (ok && value != ref)) std::abort();
    } else if (ok) {
        std::abort();
    }
    return 0;
}
