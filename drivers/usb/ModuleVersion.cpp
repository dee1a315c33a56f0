#include "ModuleVersion.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "OMRScanner.h"

namespace {

// Where this copy of the code lives: the module that links it (the code is hidden, so
// every module has its own copy).
__attribute__((visibility("hidden"))) void Anchor() {}

bool IsVersionChar(char c) { return (c >= '0' && c <= '9') || c == '.'; }

}  // namespace

bool ModuleVersion::ReadFromFile(const char* path, char* buffer, size_t size) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The tag is built here at run time, so only the embedded version carries it whole.
    std::string tag = "\x01";
    tag += "CorvanFileVersion";
    tag += '\x02';
    for (size_t at = content.find(tag); at != std::string::npos; at = content.find(tag, at + 1)) {
        const size_t start = at + tag.size();
        size_t end = start;
        while (end < content.size() && IsVersionChar(content[end])) ++end;
        if (end == start || end >= content.size() || content[end] != '\0') continue;
        if (size == 0) return true;
        const size_t n = std::min(end - start, size - 1);
        std::memcpy(buffer, content.data() + start, n);
        buffer[n] = '\0';
        return true;
    }
    return false;
}

void ModuleVersion::Copy(char* buffer, size_t size) {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&Anchor), &info) == 0 || info.dli_fname == nullptr)
        throw OMRScanner::UnexpectedError();
    if (size > 0 && buffer == nullptr) throw OMRScanner::UnexpectedError();
    // The main program is reported by the name it was started with, which may be empty.
    const char* path = info.dli_fname[0] ? info.dli_fname : "/proc/self/exe";
    if (!ReadFromFile(path, buffer, size)) throw OMRScanner::UnexpectedError();
}
