#pragma once
// Strict decimal parsing and grouped decimal printing.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Unsigned decimal digits only (leading zeros allowed, no sign, no blanks), at most 4294967295.
// On success stores the value and returns true; otherwise leaves value alone and returns false.
bool DecStrToDWORD(std::string_view text, std::uint32_t& value);
bool DecStrToDWORD(const char* text, std::uint32_t& value);
bool DecStrToDWORD(const QString& text, std::uint32_t& value);

// The value in decimal with a comma before every group of three digits from the right: 1,234,567.
std::string StrDecimal(std::uint64_t value);

// The longest result, 18,446,744,073,709,551,615, needs 27 characters with its terminator.
inline constexpr std::size_t kStrDecimalSize = 27;

template <std::size_t N>
char* StrDecimal(char (&buffer)[N], std::uint64_t value) {
    static_assert(N >= kStrDecimalSize, "StrDecimal needs a buffer of at least 27 characters");
    const std::string s = StrDecimal(value);
    s.copy(buffer, s.size());
    buffer[s.size()] = '\0';
    return buffer;
}
