#include "winkit/ui/TextFormat.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>

namespace {

struct FormatCase {
    const char* name;
    // Held as a function so that the formatting happens inside the running test and not while the
    // cases are being built.
    std::function<std::string()> run;
    std::string expected;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatTable : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTable, Formats) { EXPECT_EQ(GetParam().run(), GetParam().expected); }

// Has no closing zero, so a formatter that ignored the array's length would read past its end.
const char kUnterminated[3] = {'a', 'b', 'c'};
char g_mutable[16] = "mutable";

// A short keeps its 16 bits instead of being promoted, so -1 prints as FFFF. Length marks narrow
// the value: %hhu of 300 gives 300 - 256 = 44 and %hd of 70000 gives 70000 - 65536 = 4464, yet %lu
// keeps all of 2^40. Text given to %d and a number given to %s are still printed, a missing
// argument prints nothing, and %n prints nothing but uses up its argument.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, FormatTable,
    ::testing::Values(
        FormatCase{"HexWord", [] { return FormatText(2048, "%04X", 0xA5); }, "00A5"},
        FormatCase{"HexByte", [] { return FormatText(2048, "%02X", static_cast<unsigned char>(5)); }, "05"},
        FormatCase{"NegativeAsUnsigned", [] { return FormatText(2048, "%u", -1); }, "4294967295"},
        FormatCase{"NegativeShortAsHex", [] { return FormatText(2048, "%X", static_cast<short>(-1)); }, "FFFF"},
        FormatCase{"Signed", [] { return FormatText(2048, "%d|%i", -5, 7); }, "-5|7"},
        FormatCase{"Text", [] { return FormatText(2048, "file '%s' line %u", "a.hex", 12u); }, "file 'a.hex' line 12"},
        FormatCase{"TextWidths", [] { return FormatText(2048, "%5s|%-5s|", "ab", "cd"); }, "   ab|cd   |"},
        FormatCase{"TextPrecision", [] { return FormatText(2048, "%.2s", std::string("abcdef")); }, "ab"},
        FormatCase{"QStringArgument", [] { return FormatText(2048, "%s", QString::fromUtf8("Vetra\u00AE II")); },
                   "Vetra\u00AE II"},
        FormatCase{"I64", [] { return FormatText(2048, "%I64u", UINT64_MAX); }, "18446744073709551615"},
        FormatCase{"LongKeepsItsValue", [] { return FormatText(2048, "%lu", std::uint64_t{1} << 40); },
                   "1099511627776"},
        FormatCase{"CharLengthNarrows", [] { return FormatText(2048, "%hhu", 300); }, "44"},
        FormatCase{"ShortLengthNarrows", [] { return FormatText(2048, "%hd", 70000); }, "4464"},
        FormatCase{"NumberForText", [] { return FormatText(2048, "%s", 42); }, "42"},
        FormatCase{"TextForNumber", [] { return FormatText(2048, "%d", "text"); }, "text"},
        FormatCase{"MissingArgumentPrintsNothing", [] { return FormatText(2048, "%d and %s.", 1); }, "1 and ."},
        FormatCase{"ExtraArgumentIgnored", [] { return FormatText(2048, "%d", 1, 2); }, "1"},
        FormatCase{"CountNeverWritten", [] { return FormatText(2048, "%n%d", 1, 2); }, "2"},
        FormatCase{"Percent", [] { return FormatText(2048, "100%%"); }, "100%"},
        FormatCase{"TrailingPercent", [] { return FormatText(2048, "50%"); }, "50%"},
        FormatCase{"UnknownConversionKept", [] { return FormatText(2048, "%y%d", 3); }, "%y3"},
        FormatCase{"Char", [] { return FormatText(2048, "[%c]", 'A'); }, "[A]"},
        FormatCase{"Float", [] { return FormatText(2048, "%5.1f", 3.14159); }, "  3.1"},
        FormatCase{"StarWidth", [] { return FormatText(2048, "%*d", 5, 42); }, "   42"},
        FormatCase{"NegativeStarWidthLeftJustifies", [] { return FormatText(2048, "%*d|", -4, 7); }, "7   |"},
        FormatCase{"OutsideTextIsNeverAFormat", [] { return FormatText(2048, "%s", "%s%s%n%d"); }, "%s%s%n%d"},
        FormatCase{"NullText", [] { return FormatText(2048, "%s", static_cast<const char*>(nullptr)); }, "(null)"},
        FormatCase{"BufferWithoutTerminator", [] { return FormatText(2048, "%s", kUnterminated); }, "abc"},
        FormatCase{"MutableBuffer", [] { return FormatText(2048, "%s", g_mutable); }, "mutable"},
        FormatCase{"EnumAsNumber",
                   [] {
                       // A scoped enum does not convert to int by itself, so FormatText has to
                       // take its underlying number.
                       enum class E { A = 3 };
                       return FormatText(2048, "%d", E::A);
                   },
                   "3"}),
    [](const auto& info) { return std::string(info.param.name); });

// One place of the size is not available for text, so 8 gives seven characters and both 0 and 1
// give none. Characters are counted, not bytes: size 3 keeps two signs of two bytes each. Padding
// is cut the same way, size 16 leaving 14 spaces and the 1.
INSTANTIATE_TEST_SUITE_P(
    Limits, FormatTable,
    ::testing::Values(
        FormatCase{"CutToBuffer", [] { return FormatText(8, "%s", "abcdefghij"); }, "abcdefg"},
        FormatCase{"CutLiteralPart", [] { return FormatText(4, "abcdef"); }, "abc"},
        FormatCase{"CutCountsCharactersNotBytes", [] { return FormatText(4, "%s", "a\u00AEb\u00AE"); }, "a\u00AEb"},
        FormatCase{"CutNeverSplitsASequence", [] { return FormatText(3, "%s", "\u00AE\u00AE\u00AE"); }, "\u00AE\u00AE"},
        FormatCase{"ZeroBuffer", [] { return FormatText(0, "abc"); }, ""},
        FormatCase{"OneCharacterBuffer", [] { return FormatText(1, "abc"); }, ""},
        FormatCase{"HugeWidth", [] { return FormatText(16, "%100000d", 1); }, std::string(14, ' ') + "1"},
        FormatCase{"HugePrecision", [] { return FormatText(6, "%.100000f", 1.0); }, "1.000"}),
    [](const auto& info) { return std::string(info.param.name); });

// The input is plain ASCII, so the byte count from size() equals the character count that the
// limit applies to.
TEST(FormatText, LongResultKeepsExactlyTheBuffer) {
    const std::string in(5000, 'x');
    const std::string out = FormatText(kFormatBufferSize, "%s%s", in, in);
    EXPECT_EQ(out.size(), kFormatBufferSize - 1);
}

}  // namespace
