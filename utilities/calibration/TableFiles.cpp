#include "utilities/calibration/TableFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "winkit/core/AtomicFile.h"
#include "utilities/download/HexImage.h"
#include "utilities/core/UtilityErrors.h"

void ReadTableFile(const std::string& path, uint8_t* buffer, size_t size) {
    if (path.size() > MaxPathLength) throw Utilities::FileOpenError(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Utilities::FileOpenError(path);
    size_t done = 0;
    bool failed = false;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed = true;
            break;
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (failed) throw Utilities::FileReadError();
}

void WriteTableFiles(const std::vector<TableFileContent>& files) {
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
