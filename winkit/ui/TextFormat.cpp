/*
 * Formats printf-style text from arguments that carry their own type, into a limit counted in code
 * points. FormatArgs walks the format, parses each placeholder into a Conversion, draws the
 * arguments it needs in order and hands both to Render, which reconciles the conversion with the
 * argument's type. Numbers go through snprintf with a pattern rebuilt by NumberPattern, text
 * through PadText. The output collects in one BoundedOut, whose stop flag ends the walk once a
 * character no longer fits.
 */
#include "winkit/ui/TextFormat.h"

#include <algorithm>
#include <cstdio>

std::uint64_t FormatArg::asUnsigned() const {
    switch (type_) {
    case Type::Unsigned: return u_;
    case Type::Signed: {
        // Sign extension is masked off to the argument's own width: an int of -1 becomes
        // 0xFFFFFFFF, a char of -1 becomes 0xFF. Eight bytes skip the mask, since shifting a
        // 64-bit value by 64 is undefined.
        const auto raw = static_cast<std::uint64_t>(i_);
        return size_ >= 8 ? raw : raw & ((std::uint64_t{1} << (size_ * 8)) - 1);
    }
    case Type::Float: return f_ <= 0 ? 0 : f_ >= 18446744073709551615.0 ? UINT64_MAX : static_cast<std::uint64_t>(f_);
    default: return 0;
    }
}

double FormatArg::asFloat() const {
    switch (type_) {
    case Type::Float: return f_;
    case Type::Signed: return static_cast<double>(i_);
    case Type::Unsigned: return static_cast<double>(u_);
    default: return 0;
    }
}

namespace {

bool IsLead(unsigned char c) { return (c & 0xC0) != 0x80; }

// Appends text while counting code points; stops for good at the limit.
class BoundedOut {
public:
    explicit BoundedOut(std::size_t maxChars) : left_(maxChars) {}

    std::size_t left() const { return left_; }

    void Append(std::string_view text) {
        for (unsigned char c : text) {
            // Only lead bytes use up the limit. The stop comes with the first character too many,
            // not when left_ reaches 0, so the continuation bytes of the last character kept still
            // pass: with a limit of 1, "éa" gives both bytes of "é" and stops at "a".
            if (IsLead(c)) {
                if (left_ == 0) {
                    stopped_ = true;
                    pendingTail_ = false;
                    return;
                }
                --left_;
                pendingTail_ = true;
            } else if (stopped_) {
                return;
            }
            out_.push_back(static_cast<char>(c));
        }
    }
    void Append(char c, std::size_t n) {
        for (std::size_t i = 0; i < n && !stopped_; ++i) Append(std::string_view(&c, 1));
    }
    bool stopped() const { return stopped_; }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
    std::size_t left_;
    bool pendingTail_ = false;  // continuation bytes of the last counted character may follow
    bool stopped_ = false;
};

std::size_t CountChars(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return IsLead(static_cast<unsigned char>(c)); }));
}

struct Conversion {
    std::string flags;
    int width = -1;
    int precision = -1;
    int lengthBits = 0;  // 8 for hh, 16 for h, 0 otherwise (the argument's own width)
    char conv = 0;
};

std::string Printf(const std::string& pattern, auto value) {
    // The first call only measures. The extra byte takes the terminator that the second call
    // writes, and resize drops it again. An empty result or an error gives an empty string.
    const int n = std::snprintf(nullptr, 0, pattern.c_str(), value);
    if (n <= 0) return {};
    std::string s(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), pattern.c_str(), value);
    s.resize(static_cast<std::size_t>(n));
    return s;
}

std::string NumberPattern(const Conversion& sp, std::string_view length, char conv) {
    std::string s = "%" + sp.flags;
    if (sp.width >= 0) s += std::to_string(sp.width);
    if (sp.precision >= 0) s += "." + std::to_string(sp.precision);
    s += length;
    s += conv;
    return s;
}

// Width is counted in code points, where snprintf would count bytes, so "é" at width 3 gets two
// blanks, not one. Text that is too wide is not cut, and a 0 flag has no effect here.
void PadText(BoundedOut& out, const Conversion& sp, std::string_view text) {
    const std::size_t chars = CountChars(text);
    const std::size_t width = sp.width > 0 ? static_cast<std::size_t>(sp.width) : 0;
    const bool left = sp.flags.find('-') != std::string::npos;
    if (!left && width > chars) out.Append(' ', width - chars);
    out.Append(text);
    if (left && width > chars) out.Append(' ', width - chars);
}

void Render(BoundedOut& out, const Conversion& sp, const FormatArg& arg) {
    // Never let a width or precision ask for more than can still be kept.
    Conversion s = sp;
    const int cap = static_cast<int>(std::min<std::size_t>(out.left(), 4096));
    s.width = std::min(s.width, cap);
    s.precision = std::min(s.precision, cap);

    const auto type = arg.type();
    // A missing argument prints nothing, not even the padding of its width.
    if (type == FormatArg::Type::None) return;
    char conv = s.conv;
    // The argument's kind wins where the conversion does not fit it.
    if (type == FormatArg::Type::Text && conv != 's') {
        conv = 's';
        // The precision was meant for digits and would cut the text: "%.2d" given "abc" prints
        // "abc".
        s.precision = -1;
    }
    switch (conv) {
    case 's': {
        if (type != FormatArg::Type::Text) {
            // A number given for %s prints in decimal instead of being read as a pointer.
            Conversion n = s;
            n.precision = -1;
            n.conv = type == FormatArg::Type::Float     ? 'g'
                     : type == FormatArg::Type::Pointer ? 'p'
                     : type == FormatArg::Type::Signed  ? 'd'
                                                        : 'u';
            // n.conv is never 's', so this goes one level deep.
            Render(out, n, arg);
            return;
        }
        std::string text = s.precision >= 0 ? CutText(arg.text(), static_cast<std::size_t>(s.precision)) : arg.text();
        PadText(out, s, text);
        return;
    }
    case 'c': {
        const char c = static_cast<char>(arg.asUnsigned() & 0xFF);
        PadText(out, s, std::string_view(&c, 1));
        return;
    }
    case 'd':
    case 'i': {
        if (type == FormatArg::Type::Pointer) break;
        std::int64_t v = arg.asSigned();
        if (type == FormatArg::Type::Float) v = static_cast<std::int64_t>(arg.asFloat());
        // hh and h narrow the value as C does: 200 printed with %hhd gives -56.
        if (s.lengthBits == 8)
            v = static_cast<signed char>(v);
        else if (s.lengthBits == 16)
            v = static_cast<short>(v);
        // The value is widened to 64 bits, so one "ll" in the pattern fits whatever integer type
        // the argument had; a mismatch here would be undefined in snprintf.
        out.Append(Printf(NumberPattern(s, "ll", 'd'), static_cast<long long>(v)));
        return;
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        if (type == FormatArg::Type::Pointer) break;
        std::uint64_t v = arg.asUnsigned();
        if (s.lengthBits == 8)
            v &= 0xFF;
        else if (s.lengthBits == 16)
            v &= 0xFFFF;
        out.Append(Printf(NumberPattern(s, "ll", conv), static_cast<unsigned long long>(v)));
        return;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (type == FormatArg::Type::Pointer) break;
        out.Append(Printf(NumberPattern(s, "", conv), arg.asFloat()));
        return;
    case 'p': break;
    default: return;
    }
    // Pointers, or a pointer given for a number: print the address.
    Conversion p = s;
    p.precision = -1;
    // Precision and the flags other than '-' are dropped, since C defines no meaning for '#', '0'
    // or a precision with p.
    std::string flags;
    for (char f : p.flags)
        if (f == '-') flags += f;
    p.flags = flags;
    out.Append(Printf(NumberPattern(p, "", 'p'), arg.pointer()));
}

}  // namespace

std::string CutText(std::string_view text, std::size_t maxChars) {
    BoundedOut out(maxChars);
    out.Append(text);
    return out.take();
}

std::string FormatArgs(std::size_t bufferSize, std::string_view format, const FormatArg* args, std::size_t count) {
    if (bufferSize == 0) return {};
    // One place is set aside for a terminator, so a bufferSize of 1 yields an empty text.
    BoundedOut out(bufferSize - 1);
    std::size_t next = 0;
    // Hands out arguments in format order; in "%*.*f" that is width, precision, value. Past the
    // end it returns null without advancing.
    auto takeArg = [&]() -> const FormatArg* { return next < count ? &args[next++] : nullptr; };
    static const FormatArg kMissing;

    std::size_t i = 0;
    const std::size_t n = format.size();
    while (i < n && !out.stopped()) {
        const std::size_t pct = format.find('%', i);
        if (pct == std::string_view::npos) {
            out.Append(format.substr(i));
            break;
        }
        out.Append(format.substr(i, pct - i));
        std::size_t j = pct + 1;
        if (j >= n) {
            out.Append("%");
            break;
        }
        if (format[j] == '%') {
            out.Append("%");
            i = j + 1;
            continue;
        }
        Conversion sp;
        while (j < n && std::string_view("-+ #0").find(format[j]) != std::string_view::npos) sp.flags += format[j++];
        auto readNumber = [&](int& value) {
            if (j < n && format[j] == '*') {
                ++j;
                const FormatArg* a = takeArg();
                // The clamp keeps the value within int and lets a negative width be negated
                // without overflow.
                value = a ? static_cast<int>(std::clamp<std::int64_t>(a->asSigned(), -100000, 100000)) : 0;
                return true;
            }
            bool any = false;
            long long v = 0;
            while (j < n && format[j] >= '0' && format[j] <= '9') {
                v = std::min<long long>(v * 10 + (format[j] - '0'), 100000);
                ++j;
                any = true;
            }
            if (any) value = static_cast<int>(v);
            return any;
        };
        readNumber(sp.width);
        if (sp.width < 0 && sp.width != -1) {  // a negative * width means left-justified
            sp.flags += '-';
            // "%*d" with -5 and 42 prints "42" followed by three blanks.
            sp.width = -sp.width;
        }
        if (j < n && format[j] == '.') {
            ++j;
            sp.precision = 0;
            readNumber(sp.precision);
            // A negative precision from '*' counts as none, whereas a bare "." means 0.
            if (sp.precision < 0) sp.precision = -1;
        }
        // Length modifiers: the argument's own type decides, except for the narrowing ones.
        for (;;) {
            if (j < n && format[j] == 'h') {
                // The first h selects 16 bits, a second one 8.
                sp.lengthBits = sp.lengthBits == 16 ? 8 : 16;
                ++j;
            } else if (j < n && std::string_view("lLqjzt").find(format[j]) != std::string_view::npos) {
                ++j;
            } else if (j < n && format[j] == 'I') {
                ++j;
                if (format.substr(j, 2) == "64" || format.substr(j, 2) == "32") j += 2;
            } else {
                break;
            }
        }
        // A placeholder cut off by the end of the format prints nothing: "ab%5" gives "ab".
        if (j >= n) break;
        sp.conv = format[j++];
        i = j;
        if (sp.conv == 'n') {  // never write through an argument
            // The argument is still consumed, so that later placeholders keep theirs.
            takeArg();
            continue;
        }
        // An unknown conversion is copied as written and takes no value.
        if (std::string_view("diuoxXcseEfFgGaAp").find(sp.conv) == std::string_view::npos) {
            out.Append(format.substr(pct, j - pct));
            continue;
        }
        const FormatArg* a = takeArg();
        Render(out, sp, a ? *a : kMissing);
    }
    return out.take();
}
