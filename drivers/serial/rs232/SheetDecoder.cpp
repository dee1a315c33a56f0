#include "drivers/serial/rs232/SheetDecoder.h"

#include <array>
#include <cstring>

#include "drivers/interface/OMRScanner.h"

namespace rs232 {
namespace {

constexpr uint8_t NotADigit = 0xFF;

constexpr std::array<uint8_t, 256> MakeDigitTable() {
    std::array<uint8_t, 256> table{};
    for (auto& v : table) v = NotADigit;
    const char digits[] = "0123456789ABCDEF";
    for (uint8_t i = 0; i < 16; ++i) table[static_cast<uint8_t>(digits[i])] = i;
    return table;
}
constexpr std::array<uint8_t, 256> digitValue = MakeDigitTable();

// 0 = ordinary byte, else 1 + destination index.
constexpr std::array<uint8_t, 256> MakeSectionTable() {
    std::array<uint8_t, 256> table{};
    table['a'] = 1;
    table['b'] = 2;
    table['c'] = 3;
    return table;
}
constexpr std::array<uint8_t, 256> sectionOf = MakeSectionTable();

struct Section {
    uint8_t* data;
    size_t capacity;
    size_t used = 0;
};

void DecodeSide(const uint8_t* digits, size_t n, SheetSide& side) {
    size_t rows = n / SheetSide::RowBytes;
    if (rows > static_cast<size_t>(SheetSide::MaxTMs)) rows = SheetSide::MaxTMs;
    side.tmCount = static_cast<uint32_t>(rows);
    side.dataLost = static_cast<uint32_t>(n % SheetSide::RowBytes);
    // Rows are contiguous, so the whole side is one flat run of levels.
    uint8_t* out = &side.rows[0][0];
    const size_t levels = rows * SheetSide::RowBytes;
    for (size_t i = 0; i < levels; ++i) {
        const uint8_t v = digitValue[digits[i]];
        if (v == NotADigit) throw OMRScanner::ImageError();
        out[i] = v;
    }
}

}  // namespace

void DecodeSheetReply(const uint8_t* reply, size_t count, const uint8_t* fullStatus, SheetRecord& record) {
    uint8_t front[SideSectionCapacity];
    uint8_t back[SideSectionCapacity];
    uint8_t option[OptionSectionCapacity];
    Section sections[3] = {{front, sizeof front}, {back, sizeof back}, {option, sizeof option}};

    // Split: copy each stretch between section letters in one go.
    Section* current = &sections[0];
    size_t i = 0;
    while (i < count) {
        const uint8_t letter = sectionOf[reply[i]];
        if (letter != 0) {
            current = &sections[letter - 1];
            ++i;
            continue;
        }
        size_t stop = i + 1;
        while (stop < count && sectionOf[reply[stop]] == 0) ++stop;
        const size_t room = current->capacity - current->used;
        const size_t n = stop - i < room ? stop - i : room;
        std::memcpy(current->data + current->used, reply + i, n);
        current->used += n;
        i = stop;
    }

    DecodeSide(front, sections[0].used, record.Side(SheetRecord::Front));
    DecodeSide(back, sections[1].used, record.Side(SheetRecord::Back));

    // Option fields: every 'd' ends one; text after the last 'd' is not a field.
    size_t afterLastField = 0;
    for (size_t k = 0; k < sections[2].used; ++k) {
        const uint8_t b = option[k];
        if (b == 'd') {
            record.optionText[k] = '\0';
            afterLastField = k + 1;
        } else {
            record.optionText[k] = static_cast<char>(b);
        }
    }
    // The list ends with an empty string; when the fields fill the whole area, the last
    // field's own terminator has to serve as the end of the list.
    if (afterLastField >= SheetRecord::OptionTextSize) afterLastField = SheetRecord::OptionTextSize - 1;
    std::memset(record.optionText + afterLastField, 0, SheetRecord::OptionTextSize - afterLastField);
    record.optionTextLength = static_cast<uint32_t>(afterLastField + 1);

    if (fullStatus != nullptr) record.thickness = ThicknessFromStatus(fullStatus);
}

}  // namespace rs232
