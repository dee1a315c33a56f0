#include "winkit/core/AtomicFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "winkit/core/InputFile.h"

namespace {

// Writes are gathered to this size, so a file written line by line costs few system calls.
constexpr size_t BufferLimit = 64 * 1024;

// A new file beside path with a random suffix, opened for writing with mode 0666 less the umask.
int CreateTemporary(const std::string& path, std::string& name) {
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char noise[6];
        if (::getrandom(noise, sizeof noise, 0) != static_cast<ssize_t>(sizeof noise)) {
            if (errno == EINTR) continue;
            return -1;
        }
        name = path + ".";
        for (unsigned char n : noise) name += Letters[n % (sizeof Letters - 1)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Makes a rename durable: the folder's entry is written too.
void SyncFolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { Abort(); }

bool AtomicFileWriter::Open(const std::string& path) {
    Abort();
    failed = true;
    if (path.empty()) return false;
    target = path;
    // Only a regular file is replaced: a device, a FIFO or a folder in the target's place is
    // refused before anything is created (a rename would put a plain file where /dev/null was).
    struct stat st;
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    // Created with the mode a new file gets (the umask applies); a replaced file's mode is
    // taken over, so replacing never widens or narrows who may read it.
    fd = CreateTemporary(path, temporary);
    if (fd < 0) {
        error = errno;
        temporary.clear();
        return false;
    }
    if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) {
        const int err = errno;
        Abort();
        error = err;
        return false;
    }
    failed = false;
    error = 0;
    return true;
}

bool AtomicFileWriter::WriteAll(int file, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(file, data + done, size - done);
        // A signal before any byte was written is no failure; a short write is handled by
        // advancing done.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFileWriter::Flush() {
    if (failed || fd < 0) return false;
    if (!buffer.empty() && !WriteAll(fd, buffer.data(), buffer.size())) Fail();
    buffer.clear();
    return !failed;
}

bool AtomicFileWriter::SetMode(mode_t mode) {
    if (failed || fd < 0) return false;
    if (::fchmod(fd, mode & 07777) != 0) Fail();
    return !failed;
}

bool AtomicFileWriter::Write(const void* data, size_t size) {
    if (failed || fd < 0) return false;
    if (size == 0) return true;
    const char* bytes = static_cast<const char*>(data);
    if (buffer.size() + size > BufferLimit) {
        if (!Flush()) return false;
        if (size > BufferLimit) {
            if (!WriteAll(fd, bytes, size)) Fail();
            return !failed;
        }
    }
    buffer.append(bytes, size);
    return true;
}

bool AtomicFileWriter::Finish() {
    if (finished) return !failed;
    if (fd < 0) return false;
    if (Flush() && ::fsync(fd) != 0) Fail();
    if (::close(fd) != 0) Fail();
    const bool ok = !failed;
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
    if (ok) {
        SyncFolderOf(target);
    } else {
        Fail();
        ::unlink(temporary.c_str());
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

void AtomicFileWriter::Fail() {
    if (!failed) error = errno ? errno : EIO;
    failed = true;
}

bool ReplaceFileAtomically(const std::string& path, const void* data, size_t size) {
    AtomicFileWriter file;
    return file.Open(path) && file.Write(data, size) && file.Commit();
}

bool CopyFileAtomically(const std::string& from, const std::string& to, size_t limit) {
    InputFile source;
    AtomicFileWriter copy;
    struct stat st;
    if (!source.Open(from) || ::fstat(source.Descriptor(), &st) != 0 || !copy.Open(to) || !copy.SetMode(st.st_mode))
        return false;
    char piece[64 * 1024];
    size_t total = 0;
    for (;;) {
        const ssize_t n = source.Read(piece, sizeof piece);
        if (n < 0) return false;
        total += static_cast<size_t>(n);
        if (total > limit || !copy.Write(piece, static_cast<size_t>(n))) return false;
        if (static_cast<size_t>(n) < sizeof piece) break;
    }
    return copy.Commit();
}
