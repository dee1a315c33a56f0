// One open key of the machine-wide settings store, with typed value access. Every failure is
// an exception of RegistryKey's own family; LastDiagnostic() says what went wrong and where.
#pragma once

#include <cstdint>
#include <string>

#include "winkit/core/WinkitCoreExport.h"

enum class RegistryRoot : uint32_t { LocalMachine = 0 };
inline constexpr RegistryRoot HKEY_LOCAL_MACHINE = RegistryRoot::LocalMachine;

class WINKIT_EXPORT RegistryKey {
public:
    class WINKIT_EXPORT Error {};
    class WINKIT_EXPORT KeyOpenError : public Error {};
    class WINKIT_EXPORT KeyCreateError : public Error {};
    class WINKIT_EXPORT KeyAlreadyExists : public Error {};
    class WINKIT_EXPORT KeyDeleteError : public Error {};
    class WINKIT_EXPORT ValueWriteError : public Error {};
    class WINKIT_EXPORT ValueReadError : public Error {};
    class WINKIT_EXPORT ValueDeleteError : public Error {};

    // Access rights: reading values, and changing values and sub-keys.
    static constexpr uint32_t ReadAccess = 0x1;
    static constexpr uint32_t WriteAccess = 0x2;
    static constexpr uint32_t AllAccess = ReadAccess | WriteAccess;

    // Opens an existing key ("Software\Pellam"; "" opens the root); throws KeyOpenError.
    // The store file is the one SettingsStore::DefaultPath() names at this moment.
    RegistryKey(RegistryRoot root, const char* subKey, uint32_t access);
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    // Creates a sub-key (and closes it again); KeyAlreadyExists leaves an existing one unchanged.
    void CreateKey(const char* subKey, uint32_t access);
    // Deletes a sub-key that has no sub-keys of its own.
    void DeleteKey(const char* subKey);

    // A null or empty name is the key's default value.
    void SetValue(const char* name, const void* data, uint32_t size);  // binary
    void SetValue(const char* name, const char* text);                 // string
    void SetValue(const char* name, uint32_t number);                  // 32-bit number

    // Binary value into buffer; sizeRead is the number of bytes read.
    void GetValue(const char* name, void* buffer, uint32_t bufferSize, uint32_t& sizeRead) const;
    // String value with its terminating zero; the buffer must hold both.
    void GetValue(const char* name, char* buffer, uint32_t bufferSize) const;
    // 32-bit number value.
    uint32_t GetValue(const char* name) const;

    void DeleteValue(const char* name);

    // Full path of the open key ("HKEY_LOCAL_MACHINE\Software\Pellam") and the store file.
    const std::string& Path() const { return m_path; }
    const std::string& StoreFile() const { return m_file; }

    // Text of the last failure of any RegistryKey in this process, naming the store file and,
    // for bad syntax, the line ("/etc/corvan/settings.reg line 7: expected '=' ...").
    static std::string LastDiagnostic();

private:
    std::string m_file;
    std::string m_path;
    uint32_t m_access;
};
