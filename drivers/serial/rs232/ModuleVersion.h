// A module's file version lives in a section of its own file, so it can be read from the
// file without loading the module.
#pragma once

#include <string>

namespace corvan {

inline constexpr char ModuleVersionSection[] = ".corvan_version";
inline constexpr char ModuleVersionMagic[16] = "CorvanVersion:";

struct ModuleVersionRecord {
    char magic[16];
    char text[48];  // NUL-terminated
};

// Reads the version text from an ELF file; false when the file or its record is missing or bad.
bool ReadModuleVersion(const char* path, std::string& version);

}  // namespace corvan

// Put once in a module's source: CORVAN_MODULE_VERSION("1.0.0");
#define CORVAN_MODULE_VERSION(text)                                                              \
    extern "C" __attribute__((section(".corvan_version"), used, visibility("hidden")))           \
    const corvan::ModuleVersionRecord corvanModuleVersion = {"CorvanVersion:", text}
