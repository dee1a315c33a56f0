#pragma once
// Type-safe printf-style formatting into bounded text.
//
// The format keeps its printf placeholders (%d, %u, %02X, %s, %I64u, %*d ...), but every argument
// carries its own type, so a wrong or missing argument can never read past the call: numbers print
// as numbers whatever the conversion says, text prints as text, and a missing argument prints
// nothing. The result is cut to the buffer's size minus its terminator, never beyond, and never in
// the middle of a UTF-8 sequence. Text that comes from outside (file names, scanner replies, error
// texts) is always passed as an argument ("%s"), never as the format.

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// Buffer sizes of the toolkit, terminator included.
inline constexpr std::size_t kFormatBufferSize = 2048;  // formatted texts
inline constexpr std::size_t kPathBufferSize = 260;     // paths
inline constexpr std::size_t kTipBufferSize = 256;      // pop-up tip text
inline constexpr std::size_t kDebugBufferSize = 1024;   // debug log line

class FormatArg {
public:
    enum class Type { None, Signed, Unsigned, Float, Text, Pointer };

    FormatArg() = default;
    FormatArg(bool v) : type_(Type::Unsigned), u_(v ? 1u : 0u), size_(1) {}
    FormatArg(char v) : type_(Type::Signed), i_(v), size_(1) {}
    FormatArg(signed char v) : type_(Type::Signed), i_(v), size_(1) {}
    FormatArg(unsigned char v) : type_(Type::Unsigned), u_(v), size_(1) {}
    FormatArg(short v) : type_(Type::Signed), i_(v), size_(sizeof v) {}
    FormatArg(unsigned short v) : type_(Type::Unsigned), u_(v), size_(sizeof v) {}
    FormatArg(int v) : type_(Type::Signed), i_(v), size_(sizeof v) {}
    FormatArg(unsigned v) : type_(Type::Unsigned), u_(v), size_(sizeof v) {}
    FormatArg(long v) : type_(Type::Signed), i_(v), size_(sizeof v) {}
    FormatArg(unsigned long v) : type_(Type::Unsigned), u_(v), size_(sizeof v) {}
    FormatArg(long long v) : type_(Type::Signed), i_(v), size_(sizeof v) {}
    FormatArg(unsigned long long v) : type_(Type::Unsigned), u_(v), size_(sizeof v) {}
    FormatArg(float v) : type_(Type::Float), f_(v) {}
    FormatArg(double v) : type_(Type::Float), f_(v) {}
    FormatArg(long double v) : type_(Type::Float), f_(static_cast<double>(v)) {}
    FormatArg(const char* v) : type_(Type::Text), text_(v ? v : "(null)") {}
    FormatArg(char* v) : FormatArg(static_cast<const char*>(v)) {}
    FormatArg(std::string_view v) : type_(Type::Text), text_(v) {}
    FormatArg(const std::string& v) : type_(Type::Text), text_(v) {}
    FormatArg(const QString& v) : type_(Type::Text), text_(v.toStdString()) {}
    FormatArg(const void* v) : type_(Type::Pointer), p_(v) {}
    template <typename E>
    requires std::is_enum_v<E> FormatArg(E v) : FormatArg(static_cast<std::underlying_type_t<E>>(v)) {}
    // Anything else has no printf meaning: refuse it at compile time.
    template <typename T>
    requires(!std::is_enum_v<T>) FormatArg(const T&)
    = delete;

    Type type() const { return type_; }
    std::int64_t asSigned() const { return type_ == Type::Unsigned ? static_cast<std::int64_t>(u_) : i_; }
    std::uint64_t asUnsigned() const;  // a negative value wraps within its own width, as printf does
    double asFloat() const;
    const std::string& text() const { return text_; }
    const void* pointer() const { return p_; }
    std::size_t size() const { return size_; }

private:
    Type type_ = Type::None;
    std::int64_t i_ = 0;
    std::uint64_t u_ = 0;
    double f_ = 0;
    std::string text_;
    const void* p_ = nullptr;
    std::size_t size_ = 8;
};

template <typename T>
FormatArg MakeFormatArg(const T& v) {
    return FormatArg(v);
}
// A fixed text buffer is read up to its terminator, never past its end.
template <std::size_t N>
FormatArg MakeFormatArg(const char (&v)[N]) {
    std::size_t len = 0;
    while (len < N && v[len] != '\0') ++len;
    return FormatArg(std::string_view(v, len));
}

// Formats into at most bufferSize - 1 characters (UTF-8 code points); bufferSize 0 gives "".
std::string FormatArgs(std::size_t bufferSize, std::string_view format, const FormatArg* args, std::size_t count);

template <typename... A>
std::string FormatText(std::size_t bufferSize, std::string_view format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return FormatArgs(bufferSize, format, nullptr, 0);
    } else {
        const std::array<FormatArg, sizeof...(A)> list{MakeFormatArg(args)...};
        return FormatArgs(bufferSize, format, list.data(), list.size());
    }
}

// Cuts UTF-8 text to at most maxChars code points, never inside a sequence.
std::string CutText(std::string_view text, std::size_t maxChars);
