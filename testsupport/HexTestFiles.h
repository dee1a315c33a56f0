// Intel HEX text for tests: records built with their checksums.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Builds Intel HEX text in memory: HexRecordLine formats one record with its checksum, and HexEnd
// and HexImageText both go through it. ImageBytes yields the plain bytes that HexImageText encodes
// for the same size and seed, so the two must keep the same formula.
inline std::string HexRecordLine(unsigned type, uint16_t address, const std::vector<uint8_t>& data) {
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF) + type;
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    std::string line = head;
    for (uint8_t b : data) {
        char two[4];
        std::snprintf(two, sizeof two, "%02X", b);
        line += two;
        sum += b;
    }
    char check[8];
    // The checksum is the two's complement of the sum's low byte: HexEnd sums to 1 and gets FF.
    // The outer mask turns 0x100 into 00 when that byte is zero; without it three digits would be
    // printed.
    std::snprintf(check, sizeof check, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + check;
}

inline std::string HexEnd() { return HexRecordLine(1, 0, {}); }

// A contiguous image of `size` bytes from `start` in records of 16, a start record and the end.
inline std::string HexImageText(uint16_t start, size_t size, uint8_t seed, uint16_t entry = 0x0100) {
    std::string text;
    for (size_t offset = 0; offset < size; offset += 16) {
        std::vector<uint8_t> data;
        for (size_t i = offset; i < size && i < offset + 16; ++i) data.push_back(static_cast<uint8_t>(seed + i * 7));
        text += HexRecordLine(0, static_cast<uint16_t>(start + offset), data);
    }
    text += HexRecordLine(3, entry, {0x00, 0x00, 0x00, 0x00});
    return text + HexEnd();
}

inline std::vector<uint8_t> ImageBytes(size_t size, uint8_t seed) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(seed + i * 7));
    return out;
}
