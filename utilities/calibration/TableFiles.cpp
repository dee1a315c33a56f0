/*
 * Reads and writes calibration table files, turning each failure into a typed exception. Writing
 * first completes a temporary for every file and then renames them all.
 */
#include "utilities/calibration/TableFiles.h"

#include <memory>

#include "winkit/core/AtomicFile.h"
#include "winkit/core/InputFile.h"
#include "utilities/download/HexImage.h"
#include "utilities/core/UtilityErrors.h"

void ReadTableFile(const std::string& path, uint8_t* buffer, size_t size) {
    if (path.size() > MaxPathLength) throw Utilities::FileOpenError(path);
    InputFile file;
    if (!file.Open(path)) throw Utilities::FileOpenError(path);
    // A short file and a failed read both give a count other than size. Bytes past size in a
    // longer file are ignored.
    if (file.Read(buffer, size) != static_cast<ssize_t>(size)) throw Utilities::FileReadError();
}

void WriteTableFiles(const std::vector<TableFileContent>& files) {
    // Keeps each finished writer until the second loop; an exception in the first loop comes
    // before any rename.
    std::vector<std::unique_ptr<AtomicFileWriter>> writers;
    for (const TableFileContent& f : files) {
        auto writer = std::make_unique<AtomicFileWriter>();
        if (f.path.size() > MaxPathLength || !writer->Open(f.path)) throw Utilities::FileCreateError(f.path);
        if (!writer->Write(f.bytes, f.size) || !writer->Finish()) throw Utilities::FileWriteError();
        writers.push_back(std::move(writer));
    }
    // Every temporary is complete: only the renames are left.
    for (auto& writer : writers)
        if (!writer->Commit()) throw Utilities::FileWriteError();
}

void WriteTableFile(const std::string& path, const uint8_t* bytes, size_t size) {
    WriteTableFiles({{path, bytes, size}});
}
