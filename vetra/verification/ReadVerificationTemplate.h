// A read verification template: for every sheet of a test deck, the operator code that each
// cell of each TM row of its front and back must satisfy. Loaded from a "tpl" text file.
// No GUI here: the fuzzer and the benchmarks link this alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Cell operator codes as stored in a TM line.
enum CellOperator : uint8_t {
    OpAny = 0,
    OpLow = 1,
    OpHigh = 2,
    OpWhite = 3,  // white Form ID
    OpBlack = 4,  // black Form ID
};

// One TM line: codes of cells 1..47 at index 0..46; index 47 carries nothing, so a line
// lines up with a level row of the sheet read record.
using TemplateLine = std::array<uint8_t, 48>;

struct TemplateSheet {
    std::string name;                    // at most 255 characters, empty when none is given
    std::vector<TemplateLine> sides[2];  // front, back; one line per TM

    uint32_t TMCount(int side) const { return static_cast<uint32_t>(sides[side].size()); }
    uint8_t Code(int side, uint32_t tm, uint32_t cell) const { return sides[side][tm][cell]; }
};

class ReadVerificationTemplate {
public:
    static constexpr uint32_t MaxSheets = 16;
    static constexpr uint32_t MaxTMs = 256;
    static constexpr uint32_t Cells = 47;
    static constexpr size_t MaxToken = 255;
    static constexpr size_t MaxPath = 259;

    struct Error {};
    struct FileOpenError : Error {
        std::string path;  // up to 259 characters
    };
    struct SyntaxError : Error {
        std::string token;  // up to 255 characters
    };
    struct TooManySheets : Error {};
    struct TooManyTMs : Error {};
    struct InvalidCellOperator : Error {
        char character;  // as written, not upper-cased
    };
    struct TooManyCellOperators : Error {};
    struct UnexpectedEOL : Error {};
    struct UnexpectedEOF : Error {};
    struct OutOfMemory : Error {};

    // Fills the template from the file. On failure the template is left empty and one of the
    // errors above is thrown (or the comment reader's own error, which passes through).
    void Load(const std::string& path);
    void Free();

    uint32_t SheetCount() const { return static_cast<uint32_t>(sheets.size()); }
    const TemplateSheet& Sheet(uint32_t i) const { return sheets[i]; }
    const std::string& Name(uint32_t i) const { return sheets[i].name; }
    uint32_t TMCount(uint32_t i, int side) const { return sheets[i].TMCount(side); }
    uint8_t Code(uint32_t i, int side, uint32_t tm, uint32_t cell) const { return sheets[i].Code(side, tm, cell); }

    // For builders and tests that make a template in memory.
    std::vector<TemplateSheet>& Sheets() { return sheets; }
    const std::vector<TemplateSheet>& Sheets() const { return sheets; }

    // Maps one operator character (either case) to its code; false when it is none.
    static bool OperatorCode(char c, uint8_t& code);

private:
    std::vector<TemplateSheet> sheets;
};

// The text the run shows for a template load failure; call it inside a catch handler of Load.
std::string TemplateLoadErrorMessage();
