/*
 * Checks a reader of Intel HEX files that searches for the next colon, decodes one record per
 * ReadRecord call and returns false when no further record follows. Good files are collected into
 * a list of records and compared whole. Damaged ones must raise the error type for their fault,
 * with the path and, where it applies, the line and the offending byte. The remaining tests cover
 * paths that cannot be opened, a path too long for the error's field and a system read that fails.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "winkit/core/IntelHexFile.h"
#include "testsupport/ScratchDirectory.h"

namespace {

struct Record {
    unsigned type;
    unsigned address;
    std::vector<uint8_t> data;
    bool operator==(const Record&) const = default;
};

std::vector<Record> ReadAll(const std::string& path) {
    IntelHexFile file(path.c_str());
    std::vector<Record> records;
    unsigned type = 0, length = 0;
    uint16_t address = 0;
    uint8_t data[255];
    // The data buffer is reused by the next call, so the bytes in use are copied out here. It
    // holds 255 bytes because the length field of a record is a single byte. Errors are not caught
    // and reach the calling test.
    while (file.ReadRecord(type, address, length, data))
        records.push_back({type, address, std::vector<uint8_t>(data, data + length)});
    return records;
}

struct GoodCase {
    const char* name;
    std::string text;
    std::vector<Record> records;
};

TEST(IntelHexFile, ReadsRecordsAndSkipsTextBetweenThem) {
    // The bytes of a record, checksum included, add up to zero in the low byte: for
    // ":0100000041BE", 01 + 41 is 42 and 42 + BE is 100 in hex. A type 4 record comes back like
    // any other, and the address of the data record after it stays 0x0010, as written in the file.
    const GoodCase cases[] = {
        {"empty file", "", {}},
        {"text only", "no records here\r\n\r\n", {}},
        {"end record after blank line and text", "\nword\n:00000001FF\n", {{1, 0, {}}}},
        {"one data byte, no line end", ":0100000041BE", {{0, 0, {0x41}}}},
        {"lower case digits", ":02abcd00deadfb\r\n", {{0, 0xABCD, {0xDE, 0xAD}}}},
        {"crlf firmware",
         ":020000040000FA\r\n:0400100001020304E2\r\n:00000001FF\r\n",
         {{4, 0, {0x00, 0x00}}, {0, 0x0010, {1, 2, 3, 4}}, {1, 0, {}}}},
        {"stray text and NUL bytes skipped", std::string("junk\0\0 ;", 8) + ":00000001FF trailing text", {{1, 0, {}}}},
        {"unknown record type returned", ":01FFFF079961\n", {{7, 0xFFFF, {0x99}}}},
    };
    ScratchDirectory folder;
    for (const auto& c : cases) {
        const std::string path = folder.Write("good.hex", c.text);
        EXPECT_EQ(ReadAll(path), c.records) << c.name;
    }
}

TEST(IntelHexFile, FullLengthRecordAndHugeJunkLine) {
    std::string text(200000, 'x');  // one long line of junk before the record
    text += "\n:FF000000";
    // Starts from the length byte; the address and type bytes are zero and add nothing.
    unsigned sum = 0xFF;
    for (int i = 0; i < 255; ++i) {
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02X", i);
        text += buf;
        sum += static_cast<unsigned>(i);
    }
    char buf[3];
    // The sum is 255 + 32385 = 32640, or 0x7F80, so the checksum is 0x100 - 0x80 = 0x80. The outer
    // mask turns 0x100 into 0 for a sum whose low byte is already zero.
    std::snprintf(buf, sizeof buf, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    text += buf;
    ScratchDirectory folder;
    const auto records = ReadAll(folder.Write("long.hex", text));
    // Stops the test here if the count is wrong, since the lines below index into the list.
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].data.size(), 255u);
    for (int i = 0; i < 255; ++i) EXPECT_EQ(records[0].data[static_cast<size_t>(i)], i);
}

enum class Kind { EndOfFile, Character, Checksum };

struct BadCase {
    const char* name;
    std::string text;
    size_t goodRecords;  // records read before the failing one
    Kind kind;
    uint32_t line;
    uint8_t character;
};

TEST(IntelHexFile, FaultsRaiseTheirErrorWithPathAndLine) {
    // A cut file reports no line, so the zeros in those rows are not compared; a checksum row
    // leaves its character unused in the same way. In "second record cut" the first record is of
    // type 1, and reading still goes on to the next. The 0xFF literal is split because a hex
    // escape would otherwise swallow the digits that follow.
    const BadCase cases[] = {
        {"data starts with G", "\n\n:01000000G1BE\n", 0, Kind::Character, 3, 'G'},
        {"sum is one", ":0100000041BF\n", 0, Kind::Checksum, 1, 0},
        {"checksum error on third line", "\nword\n:00000001FE\n", 0, Kind::Checksum, 3, 0},
        {"cut inside the address", ":0100", 0, Kind::EndOfFile, 0, 0},
        {"cut after one nibble", ":0", 0, Kind::EndOfFile, 0, 0},
        {"cut before the checksum", ":00000001\n", 0, Kind::Character, 1, '\n'},
        {"second record cut", ":00000001FF\n:0200", 1, Kind::EndOfFile, 0, 0},
        {"NUL inside a record", std::string(":00\0", 4), 0, Kind::Character, 1, 0},
        {"space in length", ": 0000001FF", 0, Kind::Character, 1, ' '},
        {"line counted over CR LF", "\r\n\r\n\r\n:0000000XFF", 0, Kind::Character, 4, 'X'},
        {"byte 0xFF in data",
         "\n:01000000\xFF"
         "0BE",
         0, Kind::Character, 2, 0xFF},
    };
    ScratchDirectory folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.Write("bad.hex", c.text);
        IntelHexFile file(path.c_str());
        unsigned type = 1234, length = 0;
        uint16_t address = 0;
        uint8_t data[255];
        for (size_t i = 0; i < c.goodRecords; ++i) ASSERT_TRUE(file.ReadRecord(type, address, length, data));
        // Set again after the good records, which have overwritten both, so that the checks at the
        // end can tell whether the failing call wrote to them.
        type = 1234;
        address = 4321;
        try {
            file.ReadRecord(type, address, length, data);
            ADD_FAILURE() << "no error";
        } catch (const IntelHexFile::UnexpectedEndOfFile& e) {
            EXPECT_EQ(c.kind, Kind::EndOfFile);
            EXPECT_STREQ(e.path, path.c_str());
        } catch (const IntelHexFile::UnexpectedCharacter& e) {
            EXPECT_EQ(c.kind, Kind::Character);
            EXPECT_STREQ(e.path, path.c_str());
            EXPECT_EQ(e.line, c.line);
            EXPECT_EQ(e.character, c.character);
        } catch (const IntelHexFile::ChecksumError& e) {
            EXPECT_EQ(c.kind, Kind::Checksum);
            EXPECT_STREQ(e.path, path.c_str());
            EXPECT_EQ(e.line, c.line);
        }
        // A failed record leaves the type and address outputs alone.
        EXPECT_EQ(type, 1234u);
        EXPECT_EQ(address, 4321u);
    }
}

TEST(IntelHexFile, EveryErrorIsAHexFileError) {
    ScratchDirectory folder;
    // One input for each kind of fault: a cut record, a character that is no hex digit and a wrong
    // checksum.
    const std::string inputs[] = {":0100", ":01000000G1BE", ":0100000041BF"};
    for (const auto& text : inputs) {
        IntelHexFile file(folder.Write("e.hex", text).c_str());
        unsigned type, length;
        uint16_t address;
        uint8_t data[255];
        EXPECT_THROW(file.ReadRecord(type, address, length, data), IntelHexFile::HexFileError) << text;
    }
}

TEST(IntelHexFile, OpenFailuresCarryThePath) {
    ScratchDirectory folder;
    const std::string missing = folder.File("missing.hex");
    const std::string paths[] = {missing, folder.Dir().string(), ""};
    for (const auto& p : paths) {
        try {
            IntelHexFile file(p.c_str());
            ADD_FAILURE() << "opened " << p;
        } catch (const IntelHexFile::FileOpenError& e) {
            EXPECT_STREQ(e.path, p.c_str());
        }
    }
    // A null path has no text to compare, so just the error type is checked.
    EXPECT_THROW(IntelHexFile(nullptr), IntelHexFile::FileOpenError);
}

TEST(IntelHexFile, OverlongPathIsCutToTheField) {
    // 417 characters. The check holds as long as PathSize - 1 is not above that; the error then
    // keeps the leading part and a terminator in the last place.
    const std::string longPath = "/nonexistent/" + std::string(400, 'p') + ".hex";
    try {
        IntelHexFile file(longPath.c_str());
        FAIL();
    } catch (const IntelHexFile::FileOpenError& e) {
        EXPECT_EQ(std::strlen(e.path), IntelHexFile::PathSize - 1);
        EXPECT_EQ(std::string(e.path), longPath.substr(0, IntelHexFile::PathSize - 1));
    }
}

TEST(IntelHexFile, FailingSystemReadRaisesOSError) {
    // Reading this process's memory at offset 0 (never mapped) fails with an I/O error.
    IntelHexFile file("/proc/self/mem");
    unsigned type, length;
    uint16_t address;
    uint8_t data[255];
    // The open above stands outside the check, so the error has to come from the read. A failed
    // read must not pass for the end of the file, which would return false.
    EXPECT_THROW(file.ReadRecord(type, address, length, data), IntelHexFile::OSError);
}

}  // namespace
