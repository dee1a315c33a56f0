/*
 * Passes reader text to an atomic writer that is held only from a successful Open until Close or
 * the first failure; outside that span Write and Close find no file and do nothing.
 */
#include "vetra/readers/ReaderOutputFile.h"

FileWriterFactory PlainFileWriters() {
    return [] { return std::make_unique<AtomicFileWriter>(); };
}

ReaderOutputFile::ReaderOutputFile(FileWriterFactory make, std::function<void()> reportFailure)
    : make(std::move(make)), reportFailure(std::move(reportFailure)) {}

bool ReaderOutputFile::Open(const std::string& path) {
    Close();
    failed = false;
    auto opened = make();
    if (!opened->Open(path)) return false;
    // Taken over only after opening succeeded, so a failed Open leaves IsOpen false.
    file = std::move(opened);
    return true;
}

void ReaderOutputFile::Fail() {
    // The previous file stays as it was; the procedure goes on without the output.
    file->Abort();
    file.reset();
    failed = true;
    if (reportFailure) reportFailure();
}

void ReaderOutputFile::Write(const std::string& text) {
    if (file && !file->Write(text)) Fail();
}

void ReaderOutputFile::Close() {
    if (file && !file->Commit()) Fail();
    file.reset();
}

std::string QuotedLine(const std::string& text) { return "\"" + text + "\"\r\n"; }
