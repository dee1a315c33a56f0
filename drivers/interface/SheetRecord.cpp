#include "drivers/interface/SheetRecord.h"

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

bool WriteSheetFile(const char* path, const SheetRecord& record) {
    // Written beside the target and renamed over it, so an interrupted save never
    // leaves a truncated sheet file behind.
    const std::string temp = std::string(path) + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(&record, sizeof record, 1, f) == 1;
    ok = (std::fflush(f) == 0) && ok;
    ok = (fsync(fileno(f)) == 0) && ok;
    ok = (std::fclose(f) == 0) && ok;
    if (!ok || std::rename(temp.c_str(), path) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool ReadSheetFile(const char* path, SheetRecord& record) {
    record.Clear();
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    SheetRecord loaded;
    const bool ok = std::fread(&loaded, sizeof loaded, 1, f) == 1 && std::fgetc(f) == EOF;
    std::fclose(f);
    if (ok) record = loaded;
    return ok;
}
