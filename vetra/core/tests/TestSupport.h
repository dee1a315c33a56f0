// Small helpers shared by the core tests: a scratch directory and a settings store in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

class ScratchDirectory {
public:
    ScratchDirectory() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vetra-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~ScratchDirectory() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string Path() const { return path.string(); }
    std::string Root() const { return path.string() + "/"; }
    std::string File(const std::string& name) const { return (path / name).string(); }

    std::vector<uint8_t> Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const std::string& name, const void* data, size_t size) const {
        std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
        out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
        return names;
    }

private:
    std::filesystem::path path;
};

// Points the settings store at a file of the scratch directory holding `body` under the
// machine key "Software\Pellam" (or no key at all when body is null).
inline void UseSettingsStore(const ScratchDirectory& dir, const char* body) {
    const std::string file = dir.File("settings.reg");
    std::ofstream out(file, std::ios::trunc);
    if (body) out << "[HKEY_LOCAL_MACHINE\\Software\\Pellam]\r\n" << body;
    out.close();
    ::setenv("CORVAN_SETTINGS_STORE", file.c_str(), 1);
}
