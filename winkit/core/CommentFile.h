// Character reader that hides // line comments and /* block comments */ from the parser above it.
#pragma once

#include <cstdint>
#include <cstdio>

#include "winkit/core/WinkitCoreExport.h"

class WINKIT_EXPORT CommentFile {
public:
    class WINKIT_EXPORT Error {};
    class WINKIT_EXPORT OpenError : public Error {};
    class WINKIT_EXPORT EOFInComment : public Error {};

    // What Read returns at the end of the file (a byte 0xFF in the file reads the same).
    static constexpr int8_t EndOfFile = -1;

    // Opens the file for binary reading, so carriage returns reach the caller; throws OpenError.
    explicit CommentFile(const char* path);
    ~CommentFile();
    CommentFile(const CommentFile&) = delete;
    CommentFile& operator=(const CommentFile&) = delete;

    // Back to the start of the file: plain text, no pending character, line 1.
    void Rewind();

    // The next character that is not part of a comment; EndOfFile at the end of the file.
    // Throws EOFInComment when the file ends inside a block comment (the reader stays usable).
    int8_t Read();

    // Line of the file the reader has reached (1 at the start; CR LF, LF and CR each end a line),
    // for callers that point the operator at a place in the file.
    uint32_t GetLine() const { return m_line; }

private:
    static constexpr uint8_t NoPending = 0xFF;

    uint8_t ReadRaw();

    FILE* m_file;
    uint8_t m_pending;
    int m_state;
    uint32_t m_line;
    bool m_afterCR;
};
