#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "winkit/core/CRC32.h"

namespace {

// Bit-by-bit CRC-32, independent of the table.
uint32_t BitwiseCRC(const std::string& data) {
    uint32_t r = 0xFFFFFFFFu;
    // The unsigned type keeps bytes from 0x80 up from being sign-extended, which would also flip
    // the upper 24 bits of r.
    for (unsigned char c : data) {
        r ^= c;
        for (int i = 0; i < 8; ++i) r = (r & 1u) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
    }
    return ~r;
}

struct Vector {
    std::string data;
    uint32_t crc;
};

TEST(CRC32, KnownVectors) {
    const Vector vectors[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string(1, '\0'), 0xD202EF8Du},
    };
    for (const auto& v : vectors) {
        CRC32 crc;
        crc.Accumulate(v.data.data(), v.data.size());
        EXPECT_EQ(crc.GetCRC(), v.crc) << '"' << v.data << '"';
        EXPECT_EQ(crc.GetCRC(), BitwiseCRC(v.data));
    }
}

TEST(CRC32, ByteReversedAndEmptyState) {
    CRC32 crc;
    EXPECT_EQ(crc.GetCRC(), 0u);
    // The fresh register is all ones and GetCRC inverts it, so no data at all gives a CRC of 0.
    EXPECT_EQ(crc.GetResidue(), 0xFFFFFFFFu);
    EXPECT_FALSE(crc.IsGoodResidue());
    crc.Accumulate("123456789", 9);
    EXPECT_EQ(crc.GetByteReversedCRC(), 0x2639F4CBu);
    EXPECT_EQ(crc.GetResidue(), ~0xCBF43926u);
    crc.Accumulate(nullptr, 0);  // length 0 reads nothing
    EXPECT_EQ(crc.GetCRC(), 0xCBF43926u);
}

// Every table entry is exercised by a single byte from the preconditioned register.
TEST(CRC32, EverySingleByteMatchesBitwiseReference) {
    for (int b = 0; b < 256; ++b) {
        CRC32 crc;
        crc.Accumulate(static_cast<uint8_t>(b));
        EXPECT_EQ(crc.GetCRC(), BitwiseCRC(std::string(1, static_cast<char>(b)))) << b;
    }
}

TEST(CRC32, BlockSealedWithItsCRCLeavesTheGoodResidue) {
    for (size_t length : {0u, 1u, 4u, 695u, 1000u}) {
        std::vector<uint8_t> block(length);
        for (size_t i = 0; i < length; ++i) block[i] = static_cast<uint8_t>(i * 37 + 11);
        CRC32 crc;
        crc.Accumulate(block.data(), block.size());
        const uint32_t value = crc.GetCRC();
        // The CRC is appended low byte first, the order the reflected register needs; high byte
        // first would not end on 0xDEBB20E3.
        for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(value >> (8 * i)));

        crc.PreCondition();
        crc.Accumulate(block.data(), block.size());
        EXPECT_TRUE(crc.IsGoodResidue()) << length;
        EXPECT_EQ(crc.GetResidue(), 0xDEBB20E3u);

        // For lengths 0, 1 and 4 the middle byte lies in the appended CRC (length 4: index 4 of
        // 8), so damage to the seal is covered as well as damage to the data.
        block[block.size() / 2] ^= 0x10;  // one flipped bit breaks the seal
        crc.PreCondition();
        crc.Accumulate(block.data(), block.size());
        EXPECT_FALSE(crc.IsGoodResidue()) << length;
    }
}

TEST(CRC32, PreConditionRestartsAndBytewiseEqualsBlock) {
    const std::string text = "Corvan configuration";
    CRC32 block;
    block.Accumulate("junk", 4);
    block.PreCondition();
    block.Accumulate(text.data(), text.size());
    CRC32 bytewise;
    for (char c : text) bytewise.Accumulate(static_cast<uint8_t>(c));
    EXPECT_EQ(block.GetCRC(), bytewise.GetCRC());
    EXPECT_EQ(block.GetCRC(), BitwiseCRC(text));
}

}  // namespace
