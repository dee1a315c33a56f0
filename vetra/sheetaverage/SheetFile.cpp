/*
 * Reads and writes a sheet record as raw bytes and turns each outcome into the text shown to the
 * operator. Both directions report a result code, and nothing reaches the caller's record or the
 * target file until the whole transfer has succeeded.
 */
#include "vetra/sheetaverage/SheetFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "winkit/core/AtomicFile.h"
#include "winkit/core/InputFile.h"

namespace {

// A directory counts as no file, so its path gives the "does not exist" message and not a failed
// read.
bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

SheetFileResult LoadSheetFile(const std::string& path, SheetRecord& record) {
    if (!IsFile(path)) return SheetFileResult::Missing;
    InputFile file;
    if (!file.Open(path)) return SheetFileResult::CannotOpen;
    auto scratch = std::make_unique<SheetRecord>();
    if (file.Read(scratch.get(), sizeof(SheetRecord)) != static_cast<ssize_t>(sizeof(SheetRecord)))
        return SheetFileResult::CannotRead;
    record = *scratch;
    return SheetFileResult::Ok;
}

SheetFileResult SaveSheetFile(const std::string& path, const SheetRecord& record) {
    // Written beside the file and renamed over it: a failed save leaves the earlier file whole.
    AtomicFileWriter file;
    if (!file.Open(path)) return SheetFileResult::CannotCreate;
    // Commit runs only after a complete write, and a failure of either gives the same result.
    if (!file.Write(&record, sizeof(SheetRecord)) || !file.Commit()) return SheetFileResult::CannotWrite;
    return SheetFileResult::Ok;
}

std::string SheetFileMessage(SheetFileResult result, const std::string& path) {
    switch (result) {
    case SheetFileResult::Ok: return "";
    case SheetFileResult::Missing: {
        char text[2048];
        // A path too long for the buffer is cut off, and the text still ends properly.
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
