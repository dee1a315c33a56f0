/*
 * Exchanges commands, registers and raw bytes with the two heads and lays the values out as digit
 * lines under a ruler. The head routines take the top head first and let a controller's exception
 * pass to the caller. Where a command is answered with data, its bytes are read before the next
 * command goes out. The text side splits bytes into hexadecimal digits, groups them in eights and
 * joins the lines into the two displays.
 */
#include "utilities/helpers/ReadHeadRoutines.h"

#include "winkit/ui/TextFormat.h"

namespace {

constexpr char Digits[] = "0123456789ABCDEF";

// One line of 48 digits: a space first, 6 groups of 8 separated by a space.
std::string DigitLine(const std::array<uint8_t, CellPositions>& digits) {
    std::string line = " ";
    for (int i = 0; i < CellPositions; ++i) {
        // Position 0 is skipped because the line already starts with a space. Five separators
        // follow, before positions 8 to 40, so a line has 1 + 48 + 5 = 54 characters.
        if (i && i % 8 == 0) line += ' ';
        line += Digits[digits[i] & 0x0F];
    }
    return line;
}

// Lines joined as the text shows them: each ends with a line feed and the next line's space.
std::string Joined(std::initializer_list<std::string> lines) {
    std::string out;
    // The leading space is cut because the text before it supplies one: " AB" and " CD" become "
    // AB\n CD\n ". A line must not be empty, or substr throws.
    for (const std::string& l : lines) out += l.substr(1) + "\n ";
    return " " + out;
}

void ReadRaw(ScannerController& head, uint8_t* buffer, size_t count) { head.ReadBytes(buffer, count, nullptr, -1); }

}  // namespace

const std::string& CellRuler() {
    static const std::string ruler =
        "           1          2          3          4        T\n"
        " 12345678 90123456 78901234 56789012 34567890 1234567M\n"
        " -------- -------- -------- -------- -------- --------";
    return ruler;
}

std::string NibbleLines(const CellValues& values) {
    std::array<uint8_t, CellPositions> high{}, low{};
    for (int i = 0; i < CellPositions; ++i) {
        high[i] = static_cast<uint8_t>(values[i] >> 4);
        low[i] = static_cast<uint8_t>(values[i] & 0x0F);
    }
    return Joined({DigitLine(high), DigitLine(low)});
}

std::string PackedLine(const PackedCells& values) {
    std::array<uint8_t, CellPositions> digits{};
    // Byte i fills positions 2i and 2i + 1, so byte 23 gives the last two digits.
    for (int i = 0; i < CellPositions / 2; ++i) {
        digits[2 * i] = static_cast<uint8_t>(values[i] >> 4);
        digits[2 * i + 1] = static_cast<uint8_t>(values[i] & 0x0F);
    }
    return Joined({DigitLine(digits)});
}

void SetGain(HeadPair heads) {
    for (ScannerController* head : {&heads.top, &heads.bottom}) {
        uint8_t gain[CellPositions] = {};
        head->ReadRegisters(0, gain, CellPositions);
        // 0x35 becomes 0x05. The top head is written before the bottom one is read, so a failure
        // at the bottom leaves the top changed.
        for (uint8_t& g : gain) g &= 0x0F;
        head->WriteRegisters(0, gain, CellPositions);
    }
}

void CalibrateGain(HeadPair heads) {
    for (ScannerController* head : {&heads.top, &heads.bottom}) {
        head->SendCommand(CommandCalibrateGain, false);
        head->WaitEndOfOperation(CalibrateGainWaitMs);
    }
}

GainValues ReadGain(HeadPair heads) {
    GainValues gain;
    // The pairs point into the result, so the reads fill it directly.
    for (auto [head, values] : {std::pair{&heads.top, &gain.top}, std::pair{&heads.bottom, &gain.bottom}}) {
        head->SendCommand(CommandReadGain, false);
        uint8_t header[2] = {};
        // These two bytes come before the values; left unread, they would shift all 48 positions
        // by two.
        ReadRaw(*head, header, 2);  // the command echo and the count
        ReadRaw(*head, values->data(), CellPositions);
    }
    return gain;
}

std::string GainText(const GainValues& gain) {
    // NibbleLines ends with a line feed and a space, so the first of the four line feeds only ends
    // a line holding that space.
    return FormatText(8192, "\n                         Top\n%s\n%s\n\n\n\n                        Bottom\n%s\n%s",
                      CellRuler(), NibbleLines(gain.top), CellRuler(), NibbleLines(gain.bottom));
}

void TestScan(HeadPair heads, uint8_t command) {
    heads.top.SendCommand(command, false);
    heads.bottom.SendCommand(command, false);
}

uint8_t ScanModeCommand(ScanMode mode, bool lineReadHead) {
    if (!lineReadHead) return 36;
    switch (mode) {
    case ScanMode::KeepLightest: return 45;
    case ScanMode::KeepDarkest: return 46;
    case ScanMode::DarkScan: return 47;
    // Covers KeepAll and a number outside the enum.
    default: return 36;
    }
}

ScanValues ScanHeads(HeadPair heads, uint8_t scanCommand) {
    ScanValues scan;
    for (auto [head, values] : {std::pair{&heads.top, &scan.top}, std::pair{&heads.bottom, &scan.bottom}}) {
        head->SendCommand(scanCommand, false);
        ReadRaw(*head, values->cells.data(), CellPositions);
        // Sent only after all 48 cell bytes are read, so the 24 packed bytes cannot mix with them.
        head->SendCommand(CommandPackedLine, false);
        ReadRaw(*head, values->packed.data(), CellPositions / 2);
    }
    return scan;
}

std::string ScanText(const ScanValues& scan) {
    return FormatText(8192, "\n                         Top\n%s\n%s\n%s\n\n                        Bottom\n%s\n%s\n%s",
                      CellRuler(), NibbleLines(scan.top.cells), PackedLine(scan.top.packed), CellRuler(),
                      NibbleLines(scan.bottom.cells), PackedLine(scan.bottom.packed));
}
