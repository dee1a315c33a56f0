// A firmware image read from an Intel HEX file and checked completely (every record, checksum
// and record type) before any of it is sent, so a damaged file never reaches a controller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HexRecord {
    unsigned type = 0;  // 0 data, 1 end of file, 3 start address
    uint16_t address = 0;
    std::vector<uint8_t> data;
};

struct HexImage {
    std::string path;
    std::vector<HexRecord> records;

    size_t DataBytes() const;
};

// The longest path the program uses (its buffers hold 259 characters and the terminator).
inline constexpr size_t MaxPathLength = 259;

// Reads the whole file. Throws Utilities::FileOpenError for a path over MaxPathLength, the
// errors of IntelHexFile for an unreadable or damaged file (UnexpectedEndOfFile also for a file
// without an end-of-file record), and Utilities::UnsupportedRecordType for a record type other
// than 0, 1 and 3.
HexImage ReadHexImage(const std::string& path);
