/*
 * Runs the pure decoding steps of a USB sheet read on byte buffers made in memory, so no port,
 * thread or simulator takes part. A head's stream goes through marker removal, pad trimming and
 * level decoding; the bar code reader's bytes go through the split into fields. Each decode starts
 * from a zeroed side or record, because the checks on untouched cells rely on finding zeros there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/usb/USBLinkBytes.h"
#include "drivers/usb/USBSheetDecoding.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 24 zeros and then 0xCD make 25 bytes, so a shorter stream cannot hold a whole marker.
Bytes Marker() {
    Bytes m(24, 0);
    m.push_back(0xCD);
    return m;
}

Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The count goes in by reference: on true it has lost the marker's 25 bytes, so 30 becomes 5, and
// on false it keeps its value.
TEST(EndOfDataMarker, RecognisesOnlyTheWholeMarkerAtTheEnd) {
    struct Case {
        const char* name;
        Bytes data;
        bool end;
        size_t countAfter;
    };
    const Case cases[] = {
        {"30 bytes: 5 data bytes then the marker", Concat({1, 2, 3, 4, 5}, Marker()), true, 5},
        {"the marker alone", Marker(), true, 0},
        {"24 bytes are too few", Bytes(24, 0), false, 24},
        {"zeros without the end byte", Bytes(30, 0), false, 30},
        {"a nonzero byte among the zeros",
         [] {
             Bytes b = Concat({7}, Marker());
             // The 26 bytes are the 7, zeros at indexes 1 to 24 and 0xCD, so index 10 breaks the
             // run of zeros.
             b[10] = 1;
             return b;
         }(),
         false, 26},
        {"the end byte with only 23 zeros before it", Concat(Concat({9, 9}, Bytes(23, 0)), {0xCD}), false, 26},
        {"marker followed by more data", Concat(Marker(), {0x11}), false, 26},
        {"data of zeros before the marker stays data", Concat(Bytes(10, 0), Marker()), true, 10},
    };
    for (const auto& c : cases) {
        size_t count = c.data.size();
        EXPECT_EQ(USBLink::StripEndOfDataMarker(c.data.data(), count), c.end) << c.name;
        EXPECT_EQ(count, c.countAfter) << c.name;
    }
}

// A row is 24 bytes in mode 1 and 48 in mode 2, and a last 0 goes only when it is one byte beyond
// whole rows: 49 is 2 * 24 + 1, while 73 is no 48 * n + 1. Modes 3 and 4 trim a final 0 at a count
// of 10, but only for the head that reads.
TEST(PadByte, IsTrimmedOnlyWhereTheReadModeLeavesOneOver) {
    struct Case {
        int mode;
        int head;
        size_t count;
        uint8_t last;
        size_t expected;
    };
    const Case cases[] = {
        {1, 0, 49, 0, 48}, {1, 1, 25, 0, 24}, {1, 0, 49, 7, 49}, {1, 0, 48, 0, 48}, {2, 0, 97, 0, 96},
        {2, 1, 49, 0, 48}, {2, 0, 73, 0, 73}, {2, 0, 97, 3, 97}, {3, 0, 10, 0, 9},  {3, 1, 10, 0, 10},
        {4, 1, 10, 0, 9},  {4, 0, 10, 0, 10}, {0, 0, 49, 0, 49}, {1, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        Bytes data(c.count, 0x55);
        // back() on an empty vector is undefined, so the case with count 0 skips it.
        if (c.count) data.back() = c.last;
        EXPECT_EQ(USBSheet::TrimPadByte(data.data(), c.count, c.mode, c.head), c.expected)
            << "mode " << c.mode << " head " << c.head << " count " << c.count;
    }
}

TEST(HeadStream, PackedModeGivesTwoLevelsPerByteHighNibbleFirst) {
    // 49 bytes with a pad: the pad goes, 48 bytes are 96 levels, two complete rows.
    Bytes data;
    // The two nibbles add up to 15 and so are never equal (0x0F, 0x1E, ...); levels stored in the
    // wrong order would show in every byte.
    for (int i = 0; i < 48; ++i) data.push_back(static_cast<uint8_t>((i % 16) << 4 | (15 - i % 16)));
    data.push_back(0);
    const size_t count = USBSheet::TrimPadByte(data.data(), data.size(), 1, 0);
    SheetSide side{};
    USBSheet::DecodeHeadStream(data.data(), count, 1, side);
    EXPECT_EQ(side.tmCount, 2u);
    // A decoded pad would store zeros, which look like untouched cells; only a nonzero dataLost
    // would give it away.
    EXPECT_EQ(side.dataLost, 0u);
    for (int i = 0; i < 48; ++i) {
        // Byte 24 gives levels 48 and 49, which are cells 0 and 1 of row 1.
        const int level = 2 * i;
        EXPECT_EQ(side.rows[level / 48][level % 48], i % 16);
        EXPECT_EQ(side.rows[(level + 1) / 48][(level + 1) % 48], 15 - i % 16);
    }
    EXPECT_EQ(side.rows[2][0], 0);
}

// 101 bytes in mode 2 are two rows of 48 and 5 cells over; tmCount counts whole rows only, yet the
// 5 cells stay readable in row 2.
TEST(HeadStream, IncompleteLastRowIsKeptAndCountedAsLost) {
    Bytes data(2 * 48 + 5);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    SheetSide side{};
    USBSheet::DecodeHeadStream(data.data(), data.size(), 2, side);
    EXPECT_EQ(side.tmCount, 2u);
    EXPECT_EQ(side.dataLost, 5u);
    EXPECT_EQ(side.rows[1][47], 96);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(side.rows[2][i], 97 + i);
    EXPECT_EQ(side.rows[2][5], 0);
}

// The 44 rows past the limit vanish without being added to dataLost, which counts only the cells
// of an incomplete row.
TEST(HeadStream, RowsBeyond256AreDropped) {
    Bytes data(300 * 48, 0x3F);
    SheetSide side{};
    USBSheet::DecodeHeadStream(data.data(), data.size(), 2, side);
    EXPECT_EQ(side.tmCount, 256u);
    EXPECT_EQ(side.dataLost, 0u);
    EXPECT_EQ(side.rows[255][47], 0x3F);
}

TEST(HeadStream, ModesWithoutLevelsStoreNothing) {
    Bytes data(100, 0x77);
    for (int mode : {0, 3, 4}) {
        SheetSide side{};
        USBSheet::DecodeHeadStream(data.data(), data.size(), mode, side);
        EXPECT_EQ(side.tmCount, 0u) << mode;
        EXPECT_EQ(side.dataLost, 0u) << mode;
        EXPECT_EQ(side.rows[0][0], 0) << mode;
    }
}

TEST(OptionText, FieldsEndWithCrLf) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> fields;
        // Counts the field NULs and the closing one: AB and CDE give 3 + 4 + 1 = 8, and an empty
        // list still has length 1.
        uint32_t length;
    };
    const Case cases[] = {
        {"two fields", "AB\r\nCDE\r\n", {"AB", "CDE"}, 8},
        {"a lone CR is data", "A\rB\r\n", {"A\rB"}, 5},
        {"text after the last CR LF is dropped", "AB\r\ntail", {"AB"}, 4},
        {"no CR LF at all", "ABC", {}, 1},
        {"nothing", "", {}, 1},
        {"CR at the very end", "AB\r\nC\r", {"AB"}, 4},
    };
    for (const auto& c : cases) {
        SheetRecord rec{};
        USBSheet::DecodeOptionText(reinterpret_cast<const uint8_t*>(c.input.data()), c.input.size(), rec);
        EXPECT_EQ(rec.OptionFields(), c.fields) << c.name;
        EXPECT_EQ(rec.optionTextLength, c.length) << c.name;
        EXPECT_EQ(rec.optionText[rec.optionTextLength - 1], '\0') << c.name;
        // ASSERT leaves the test at the first wrong byte instead of reporting the whole rest of
        // the buffer.
        for (size_t i = rec.optionTextLength; i < SheetRecord::OptionTextSize; ++i)
            ASSERT_EQ(rec.optionText[i], '\0') << c.name << " byte " << i;
    }
}

// CR LF shrinks to one NUL, which frees the byte the closing NUL needs: 254 + 1 + 1 is 256 again.
TEST(OptionText, AFullReaderBufferFitsTheRecord) {
    std::string input(254, 'x');
    input += "\r\n";  // 256 bytes: 254 characters, then the field end
    SheetRecord rec{};
    USBSheet::DecodeOptionText(reinterpret_cast<const uint8_t*>(input.data()), input.size(), rec);
    EXPECT_EQ(rec.optionTextLength, 256u);
    ASSERT_EQ(rec.OptionFields().size(), 1u);
    EXPECT_EQ(rec.OptionFields()[0].size(), 254u);

    std::string unended(256, 'y');  // no field end: nothing is kept
    SheetRecord other{};
    USBSheet::DecodeOptionText(reinterpret_cast<const uint8_t*>(unended.data()), unended.size(), other);
    EXPECT_EQ(other.optionTextLength, 1u);
    EXPECT_EQ(other.optionText[0], '\0');
}

}  // namespace
