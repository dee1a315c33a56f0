// Record-by-record reader of Intel HEX files (controller firmware images).
#pragma once

#include <cstddef>
#include <cstdint>

#include "winkit/core/WinkitCoreExport.h"

class WINKIT_EXPORT IntelHexFile {
public:
    static constexpr size_t PathSize = 260;
    static constexpr size_t MaxDataLength = 255;

    // The errors carry data only; the texts an operator sees are the caller's.
    class WINKIT_EXPORT HexFileError {};
    class WINKIT_EXPORT FileOpenError : public HexFileError {
    public:
        explicit FileOpenError(const char* path);
        char path[PathSize];
    };
    class WINKIT_EXPORT OSError : public HexFileError {};
    class WINKIT_EXPORT UnexpectedEndOfFile : public HexFileError {
    public:
        explicit UnexpectedEndOfFile(const char* path);
        char path[PathSize];
    };
    class WINKIT_EXPORT UnexpectedCharacter : public HexFileError {
    public:
        UnexpectedCharacter(const char* path, uint32_t line, uint8_t character);
        char path[PathSize];
        uint32_t line;
        uint8_t character;
    };
    class WINKIT_EXPORT ChecksumError : public HexFileError {
    public:
        ChecksumError(const char* path, uint32_t line);
        char path[PathSize];
        uint32_t line;
    };

    // Opens an existing file for reading; throws FileOpenError.
    explicit IntelHexFile(const char* path);
    ~IntelHexFile();
    IntelHexFile(const IntelHexFile&) = delete;
    IntelHexFile& operator=(const IntelHexFile&) = delete;

    // Reads the next record into the outputs (data needs room for 255 bytes). Returns false
    // at a clean end of the file. Every record type is returned; the caller judges it.
    // The outputs are written only when the record is complete and its checksum is good.
    bool ReadRecord(unsigned& type, uint16_t& address, unsigned& length, uint8_t* data);

private:
    uint8_t ReadChar();
    uint8_t ReadByte();
    uint16_t ReadWord();

    char m_path[PathSize];
    int m_file;
    uint32_t m_line;
    uint8_t m_checksum;
    // Read-ahead buffer: firmware images are read one character at a time.
    uint8_t m_buffer[4096];
    size_t m_bufferPos;
    size_t m_bufferEnd;
};
