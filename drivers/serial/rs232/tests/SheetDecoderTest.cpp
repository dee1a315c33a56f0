/*
 * Feeds hand-built reply strings to rs232::DecodeSheetReply and checks the SheetRecord it fills.
 * In a reply, 'a' opens the front side, 'b' the back and 'c' the option text; upper-case hex
 * digits are cell levels, 48 to a row. Rows writes a pattern in which a level depends on both row
 * and cell, and RowsHold recomputes it, so a shifted or swapped row shows up. The later tests
 * cover the option text area and the thickness taken from a separate status block.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "drivers/interface/OMRScanner.h"
#include "drivers/serial/rs232/SheetDecoder.h"

namespace {

// Digits of `rows` rows where level = (row + cell) % 16, the shape the tests check for.
std::string Rows(int rows, int firstRow = 0) {
    // Digits are upper case because lower-case letters have other meanings in a reply. A non-zero
    // firstRow continues the pattern in a later piece: Rows(1, 1) starts with '1', the level of
    // row 1, cell 0.
    std::string s;
    for (int t = firstRow; t < firstRow + rows; ++t)
        for (int c = 0; c < 48; ++c) s += "0123456789ABCDEF"[(t + c) % 16];
    return s;
}

std::unique_ptr<SheetRecord> Decode(const std::string& reply, const uint8_t* status = nullptr) {
    auto record = std::make_unique<SheetRecord>();
    // Cleared before decoding, so that ZeroFrom and the check of the option text tail find zeros
    // wherever the decoder stored nothing.
    record->Clear();
    rs232::DecodeSheetReply(reinterpret_cast<const uint8_t*>(reply.data()), reply.size(), status, *record);
    return record;
}

bool RowsHold(const SheetSide& side, int rows, int firstRow = 0) {
    for (int t = 0; t < rows; ++t)
        for (int c = 0; c < 48; ++c)
            if (side.rows[t][c] != (firstRow + t + c) % 16) return false;
    return true;
}

// Called with the row count as `row`, so it starts at the first row that was not counted, where
// the digits of an incomplete row would otherwise show.
bool ZeroFrom(const SheetSide& side, int row) {
    for (int t = row; t < SheetSide::MaxTMs; ++t)
        for (int c = 0; c < 48; ++c)
            if (side.rows[t][c] != 0) return false;
    return true;
}

}  // namespace

TEST(SheetDecoder, SidesAndRowCounts) {
    struct Case {
        const char* what;
        std::string reply;
        uint32_t frontTMs, frontLost, backTMs, backLost;
    };
    // Lost digits are those after the last whole row, so 300 rows lose 0 although only 256 are
    // kept. The capacity case sends 342 * 48 = 16416 digits, of which a section takes 16384: 341
    // whole rows and 16 digits over.
    const Case cases[] = {
        {"two front rows, one back row", "a" + Rows(2) + "b" + Rows(1), 2, 0, 1, 0},
        {"incomplete last row, not validated", "a" + Rows(1) + "zz", 1, 2, 0, 0},
        {"no section letter at all is front", Rows(3), 3, 0, 0, 0},
        {"back only", "b" + Rows(4), 0, 0, 4, 0},
        {"front section resumed after back", "a" + Rows(1) + "b" + Rows(1) + "a" + Rows(1, 1), 2, 0, 1, 0},
        {"more than 256 rows", "a" + Rows(300), 256, 0, 0, 0},
        {"section capacity", "a" + Rows(342) + "b", 256, 16384 % 48, 0, 0},
        {"empty reply", "", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = Decode(c.reply);
        const SheetSide& front = record->Side(SheetRecord::Front);
        const SheetSide& back = record->Side(SheetRecord::Back);
        EXPECT_EQ(front.tmCount, c.frontTMs);
        EXPECT_EQ(front.dataLost, c.frontLost);
        EXPECT_EQ(back.tmCount, c.backTMs);
        EXPECT_EQ(back.dataLost, c.backLost);
        EXPECT_TRUE(RowsHold(front, static_cast<int>(c.frontTMs)));
        EXPECT_TRUE(RowsHold(back, static_cast<int>(c.backTMs)));
        EXPECT_TRUE(ZeroFrom(front, static_cast<int>(c.frontTMs))) << "incomplete rows are dropped";
        EXPECT_TRUE(ZeroFrom(back, static_cast<int>(c.backTMs)));
        // Without an option section the length is still 1: the NUL that ends an empty list of
        // fields.
        EXPECT_EQ(record->optionTextLength, 1u);
        EXPECT_EQ(record->optionText[0], '\0');
    }
}

TEST(SheetDecoder, InvalidDigitStopsWithImageErrorKeepingWhatCameBefore) {
    const char* bad[] = {"f", "x", "G", " ", "\r"};
    for (const char* digit : bad) {
        SCOPED_TRACE(digit);
        std::string reply = "a" + Rows(3) + "b" + Rows(1);
        reply[1 + 48 + 5] = digit[0];  // row 1, cell 6 of the front
        auto record = std::make_unique<SheetRecord>();
        record->Clear();
        try {
            rs232::DecodeSheetReply(reinterpret_cast<const uint8_t*>(reply.data()), reply.size(), nullptr, *record);
            ADD_FAILURE() << "no ImageError";
        } catch (const OMRScanner::ImageError& e) {
            EXPECT_STREQ(e.message, "Image Error");
        }
        const SheetSide& front = record->Side(SheetRecord::Front);
        // The count is already 3 although decoding stopped in row 1, so after an ImageError
        // tmCount does not tell how many rows hold converted levels.
        EXPECT_EQ(front.tmCount, 3u);
        EXPECT_EQ(front.dataLost, 0u);
        EXPECT_TRUE(RowsHold(front, 1));
        for (int c = 0; c < 5; ++c) EXPECT_EQ(front.rows[1][c], (1 + c) % 16);
        EXPECT_EQ(front.rows[1][5], 0);
        EXPECT_EQ(record->Side(SheetRecord::Back).tmCount, 0u) << "the back comes after the front";
    }
}

TEST(SheetDecoder, OptionText) {
    struct Case {
        const char* what;
        std::string section;
        std::string text;  // expected bytes up to the length
        uint32_t length;
    };
    // Each 'd' becomes a NUL, text after the last 'd' is dropped, and one more NUL ends the list:
    // 6 + 4 + 1 = 11 bytes in the first case. Its literal is split because "\0678" would be read
    // as the octal escape \067 followed by 8.
    const Case cases[] = {
        {"two fields and a tail", "12345d678d9",
         std::string("12345\0"
                     "678\0\0",
                     11),
         11},
        {"no field end", "12345", std::string("\0", 1), 1},
        {"empty section", "", std::string("\0", 1), 1},
        {"empty field", "d", std::string("\0\0", 2), 2},
        {"fields in two pieces", "12c3d", std::string("123\0\0", 5), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // "fields in two pieces" uses a second 'c': the section continues.
        auto record = Decode("a" + Rows(1) + "c" + c.section);
        ASSERT_EQ(record->optionTextLength, c.length);
        EXPECT_EQ(std::string(record->optionText, record->optionTextLength), c.text);
        // The characters of an unfinished field must not stay behind the counted length.
        for (size_t i = c.length; i < SheetRecord::OptionTextSize; ++i) ASSERT_EQ(record->optionText[i], 0);
    }
}

TEST(SheetDecoder, OptionSectionKeepsItsFirst256Bytes) {
    // 300 bytes: fields of 9 characters each; only what fits in 256 bytes survives.
    std::string section;
    while (section.size() < 300) section += "ABCDEFGHId";
    // A field takes 10 bytes with its 'd', so 25 whole fields make 250 bytes and the list
    // terminator brings the length to 251.
    auto record = Decode("c" + section);
    // The last 'd' inside the first 256 bytes is at 249; 250..255 were a cut field.
    EXPECT_EQ(record->optionTextLength, 251u);
    const auto fields = record->OptionFields();
    ASSERT_EQ(fields.size(), 25u);
    EXPECT_EQ(fields.back(), "ABCDEFGHI");
}

TEST(SheetDecoder, OptionFieldsFillingTheWholeAreaStayInsideIt) {
    // The 256th byte is a field end: the terminator of the list cannot go past the area.
    std::string section(255, 'X');
    section += 'd';
    // The Decode helper makes its own record, but here the marker in thickness has to be set
    // between Clear and the decoding.
    auto record = std::make_unique<SheetRecord>();
    record->Clear();
    record->thickness = 0x5A5A5A5A;  // a write past the text area would land nearby
    const std::string reply = "c" + section;
    rs232::DecodeSheetReply(reinterpret_cast<const uint8_t*>(reply.data()), reply.size(), nullptr, *record);
    // 255 characters and the field's own NUL use up the area, so OptionFields cannot count on a
    // second NUL to end the list.
    EXPECT_EQ(record->optionTextLength, 256u);
    EXPECT_EQ(record->optionText[255], '\0');
    EXPECT_EQ(record->thickness, 0x5A5A5A5Au) << "no status: thickness untouched";
    ASSERT_EQ(record->OptionFields().size(), 1u);
    EXPECT_EQ(record->OptionFields()[0], std::string(255, 'X'));
}

TEST(SheetDecoder, ThicknessFromStatusNibbles) {
    struct Case {
        uint8_t b24, b25;
        uint32_t thickness;
    };
    // The low nibbles of bytes 24 and 25 form the value, high digit first: 0x3A and 0x35 give
    // 0xA5. The high nibbles are ignored, so 0x41 and 0x02 give 0x12.
    const Case cases[] = {{0x30, 0x30, 0}, {0x3A, 0x35, 0xA5}, {0xFF, 0xFF, 0xFF}, {0x41, 0x02, 0x12}};
    for (const Case& c : cases) {
        uint8_t status[50] = {};
        status[24] = c.b24;
        status[25] = c.b25;
        auto record = Decode("a" + Rows(1), status);
        EXPECT_EQ(record->thickness, c.thickness);
    }
}
