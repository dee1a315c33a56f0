// Calibration table files: exactly the table's bytes, no header. Reading takes the first N
// bytes; writing replaces files whole, so a failure leaves the previous files as they were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads the first size bytes of the file. Throws Utilities::FileOpenError (with the path) when
// it cannot be opened, Utilities::FileReadError when it holds fewer bytes or the read fails.
void ReadTableFile(const std::string& path, uint8_t* buffer, size_t size);

struct TableFileContent {
    std::string path;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// Writes every file to a temporary file beside it (written, flushed and synced) and renames
// them over their targets only when all are complete: a table pair is never left half new.
// Throws Utilities::FileCreateError (with the path) when a temporary file cannot be created and
// Utilities::FileWriteError when a write, the sync or a rename fails.
void WriteTableFiles(const std::vector<TableFileContent>& files);

// One file alone.
void WriteTableFile(const std::string& path, const uint8_t* bytes, size_t size);
