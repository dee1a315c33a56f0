#include "SheetFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

}  // namespace

SheetFileResult LoadSheetFile(const std::string& path, SheetRecord& record) {
    if (!IsFile(path)) return SheetFileResult::Missing;
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return SheetFileResult::CannotOpen;
    auto scratch = std::make_unique<SheetRecord>();
    if (std::fread(scratch.get(), 1, sizeof(SheetRecord), file.get()) != sizeof(SheetRecord))
        return SheetFileResult::CannotRead;
    record = *scratch;
    return SheetFileResult::Ok;
}

SheetFileResult SaveSheetFile(const std::string& path, const SheetRecord& record) {
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return SheetFileResult::CannotCreate;
    // mkstemp makes the file private; a sheet file gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    size_t written = 0;
    bool ok = true;
    while (written < sizeof(SheetRecord)) {
        const ssize_t n = ::write(fd, bytes + written, sizeof(SheetRecord) - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return SheetFileResult::CannotWrite;
    }
    return SheetFileResult::Ok;
}

std::string SheetFileMessage(SheetFileResult result, const std::string& path) {
    switch (result) {
    case SheetFileResult::Ok: return "";
    case SheetFileResult::Missing: {
        char text[2048];
        std::snprintf(text, sizeof text, "Sheet file \"%s\" does not exist.", path.c_str());
        return text;
    }
    case SheetFileResult::CannotOpen: return "Can't open sheet file.";
    case SheetFileResult::CannotRead: return "Can't read sheet file.";
    case SheetFileResult::CannotCreate: return "Can't create sheet file.";
    case SheetFileResult::CannotWrite: return "Can't write sheet file.";
    }
    return "";
}
