/*
 * Reads a module's version text from a named section of its ELF file, without loading the module.
 * ReadModuleVersion checks the identification bytes and picks the 32-bit or 64-bit header layout
 * for FindSection, which reports a malformed file as false. The own-module functions locate the
 * file that holds this code and throw if it yields no version.
 */
#include "drivers/module/ModuleVersion.h"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "drivers/interface/OMRScanner.h"

namespace corvan {
namespace {

template <typename Ehdr, typename Shdr>
bool FindSection(std::ifstream& file, std::string& version) {
    Ehdr header{};
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
    // The table is read straight into an array of Shdr, so the entry size must match, and the name
    // table's index must lie inside that array.
    if (header.e_shentsize != sizeof(Shdr) || header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum) return false;
    std::vector<Shdr> sections(header.e_shnum);
    file.seekg(static_cast<std::streamoff>(header.e_shoff));
    if (!file.read(reinterpret_cast<char*>(sections.data()),
                   static_cast<std::streamsize>(sections.size() * sizeof(Shdr))))
        return false;
    const Shdr& names = sections[header.e_shstrndx];
    // Limits the allocation below to about 1 MiB, whatever size the file claims.
    if (names.sh_size > (1u << 20)) return false;
    // The extra zero byte ends a name that runs up to the table's end, so strcmp stops there.
    std::vector<char> nameTable(names.sh_size + 1, '\0');
    file.seekg(static_cast<std::streamoff>(names.sh_offset));
    if (!file.read(nameTable.data(), static_cast<std::streamsize>(names.sh_size))) return false;

    for (const Shdr& s : sections) {
        if (s.sh_name >= names.sh_size) continue;
        if (std::strcmp(nameTable.data() + s.sh_name, ModuleVersionSection) != 0) continue;
        // A NOBITS section occupies no bytes in the file, so there is no record to read.
        if (s.sh_type == SHT_NOBITS || s.sh_size < sizeof(ModuleVersionRecord)) return false;
        ModuleVersionRecord record{};
        file.seekg(static_cast<std::streamoff>(s.sh_offset));
        if (!file.read(reinterpret_cast<char*>(&record), sizeof record)) return false;
        if (std::memcmp(record.magic, ModuleVersionMagic, sizeof record.magic) != 0) return false;
        record.text[sizeof record.text - 1] = '\0';
        version = record.text;
        return true;
    }
    return false;
}

}  // namespace

bool ReadModuleVersion(const char* path, std::string& version) {
    if (path == nullptr) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    unsigned char ident[EI_NIDENT] = {};
    if (!file.read(reinterpret_cast<char*>(ident), sizeof ident)) return false;
    if (std::memcmp(ident, ELFMAG, SELFMAG) != 0) return false;
    // Header fields are used as read, without byte swapping.
    if (ident[EI_DATA] != ELFDATA2LSB) return false;
    if (ident[EI_CLASS] == ELFCLASS64) return FindSection<Elf64_Ehdr, Elf64_Shdr>(file, version);
    if (ident[EI_CLASS] == ELFCLASS32) return FindSection<Elf32_Ehdr, Elf32_Shdr>(file, version);
    return false;
}

std::string OwnModuleVersion() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&OwnModuleVersion), &info) == 0 || info.dli_fname == nullptr)
        throw OMRScanner::UnexpectedError();
    // The main program may be reported by the name it was started with, or none.
    const char* path = info.dli_fname[0] ? info.dli_fname : "/proc/self/exe";
    std::string version;
    if (!ReadModuleVersion(path, version)) throw OMRScanner::UnexpectedError();
    return version;
}

void CopyOwnModuleVersion(char* buffer, size_t size) {
    // Fetched before the buffer is checked, so a failure throws even when the buffer is null.
    const std::string version = OwnModuleVersion();
    if (buffer == nullptr || size == 0) return;
    // A short buffer cuts the text: "1.0.0" into 4 bytes gives "1.0" and the NUL.
    const size_t n = std::min(version.size() + 1, size);
    std::memcpy(buffer, version.c_str(), n);
    buffer[n - 1] = '\0';
}

}  // namespace corvan
