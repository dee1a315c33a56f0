// A module's file version lives in a section of its own file, so it can be read from the
// file without loading the module. Every driver module (RS-232 and USB) links this library.
#pragma once

#include <cstddef>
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

// The version text of the file that holds the calling module (this library is linked into
// each module with hidden symbols, so each copy finds its own file; a program that links it
// finds its own executable). Throws OMRScanner::UnexpectedError when the record is missing.
__attribute__((visibility("hidden"))) std::string OwnModuleVersion();

// GetDriverVersion of every driver: the own version with its terminator, cut to the buffer
// (a cut text is still terminated); nothing is written to a null or empty buffer.
__attribute__((visibility("hidden"))) void CopyOwnModuleVersion(char* buffer, size_t size);

}  // namespace corvan

// Put once in a module's source: CORVAN_MODULE_VERSION("1.0.0");
#define CORVAN_MODULE_VERSION(text)                                                    \
    extern "C" __attribute__((section(".corvan_version"), used, visibility("hidden"))) \
    const corvan::ModuleVersionRecord corvanModuleVersion = {"CorvanVersion:", text}
