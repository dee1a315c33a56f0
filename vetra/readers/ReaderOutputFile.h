// The ".dat" copy of what a reader delivered. Every write and the close are checked; the first
// failure is reported once (through the callback) and ends the writing, while the procedure
// goes on. The file is replaced only when everything was written.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "winkit/core/AtomicFile.h"

using FileWriterFactory = std::function<std::unique_ptr<AtomicFileWriter>()>;
FileWriterFactory PlainFileWriters();

class ReaderOutputFile {
public:
    ReaderOutputFile(FileWriterFactory make, std::function<void()> reportFailure);

    // False when the file cannot be created (nothing is reported: the caller has its message).
    bool Open(const std::string& path);
    bool IsOpen() const { return file != nullptr; }
    void Write(const std::string& text);
    // Ends the file (replacing the target) if it is open; a failure is reported unless one was.
    void Close();
    bool Failed() const { return failed; }

private:
    void Fail();

    FileWriterFactory make;
    std::function<void()> reportFailure;
    std::unique_ptr<AtomicFileWriter> file;
    bool failed = false;
};

// "\"text\"\r\n": one reader string in the output file.
std::string QuotedLine(const std::string& text);
