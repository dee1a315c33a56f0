// What one sheet read returns. The same 24856 bytes are the sheet file format, so the
// layout is fixed: no padding, 32-bit fields little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "sheet records are stored little-endian");

struct SheetSide {
    static constexpr int MaxTMs = 256;
    static constexpr int RowBytes = 48;  // cells 1..47, then the TM track
    static constexpr int CellCount = 47;
    static constexpr int TMTrack = 47;  // byte of a row that holds the TM level

    uint32_t tmCount;
    uint32_t dataLost;  // levels after the last complete row
    uint8_t rows[MaxTMs][RowBytes];

    // cell is 0-based (cell 1 is index 0).
    uint8_t Cell(int tm, int cell) const { return rows[tm][cell]; }
    uint8_t TMValue(int tm) const { return rows[tm][TMTrack]; }
    const uint8_t* Row(int tm) const { return rows[tm]; }
    uint8_t* Row(int tm) { return rows[tm]; }
};

struct SheetRecord {
    static constexpr int Front = 0;  // top read head
    static constexpr int Back = 1;   // bottom read head
    static constexpr size_t OptionTextSize = 256;

    SheetSide sides[2];
    char optionText[OptionTextSize];  // NUL-terminated strings, ended by an empty one
    uint32_t optionTextLength;        // bytes used, final NUL included
    uint32_t thickness;               // 0..255

    void Clear() { std::memset(this, 0, sizeof *this); }

    SheetSide& Side(int s) { return sides[s]; }
    const SheetSide& Side(int s) const { return sides[s]; }

    // The option text as its list of strings.
    std::vector<std::string> OptionFields() const {
        std::vector<std::string> fields;
        size_t at = 0;
        const size_t used = optionTextLength < OptionTextSize ? optionTextLength : OptionTextSize;
        while (at < used && optionText[at] != '\0') {
            size_t end = at;
            while (end < used && optionText[end] != '\0') ++end;
            fields.emplace_back(optionText + at, end - at);
            at = end + 1;
        }
        return fields;
    }

    bool operator==(const SheetRecord& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};

static_assert(sizeof(SheetSide) == 12296);
static_assert(offsetof(SheetSide, dataLost) == 4);
static_assert(offsetof(SheetSide, rows) == 8);
static_assert(sizeof(SheetRecord) == 24856);
static_assert(offsetof(SheetRecord, sides) == 0);
static_assert(offsetof(SheetRecord, optionText) == 24592);
static_assert(offsetof(SheetRecord, optionTextLength) == 24848);
static_assert(offsetof(SheetRecord, thickness) == 24852);

// Sheet files hold one record, byte for byte. Both return false on any I/O failure
// or (reading) a file of another size; the record is then left cleared.
bool WriteSheetFile(const char* path, const SheetRecord& record);
bool ReadSheetFile(const char* path, SheetRecord& record);
