#include "winkit/ui/DecimalText.h"

bool DecStrToDWORD(std::string_view text, std::uint32_t& value) {
    if (text.empty()) return false;
    std::uint32_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const auto d = static_cast<std::uint32_t>(c - '0');
        // Tested before multiplying so that v * 10 + d cannot wrap: 429496729 followed by 5 gives
        // 4294967295, followed by 6 it is refused.
        if (v > 429496729u || (v == 429496729u && d > 5)) return false;
        v = v * 10 + d;
    }
    value = v;
    return true;
}

bool DecStrToDWORD(const char* text, std::uint32_t& value) {
    return text != nullptr && DecStrToDWORD(std::string_view(text), value);
}

bool DecStrToDWORD(const QString& text, std::uint32_t& value) {
    // Non-ASCII characters never count as digits.
    for (QChar c : text)
        if (c.unicode() > 0x7F) return false;
    const QByteArray bytes = text.toLatin1();
    return DecStrToDWORD(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), value);
}

std::string StrDecimal(std::uint64_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    out.reserve(kStrDecimalSize);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: in 1234567
        // before the 2 and the 5.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}
