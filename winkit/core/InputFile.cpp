/*
 * Opens a path for reading only when it is a regular file, then reads it or hands its descriptor
 * over. Open tests the path with stat and the opened descriptor with fstat, and sets fd only after
 * both tests and the return to blocking mode succeed. Until it is released, the descriptor belongs
 * to the object, whose destructor closes it. A failed open leaves the object closed, with the
 * reason kept for Describe.
 */
#include "winkit/core/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

int NotRegularError(mode_t mode) { return S_ISDIR(mode) ? EISDIR : EINVAL; }

}  // namespace

bool InputFile::Open(const std::string& path) {
    Close();
    error = 0;
    notRegular = false;
    if (path.empty()) {
        error = ENOENT;
        return false;
    }
    // Looked at first, so a device is never opened at all (opening a serial port raises its
    // modem lines)...
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = NotRegularError(st.st_mode);
        notRegular = true;
        return false;
    }
    // ...and checked again on what was opened, without waiting, in case it was swapped between.
    int opened;
    do {
        opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (opened < 0 && errno == EINTR);
    if (opened < 0) {
        error = errno;
        return false;
    }
    if (::fstat(opened, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = NotRegularError(st.st_mode);
        notRegular = true;
        ::close(opened);
        return false;
    }
    // O_NONBLOCK served only the open; it is cleared so that whoever takes the descriptor gets
    // ordinary blocking reads.
    const int flags = ::fcntl(opened, F_GETFL);
    if (flags < 0 || ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = errno;
        ::close(opened);
        return false;
    }
    fd = opened;
    return true;
}

void InputFile::Close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string InputFile::Describe() const {
    if (notRegular) return "not a regular file";
    return std::strerror(error);
}

int InputFile::Release() {
    const int released = fd;
    fd = -1;
    return released;
}

std::FILE* InputFile::ReleaseAsStream() {
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, "rb");
    if (stream) {
        fd = -1;
    } else {
        // Saved before Close, whose own system call could change errno.
        error = errno;
        Close();
    }
    return stream;
}

ssize_t InputFile::Read(void* buffer, size_t size) {
    if (fd < 0) return -1;
    auto* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        // A short read is not the end: with 10 bytes wanted and 4 read, the next call asks for 6
        // at offset 4.
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}
