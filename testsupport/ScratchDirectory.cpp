/*
 * Makes a uniquely named folder under the system's temporary directory and deletes it with its
 * content when the object dies. The writing helpers and Bytes resolve bare names against that
 * folder, while Read takes a full path. Pointing the settings store at a file here changes the
 * environment of the whole process, so the first such call saves the earlier value and the
 * destructor puts it back.
 */
#include "testsupport/ScratchDirectory.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <unistd.h>

namespace {

constexpr const char* StoreVariable = "CORVAN_SETTINGS_STORE";

}  // namespace

ScratchDirectory::ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvan-test-XXXXXX").string();
    // mkdtemp replaces the trailing X's in place, so it needs the string's own writable buffer;
    // pattern then holds the real path.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no scratch directory: " + pattern);
    path = pattern;
}

ScratchDirectory::~ScratchDirectory() {
    if (storeSet) {
        // An engaged storeBefore means the variable existed, even if empty; otherwise it is
        // removed again, not left set to nothing.
        if (storeBefore)
            ::setenv(StoreVariable, storeBefore->c_str(), 1);
        else
            ::unsetenv(StoreVariable);
    }
    // With an error code, a failed removal cannot throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string ScratchDirectory::Write(const std::string& name, const std::string& bytes) const {
    return Write(name, bytes.data(), bytes.size());
}

std::string ScratchDirectory::Write(const std::string& name, const void* data, size_t size) const {
    const std::string file = File(name);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return file;
}

std::vector<uint8_t> ScratchDirectory::Bytes(const std::string& name) const {
    const std::string text = Read(File(name));
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<std::string> ScratchDirectory::Names() const {
    std::vector<std::string> names;
    // Directory iteration has no defined order, so sort the names before comparing them with a
    // fixed list.
    for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
    return names;
}

std::string ScratchDirectory::Read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ScratchDirectory::UseAsSettingsStore(const std::string& contents) {
    // Saved once: a second call would otherwise take this folder's own file for the earlier value.
    if (!storeSet) {
        const char* before = std::getenv(StoreVariable);
        if (before) storeBefore = before;
        storeSet = true;
    }
    const std::string file = Write("settings.reg", contents);
    ::setenv(StoreVariable, file.c_str(), 1);
    return file;
}

void UseSettingsStore(ScratchDirectory& dir, const char* body) {
    dir.UseAsSettingsStore(body ? std::string("[HKEY_LOCAL_MACHINE\\Software\\Pellam]\r\n") + body : std::string());
}
