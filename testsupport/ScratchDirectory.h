// The tests' scratch directory: a private folder per test, removed afterwards, and the
// settings store pointed at a file in it for as long as the folder lives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Dir() const { return path; }
    std::string Root() const { return path.string() + "/"; }  // ends in '/', as root directories do
    std::string File(const std::string& name) const { return (path / name).string(); }

    // Writes (replaces) a file of the folder; returns its full path.
    std::string Write(const std::string& name, const std::string& bytes) const;
    std::string Write(const std::string& name, const void* data, size_t size) const;
    std::vector<uint8_t> Bytes(const std::string& name) const;
    std::vector<std::string> Names() const;
    // The whole content of any file ("" when it cannot be read).
    static std::string Read(const std::string& path);

    // Points the settings store at "settings.reg" of this folder holding `contents`; the
    // variable's earlier value comes back when the folder goes. Returns the file's path.
    std::string UseAsSettingsStore(const std::string& contents);

private:
    std::filesystem::path path;
    bool storeSet = false;
    std::optional<std::string> storeBefore;
};

// The settings store holding `body` under the machine key "Software\Pellam" (no key at all
// when body is null).
void UseSettingsStore(ScratchDirectory& dir, const char* body);
