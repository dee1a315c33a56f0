#include "winkit/core/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Writes are gathered to this size, so a file written line by line costs few system calls.
constexpr size_t BufferLimit = 64 * 1024;

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

bool AtomicFileWriter::Open(const std::string& path) {
    Abort();
    failed = true;
    if (path.empty()) return false;
    target = path;
    temporary = path + ".XXXXXX";
    fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        temporary.clear();
        return false;
    }
    struct stat st;
    const mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    if (::fchmod(fd, mode) != 0) {
        Abort();
        failed = true;
        return false;
    }
    failed = false;
    return true;
}

bool AtomicFileWriter::WriteAll(int file, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(file, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFileWriter::Flush() {
    if (failed || fd < 0) return false;
    if (!buffer.empty() && !WriteAll(fd, buffer.data(), buffer.size())) failed = true;
    buffer.clear();
    return !failed;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
    if (failed || fd < 0) return false;
    if (size == 0) return true;
    const char* bytes = static_cast<const char*>(data);
    if (buffer.size() + size > BufferLimit) {
        if (!Flush()) return false;
        if (size > BufferLimit) {
            if (!WriteAll(fd, bytes, size)) failed = true;
            return !failed;
        }
    }
    buffer.append(bytes, size);
    return true;
}

bool AtomicFileWriter::Finish() {
    if (finished) return !failed;
    if (fd < 0) return false;
    bool ok = Flush() && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    fd = -1;
    buffer.clear();
    if (!ok) {
        ::unlink(temporary.c_str());
        temporary.clear();
        failed = true;
        return false;
    }
    finished = true;
    return true;
}

bool AtomicFileWriter::Commit() {
    if (!Finish()) return false;
    finished = false;
    const bool ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        failed = true;
    }
    temporary.clear();
    return ok;
}

void AtomicFileWriter::Abort() {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
    if (!temporary.empty()) ::unlink(temporary.c_str());
    temporary.clear();
    buffer.clear();
    finished = false;
    failed = true;
}

bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size) {
    AtomicFileWriter file;
    return file.Open(path) && file.Write(data, size) && file.Commit();
}
