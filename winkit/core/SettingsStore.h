// The machine-wide typed settings store behind RegistryKey: one text file in the registry's
// export syntax, so an installer or a technician can write it by hand.
//
//   ; comment
//   [HKEY_LOCAL_MACHINE\Software\Pellam]
//   "Model"="15USB"
//   "TransportPrinterInstalled"=dword:00000001
//   "Table"=hex:01,02,ff
//   @="the key's default value"
//
// Key paths and value names compare without regard to ASCII case and keep the case first
// written. A key header also brings its parent keys into being. In quoted text \\ stands for
// one backslash and \" for a quote; a hex list may continue on the next line after a
// trailing backslash. Three value types: string, 32-bit number, binary.
//
// The file lives at /etc/corvan/settings.reg unless CORVAN_SETTINGS_STORE names another.
// Save replaces the file atomically (temporary file in the same folder, then rename), so a
// reader sees either the old or the new file, never a part of one.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "winkit/core/WinkitCoreExport.h"

class WINKIT_EXPORT SettingsStore {
public:
    enum class Type { String, Number, Binary };

    struct Value {
        std::string name;  // "" is the key's default value, written @
        Type type = Type::String;
        std::string text;            // Type::String
        uint32_t number = 0;         // Type::Number
        std::vector<uint8_t> bytes;  // Type::Binary
    };

    static constexpr const char* MachineRoot = "HKEY_LOCAL_MACHINE";
    static constexpr const char* DefaultFile = "/etc/corvan/settings.reg";
    static constexpr const char* PathVariable = "CORVAN_SETTINGS_STORE";
    // Larger files are refused rather than read into memory.
    static constexpr size_t MaxFileSize = 16u << 20;

    // The store file: $CORVAN_SETTINGS_STORE when set and not empty, else DefaultFile.
    static std::string DefaultPath();
    // "HKEY_LOCAL_MACHINE\" + subKey (the root alone for an empty subKey).
    static std::string MachineKey(std::string_view subKey);
    // A full key path: the root, then non-empty names without control characters.
    static bool IsValidKeyPath(std::string_view path);

    SettingsStore();

    // Replaces the contents with the parsed text. On bad syntax returns false, leaves the store
    // empty and sets the diagnostic to "<fileName> line <n>: <what is wrong>".
    bool Parse(std::string_view text, std::string* diagnostic = nullptr, std::string_view fileName = "settings");
    std::string Serialise() const;

    // A missing file loads as an empty store. False, with a diagnostic, when the file cannot
    // be read or its syntax is bad.
    bool Load(const std::string& file, std::string* diagnostic = nullptr);
    // Atomic replacement of the file (its folder is created when missing).
    bool Save(const std::string& file, std::string* diagnostic = nullptr) const;
    // Read, change and save the file under a lock on its folder, so that two writers do not
    // lose each other's changes. change returns false (with a diagnostic) to abandon the write.
    static bool Update(const std::string& file, const std::function<bool(SettingsStore&, std::string*)>& change,
                       std::string* diagnostic = nullptr);

    bool HasKey(std::string_view path) const;
    // Creates the key and its missing parents; false for an invalid path.
    bool CreateKey(std::string_view path);
    // Removes a key that has no sub-keys; false when it is missing, is the root or has sub-keys.
    bool DeleteKey(std::string_view path);
    // Names of the direct sub-keys, in order.
    std::vector<std::string> SubKeys(std::string_view path) const;
    // Full paths of every key, parents before children.
    std::vector<std::string> KeyPaths() const;

    // nullptr when the key or the value is missing.
    const Value* FindValue(std::string_view path, std::string_view name) const;
    const std::vector<Value>* Values(std::string_view path) const;
    std::optional<std::string> GetString(std::string_view path, std::string_view name) const;
    std::optional<uint32_t> GetNumber(std::string_view path, std::string_view name) const;
    std::optional<std::vector<uint8_t>> GetBinary(std::string_view path, std::string_view name) const;

    // False when the key is missing or the name or text cannot be stored (line end or NUL).
    bool SetString(std::string_view path, std::string_view name, std::string_view text);
    bool SetNumber(std::string_view path, std::string_view name, uint32_t number);
    bool SetBinary(std::string_view path, std::string_view name, const void* data, size_t size);
    bool DeleteValue(std::string_view path, std::string_view name);

private:
    struct Key {
        std::string path;
        std::vector<Value> values;  // in the order first written
        // Lower-case name -> position in values, so that a key with very many values still
        // loads in linear time.
        std::unordered_map<std::string, size_t> index;
    };

    static std::string SortKey(std::string_view path);
    Key* FindKey(std::string_view path);
    const Key* FindKey(std::string_view path) const;
    Value* PrepareValue(std::string_view path, std::string_view name);

    // Sorted so that a parent comes before its children.
    std::map<std::string, Key> m_keys;
};
