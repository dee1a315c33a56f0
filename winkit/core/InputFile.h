// The one way a file is opened for reading. Only a regular file is opened: a FIFO, a device or a
// socket in a file's place would block the open or the first read forever (or act on a device),
// so it is refused at once, as a file that cannot be opened.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <string>

#include "winkit/core/WinkitCoreExport.h"

class WINKIT_EXPORT InputFile {
public:
    InputFile() = default;
    explicit InputFile(const std::string& path) { Open(path); }
    ~InputFile() { Close(); }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // False when the file cannot be opened or is not a regular file (Error and NotRegular say
    // which); the descriptor is close-on-exec and never becomes a controlling terminal.
    bool Open(const std::string& path);
    void Close();

    bool IsOpen() const { return fd >= 0; }
    int Descriptor() const { return fd; }
    // The errno of the failed open (EISDIR or EINVAL for a file that is not a regular file).
    int Error() const { return error; }
    bool NotRegular() const { return notRegular; }
    // "not a regular file" or the system's text for Error.
    std::string Describe() const;

    // Hands the descriptor (or a stream for binary reading) to the caller, who closes it.
    int Release();
    std::FILE* ReleaseAsStream();

    // Reads until size bytes or the end of the file; retries interrupted reads. The count read,
    // or -1 when a read fails.
    ssize_t Read(void* buffer, size_t size);

private:
    int fd = -1;
    int error = 0;
    bool notRegular = false;
};
