/*
 * Turns a text file of ':' records into checked binary records, one for each ReadRecord call.
 * Characters come from a block buffer, pairs of them form bytes, and each byte is added to a
 * running sum that ReadRecord clears before a record and tests after it. The end of the file
 * travels up as a private exception, which means a normal end between records and an error inside
 * one.
 */
#include "winkit/core/IntelHexFile.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "winkit/core/InputFile.h"

namespace {

// Paths longer than the field are cut; the file itself is opened with the full path.
void CopyPath(char (&dest)[IntelHexFile::PathSize], const char* src) {
    // The last byte stays zero, so a cut path is still terminated; a null path becomes an empty
    // text.
    std::memset(dest, 0, sizeof dest);
    if (src) std::strncpy(dest, src, sizeof dest - 1);
}

// Thrown by ReadChar at the end of the file; step 2 of ReadRecord turns it into "no more records".
struct EndOfFile {};

int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

IntelHexFile::FileOpenError::FileOpenError(const char* p) { CopyPath(path, p); }

IntelHexFile::UnexpectedEndOfFile::UnexpectedEndOfFile(const char* p) { CopyPath(path, p); }

IntelHexFile::UnexpectedCharacter::UnexpectedCharacter(const char* p, uint32_t l, uint8_t c) : line(l), character(c) {
    CopyPath(path, p);
}

IntelHexFile::ChecksumError::ChecksumError(const char* p, uint32_t l) : line(l) { CopyPath(path, p); }

IntelHexFile::IntelHexFile(const char* path) : m_file(-1), m_line(1), m_checksum(0), m_bufferPos(0), m_bufferEnd(0) {
    CopyPath(m_path, path);
    if (!path || !*path) throw FileOpenError(path);
    InputFile file;
    if (!file.Open(path)) throw FileOpenError(path);
    // Taken over from the local InputFile, which would otherwise close the descriptor when the
    // constructor ends.
    m_file = file.Release();
}

IntelHexFile::~IntelHexFile() {
    if (m_file >= 0) ::close(m_file);
}

uint8_t IntelHexFile::ReadChar() {
    if (m_bufferPos == m_bufferEnd) {
        ssize_t n;
        do {
            n = ::read(m_file, m_buffer, sizeof m_buffer);
        } while (n < 0 && errno == EINTR);
        if (n < 0) throw OSError();
        if (n == 0) throw EndOfFile();
        m_bufferPos = 0;
        m_bufferEnd = static_cast<size_t>(n);
    }
    return m_buffer[m_bufferPos++];
}

uint8_t IntelHexFile::ReadByte() {
    int value = 0;
    for (int i = 0; i < 2; ++i) {
        const uint8_t c = ReadChar();
        const int nibble = HexValue(c);
        if (nibble < 0) throw UnexpectedCharacter(m_path, m_line, c);
        value = (value << 4) | nibble;
    }
    m_checksum = static_cast<uint8_t>(m_checksum + value);
    return static_cast<uint8_t>(value);
}

uint16_t IntelHexFile::ReadWord() {
    // Two statements fix the order of reading: the high byte comes first, so 01 00 gives 0x0100.
    const uint8_t high = ReadByte();
    const uint8_t low = ReadByte();
    return static_cast<uint16_t>((high << 8) | low);
}

bool IntelHexFile::ReadRecord(unsigned& type, uint16_t& address, unsigned& length, uint8_t* data) {
    m_checksum = 0;
    try {
        for (;;) {
            // Text before the ':' is skipped without a check; only its line feeds count, to keep
            // m_line right for the errors.
            const uint8_t c = ReadChar();
            if (c == ':') break;
            if (c == '\n') ++m_line;
        }
    } catch (const EndOfFile&) {
        return false;
    }

    try {
        // The length is one byte, so at most 255 data bytes arrive and the array holds them.
        uint8_t record[MaxDataLength];
        const unsigned recordLength = ReadByte();
        const uint16_t recordAddress = ReadWord();
        const unsigned recordType = ReadByte();
        for (unsigned i = 0; i < recordLength; ++i) record[i] = ReadByte();
        ReadByte();  // the record's checksum byte brings the sum to zero
        // Example: 01 00 00 00 41 adds up to 0x42, and the checksum byte BE makes 0x100, which is
        // 0 in eight bits.
        if (m_checksum != 0) throw ChecksumError(m_path, m_line);
        type = recordType;
        address = recordAddress;
        length = recordLength;
        if (recordLength) std::memcpy(data, record, recordLength);
        return true;
    } catch (const EndOfFile&) {
        throw UnexpectedEndOfFile(m_path);
    }
}
