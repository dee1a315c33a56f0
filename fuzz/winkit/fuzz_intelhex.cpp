// Arbitrary bytes as an Intel HEX file: every record is either returned whole or ends in one
// of the reader's own errors.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "winkit/core/IntelHexFile.h"
#include "fuzz/winkit/MemoryFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file;
    file.Fill(data, size);
    IntelHexFile hex(file.Path());
    unsigned type = 0, length = 0;
    uint16_t address = 0;
    uint8_t record[IntelHexFile::MaxDataLength];
    size_t records = 0;
    try {
        while (hex.ReadRecord(type, address, length, record)) {
            // Each record needs a colon and at least ten hexadecimal digits.
            if (length > IntelHexFile::MaxDataLength || type > 0xFF || ++records * 11 > size) std::abort();
        }
    } catch (const IntelHexFile::UnexpectedCharacter& e) {
        if (std::memchr(e.path, 0, sizeof e.path) == nullptr || e.line == 0) std::abort();
    } catch (const IntelHexFile::HexFileError&) {
    }
    return 0;
}
