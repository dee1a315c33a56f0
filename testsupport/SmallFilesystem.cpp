/*
 * Mounts a size-limited tmpfs over a scratch folder and can fill it to the last byte. If the mount
 * is refused the folder still works as a plain one, so check Mounted() before Fill, which would
 * otherwise fill the disk beneath.
 */
#include "testsupport/SmallFilesystem.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

SmallFilesystem::SmallFilesystem(size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    mounted = ::mount("tmpfs", folder.Dir().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallFilesystem::~SmallFilesystem() {
    // A lazy unmount succeeds even with files still open; it runs before folder's destructor
    // removes the directory.
    if (mounted) ::umount2(folder.Dir().c_str(), MNT_DETACH);
}

void SmallFilesystem::Fill() const {
    const int fd = ::open(File(".filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create the filler file");
    // Large pieces first, then single bytes for what is left of the last page.
    static const char zeros[4096] = {};
    for (size_t piece : {sizeof zeros, size_t{1}}) {
        for (;;) {
            const ssize_t n = ::write(fd, zeros, piece);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
        }
    }
    ::close(fd);
}
