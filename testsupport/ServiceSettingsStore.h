// Test helpers of the service program: a scratch folder and a settings store built from a table
// of keys and values.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "utilities/core/UtilitySettings.h"

class Scratch {
public:
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "utilities-test-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string File(const std::string& name) const { return (path / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) const {
        const std::string p = File(name);
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return p;
    }
    std::string Path() const { return path.string(); }

private:
    std::filesystem::path path;
};

// The store's contents: key (below "Corvan System Files", "" for the main key) → value name → the
// value as the store file writes it ("\"15USB\"", "dword:00000001").
struct StoreContents {
    std::map<std::string, std::map<std::string, std::string>> keys;

    static std::string Text(const std::string& s) { return "\"" + s + "\""; }

    // A complete 15USB with printer, ".200" heads, on COM3; paths under dir.
    static StoreContents Valid(const std::string& dir = "/srv/fw") {
        StoreContents c;
        c.keys[""] = {{"Model", Text("15USB")},
                      {"ReadHeadType", Text(".200")},
                      {"TransportPrinterInstalled", "dword:00000001"},
                      {"Port", Text("COM3")}};
        c.keys["Files\\Software"] = {{"Bed", Text(dir + "/bed.hex")},
                                     {"TopReadHead", Text(dir + "/top.hex")},
                                     {"BottomReadHead", Text(dir + "/bottom.hex")},
                                     {"Printer", Text(dir + "/printer.hex")}};
        c.keys["Files\\Calibration Tables"] = {{"ThicknessSensorConversion", Text(dir + "/thick.tbl")},
                                               {"TopReadHeadGain", Text(dir + "/top.g")},
                                               {"TopReadHeadConversion", Text(dir + "/top.cnv")},
                                               {"BottomReadHeadGain", Text(dir + "/bottom.g")},
                                               {"BottomReadHeadConversion", Text(dir + "/bottom.cnv")}};
        return c;
    }

    std::string Body() const {
        std::string out;
        for (const auto& [key, values] : keys) {
            out += "[HKEY_LOCAL_MACHINE\\" + std::string(SystemFilesKey) + (key.empty() ? "" : "\\" + key) + "]\r\n";
            for (const auto& [name, value] : values) out += "\"" + name + "\"=" + value + "\r\n";
            out += "\r\n";
        }
        return out;
    }

    // Writes the store into the folder and points the program at it.
    void Use(const Scratch& dir) const {
        const std::string file = dir.Write("settings.reg", Body());
        ::setenv("CORVAN_SETTINGS_STORE", file.c_str(), 1);
    }
};
