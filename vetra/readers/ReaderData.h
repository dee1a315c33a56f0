// What an optional reader delivered for one sheet, taken apart: the option text of the sheet
// read record is a list of NUL-terminated strings ended by an empty one. Reader data comes from
// outside, so nothing here trusts it: the walk stays inside the record's option area, positions
// saturate, and texts are kept as bytes (shown as Latin-1).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/interface/SheetRecord.h"

// Values of the driver's GetReaderOption.
enum ReaderOption : int {
    ReaderNone = 0,
    ReaderBCR1 = 1,  // two channels
    ReaderBCR2 = 2,  // one channel, with label positions
    ReaderOCR = 3,
    ReaderBCR3 = 4,  // one channel
};

// "BCR-I", "BCR-II", "BCR-III"; empty for anything else.
std::string ReaderKindName(int option);
// Whether the kind reports label positions.
inline bool ReaderHasPositions(int option) { return option == ReaderBCR2; }

struct BarCodeLabel {
    static constexpr size_t MaxText = 20;
    std::string text;       // at most MaxText bytes
    uint32_t position = 0;  // 0 = none
};

struct LabelTable {
    static constexpr int Channels = 2;
    static constexpr int Labels = 6;
    std::array<std::array<BarCodeLabel, Labels>, Channels> labels;
    bool positionsSeen = false;

    BarCodeLabel& At(int channel, int label) { return labels[channel][label]; }
    const BarCodeLabel& At(int channel, int label) const { return labels[channel][label]; }
};

// The strings of an option area up to the empty one; a last string without its NUL ends at
// the end of the area.
std::vector<std::string> ReaderStrings(const char* area, size_t size);
inline std::vector<std::string> ReaderStrings(const SheetRecord& record) {
    return ReaderStrings(record.optionText, sizeof record.optionText);
}

// Channels, labels and (with positions) label positions, in arrival order. A "[" without a
// closing "]" opens no position: the text is kept as it came.
LabelTable ParseReaderData(const std::vector<std::string>& strings, bool positions);
inline LabelTable ParseReaderData(const SheetRecord& record, bool positions) {
    return ParseReaderData(ReaderStrings(record), positions);
}

// The optical character reader's text: the first string without a leading "1 ".
std::string OpticalCharacterText(const std::vector<std::string>& strings);
