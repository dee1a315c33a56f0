// The version text of the module file this code is linked into. Each module carries its
// version in the file (CORVAN_MODULE_VERSION); it is read back from the file found through
// dladdr, the way a program would read a file's version information.
#pragma once

#include <cstddef>

// Embeds the version text in the module file.
#define CORVAN_MODULE_VERSION(text) \
    extern "C" __attribute__((used, visibility("hidden"))) const char corvanModuleFileVersion[] = \
        "\x01" "CorvanFileVersion\x02" text

namespace ModuleVersion {
// Copies the version text into buffer (always NUL-terminated when size > 0).
// Throws OMRScanner::UnexpectedError when the file or its version cannot be read.
void Copy(char* buffer, size_t size);
// The text found in the given file, or false.
bool ReadFromFile(const char* path, char* buffer, size_t size);
}  // namespace ModuleVersion
