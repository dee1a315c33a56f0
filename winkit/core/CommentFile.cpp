/*
 * Reads a text file one character at a time with C and C++ style comments removed. Read runs a
 * small state machine over the bytes from ReadRaw, which also counts lines, including those inside
 * comments. The end of the file arrives as 0xFF, which Read returns as -1.
 */
#include "winkit/core/CommentFile.h"

#include "winkit/core/InputFile.h"

CommentFile::CommentFile(const char* path)
    : m_file(nullptr), m_pending(NoPending), m_state(0), m_line(1), m_afterCR(false) {
    if (!path || !*path) throw OpenError();
    InputFile file;
    if (!file.Open(path)) throw OpenError();
    m_file = file.ReleaseAsStream();
    if (!m_file) throw OpenError();
}

CommentFile::~CommentFile() {
    if (m_file) std::fclose(m_file);
}

void CommentFile::Rewind() {
    std::rewind(m_file);
    m_pending = NoPending;
    m_state = 0;
    m_line = 1;
    m_afterCR = false;
}

// One byte of the file; a read failure ends the file like its real end.
uint8_t CommentFile::ReadRaw() {
    const int c = std::getc(m_file);
    if (c == EOF) return 0xFF;
    // CR, LF and CR LF each count as one line: the LF after a CR is skipped.
    if (c == '\r' || (c == '\n' && !m_afterCR)) ++m_line;
    m_afterCR = (c == '\r');
    return static_cast<uint8_t>(c);
}

int8_t CommentFile::Read() {
    for (;;) {
        if (m_state == 2) {
            // This byte followed a lone slash and is neither a slash nor a star, so it cannot open
            // a comment and needs no further check.
            const uint8_t pending = m_pending;
            m_pending = NoPending;
            m_state = 0;
            return static_cast<int8_t>(pending);
        }
        const uint8_t c = ReadRaw();
        switch (m_state) {
        case 0:
            if (c == '/') {
                m_state = 1;
                continue;
            }
            return static_cast<int8_t>(c);
        case 1:
            if (c == '*') {
                m_state = 4;
            } else if (c == '/') {
                m_state = 3;
            } else {
                m_pending = c;
                m_state = 2;
                return '/';
            }
            continue;
        case 3:
            // The line end is returned, so text on the next line stays separate.
            if (c == '\n' || c == '\r' || c == 0xFF) {
                m_state = 0;
                return static_cast<int8_t>(c);
            }
            continue;
        case 4:
            if (c == 0xFF) {
                m_state = 0;
                throw EOFInComment();
            }
            if (c == '*') m_state = 5;
            continue;
        case 5:
            if (c == 0xFF) {
                m_state = 0;
                throw EOFInComment();
            }
            if (c == '/')
                m_state = 0;
            else if (c != '*')
                m_state = 4;
            continue;
        default: m_state = 0; continue;
        }
    }
}
