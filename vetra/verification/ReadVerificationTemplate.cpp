/*
 * Parses a template text into sheets, each with a front and a back list of lines holding one
 * operator code per cell. Load pulls tokens one by one from a Tokenizer over the comment-stripped
 * file and steps a state machine with them; AddLine turns each token inside a side block into a
 * line. Every failure is an exception, and Load empties the template before passing it on, so a
 * caller gets a whole template or none. TemplateLoadErrorMessage turns that exception into text
 * and works only while it is being handled.
 */
#include "vetra/verification/ReadVerificationTemplate.h"

#include <cstdio>
#include <memory>
#include <new>

#include "winkit/core/CommentFile.h"

namespace {

bool IsWhitespace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Maps ASCII letters only and so does not depend on the locale.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Compares the whole token regardless of case: "SHEET" matches "Sheet", while "She" and "Sheets"
// do not.
bool Is(const std::string& token, const char* keyword) {
    size_t i = 0;
    for (; keyword[i] != '\0'; ++i)
        if (i >= token.size() || Upper(token[i]) != Upper(keyword[i])) return false;
    return i == token.size();
}

// Splits the comment-free character stream into tokens: runs of non-whitespace, with double
// quotes opening sections in which whitespace belongs to the token.
class Tokenizer {
public:
    explicit Tokenizer(CommentFile& file) : file(file) { token.reserve(ReadVerificationTemplate::MaxToken); }

    // The result refers to the one buffer that the next call clears, so a caller must copy what it
    // wants to keep. Only whitespace and quotes separate tokens: "Front {" is two, but "Front{" is
    // one and fails as a syntax error.
    const std::string& Next() {
        token.clear();
        enum { Skipping, InWord, InQuotes } state = Skipping;
        for (;;) {
            const int c = static_cast<signed char>(file.Read());
            switch (state) {
            case Skipping:
                // The parser asks for a token only while the template is still open, so running
                // out here is an error.
                if (c == -1) throw ReadVerificationTemplate::UnexpectedEOF{};
                if (IsWhitespace(c)) break;
                if (c == '"') {
                    state = InQuotes;
                    break;
                }
                Store(c);
                state = InWord;
                break;
            case InWord:
                // End of file completes a word, so a final "}" needs no newline after it.
                if (c == -1 || IsWhitespace(c)) return Finish();
                // A quote inside a word continues the same token: ab"c d" yields abc d. The
                // closing quote ends the token even when no whitespace follows.
                if (c == '"') {
                    state = InQuotes;
                    break;
                }
                Store(c);
                break;
            case InQuotes:
                if (c == '"') return Finish();
                // Unlike a plain word, a quoted section must be closed before the file ends.
                if (c == -1) throw ReadVerificationTemplate::UnexpectedEOF{};
                Store(c);
                break;
            }
        }
    }

private:
    // A token is a terminated string: a NUL byte read into it ends it there.
    const std::string& Finish() {
        const size_t nul = token.find('\0');
        if (nul != std::string::npos) token.resize(nul);
        return token;
    }
    void Store(int c) {
        // Characters past the limit are dropped but still consumed, so the next token starts where
        // it should.
        if (token.size() < ReadVerificationTemplate::MaxToken) token.push_back(static_cast<char>(c));
    }

    CommentFile& file;
    std::string token;
};

void AddLine(std::vector<TemplateLine>& lines, const std::string& token, bool back) {
    // The limit applies to each side of a sheet separately.
    if (lines.size() >= ReadVerificationTemplate::MaxTMs) throw ReadVerificationTemplate::TooManyTMs{};
    TemplateLine& line = lines.emplace_back();
    line.fill(OpAny);
    for (uint32_t n = 1; n <= ReadVerificationTemplate::Cells; ++n) {
        // Checked cell by cell, so in a short line an invalid character before its end is reported
        // first. Excess length is looked at only after all cells have been decoded.
        if (n > token.size()) throw ReadVerificationTemplate::UnexpectedEOL{};
        uint8_t code;
        if (!ReadVerificationTemplate::OperatorCode(token[n - 1], code)) {
            ReadVerificationTemplate::InvalidCellOperator e;
            e.character = token[n - 1];
            throw e;
        }
        // The first character of a back line goes to index 46 and the second to 45, where a front
        // line fills 0 and 1. Both sides thus end up in the same cell order.
        line[back ? 47 - n : n - 1] = code;  // a back line lists cells 47 down to 1
    }
    if (token.size() > ReadVerificationTemplate::Cells) throw ReadVerificationTemplate::TooManyCellOperators{};
}

}  // namespace

// Several letters share a code: H and D both mean high, and X, "." and "?" accept any level. On
// false, code is left untouched.
bool ReadVerificationTemplate::OperatorCode(char c, uint8_t& code) {
    switch (Upper(c)) {
    case 'B': code = OpBlack; return true;
    case 'W': code = OpWhite; return true;
    case 'H':
    case 'D': code = OpHigh; return true;
    case 'L': code = OpLow; return true;
    case 'X':
    case '.':
    case '?': code = OpAny; return true;
    default: return false;
    }
}

// Swapping with an empty vector also gives the memory back, which clear() need not do.
void ReadVerificationTemplate::Free() { std::vector<TemplateSheet>().swap(sheets); }

void ReadVerificationTemplate::Load(const std::string& path) {
    // The old template goes first, so it is lost even when the new file cannot be opened.
    Free();
    try {
        std::unique_ptr<CommentFile> file;
        try {
            file = std::make_unique<CommentFile>(path.c_str());
        } catch (const CommentFile::OpenError&) {
            FileOpenError e;
            e.path = path.substr(0, MaxPath);
            throw e;
        }
        Tokenizer tokens(*file);
        enum {
            ExpectTemplate,
            ExpectOpen,
            BetweenSheets,
            AfterSheet,
            ExpectOpenAfterName,
            InSheet,
            ExpectFrontOpen,
            FrontLines,
            ExpectBackOpen,
            BackLines
        } state = ExpectTemplate;
        // The error takes its own copy of the token, because the tokenizer's buffer is destroyed
        // while the exception leaves Load.
        auto syntax = [](const std::string& token) {
            SyntaxError e;
            e.token = token;
            return e;
        };
        // Left only by the return at the template's closing brace or by an exception.
        for (;;) {
            const std::string& t = tokens.Next();
            switch (state) {
            case ExpectTemplate:
                if (!Is(t, "Template")) throw syntax(t);
                state = ExpectOpen;
                break;
            case ExpectOpen:
                if (!Is(t, "{")) throw syntax(t);
                state = BetweenSheets;
                break;
            case BetweenSheets:
                if (Is(t, "}")) return;  // nothing after the closing brace is read
                if (!Is(t, "Sheet")) throw syntax(t);
                // Tested before adding, so exactly MaxSheets sheets are accepted.
                if (sheets.size() >= MaxSheets) throw TooManySheets{};
                sheets.emplace_back();
                state = AfterSheet;
                break;
            case AfterSheet:
                // The name is optional. Quotes are gone by now, so even a quoted "{" counts as the
                // opening brace and cannot be a name.
                if (Is(t, "{")) {
                    state = InSheet;
                    break;
                }
                if (Is(t, "}")) throw syntax(t);
                sheets.back().name = t;
                state = ExpectOpenAfterName;
                break;
            case ExpectOpenAfterName:
                if (!Is(t, "{")) throw syntax(t);
                state = InSheet;
                break;
            case InSheet:
                // Front and Back may come in either order or be left out. A repeated block adds
                // its lines to those the side already has.
                if (Is(t, "Front"))
                    state = ExpectFrontOpen;
                else if (Is(t, "Back"))
                    state = ExpectBackOpen;
                else if (Is(t, "}"))
                    state = BetweenSheets;
                else
                    throw syntax(t);
                break;
            case ExpectFrontOpen:
            case ExpectBackOpen:
                if (!Is(t, "{")) throw syntax(t);
                // The right-hand side still sees the old state, which tells the two sides apart.
                state = state == ExpectFrontOpen ? FrontLines : BackLines;
                break;
            case FrontLines:
            case BackLines:
                if (Is(t, "}")) {
                    state = InSheet;
                    break;
                }
                // Side 0 is the front, side 1 the back. A line that fails may already have been
                // added; the handlers below discard it with the rest.
                AddLine(sheets.back().sides[state == FrontLines ? 0 : 1], t, state == BackLines);
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        // Frees the partial template before the new exception is thrown.
        Free();
        throw OutOfMemory{};
    } catch (...) {
        // Also covers what CommentFile throws while reading, such as an end of file inside a
        // comment, which passes on with its type unchanged.
        Free();
        throw;
    }
}

std::string TemplateLoadErrorMessage() {
    char text[2048];
    try {
        // Rethrows the exception being handled so the handlers below can sort it by type. With
        // none in flight this would end the program, so call it only from a catch block.
        throw;
    } catch (const ReadVerificationTemplate::FileOpenError& e) {
        std::snprintf(text, sizeof text, "Unable to open template file '%s'.", e.path.c_str());
    } catch (const ReadVerificationTemplate::SyntaxError& e) {
        std::snprintf(text, sizeof text, "Template syntax error: '%s'.", e.token.c_str());
    } catch (const ReadVerificationTemplate::TooManySheets&) {
        return "Too many sheets in template.";
    } catch (const ReadVerificationTemplate::TooManyTMs&) {
        return "Too many timing marks in template sheet.";
    } catch (const ReadVerificationTemplate::InvalidCellOperator& e) {
        std::snprintf(text, sizeof text, "Invalid cell operator '%c' in template file.", e.character);
    } catch (const ReadVerificationTemplate::TooManyCellOperators&) {
        return "Too many cell operators in template line.";
    } catch (const ReadVerificationTemplate::UnexpectedEOL&) {
        return "Unexpected end-of-line in template file.";
    } catch (const ReadVerificationTemplate::UnexpectedEOF&) {
        return "Unexpected end-of-file in template.";
    } catch (const ReadVerificationTemplate::OutOfMemory&) {
        return "Out of memory.";
    } catch (const CommentFile::EOFInComment&) {
        // The file ended inside a block comment: an end of file where more template was due.
        return "Unexpected end-of-file in template.";
    } catch (...) {
        // Catches the remaining types, so no exception from loading leaves this function.
        return "Unexpected error occurred loading template.";
    }
    return text;
}
