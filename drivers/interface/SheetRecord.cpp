#include "drivers/interface/SheetRecord.h"

#include <string>

#include "winkit/core/AtomicFile.h"
#include "winkit/core/InputFile.h"

bool WriteSheetFile(const char* path, const SheetRecord& record) {
    // Written beside the target and renamed over it, so an interrupted save never
    // leaves a truncated sheet file behind.
    return path && ReplaceFileAtomically(path, &record, sizeof record);
}

bool ReadSheetFile(const char* path, SheetRecord& record) {
    record.Clear();
    InputFile file;
    if (!path || !file.Open(path)) return false;
    SheetRecord loaded;
    char extra;
    const bool ok =
        file.Read(&loaded, sizeof loaded) == static_cast<ssize_t>(sizeof loaded) && file.Read(&extra, 1) == 0;
    if (ok) record = loaded;
    return ok;
}
