/*
 * Gives one key of the settings file typed reads and guarded changes. An object holds only the
 * file name, the key path and its access rights: each read loads the file afresh, and each change
 * runs through SettingsStore::Update, which loads, alters and saves it under a lock. Before an
 * exception is thrown, the reason is put into one process-wide text, so a caller has to fetch it
 * before another failure replaces it.
 */
#include "winkit/core/RegistryKey.h"

#include <cstring>
#include <mutex>

#include "winkit/core/SettingsStore.h"

namespace {

// Guards g_diagnostic, which all threads share; LastDiagnostic returns a copy made under this
// lock.
std::mutex g_diagnosticMutex;
std::string g_diagnostic;

void SetLastDiagnostic(std::string text) {
    std::lock_guard lock(g_diagnosticMutex);
    g_diagnostic = std::move(text);
}

// A null or empty name is shown as @, the way the store file writes the default value.
std::string ValueLabel(const std::string& keyPath, const char* name) {
    std::string label = (name && *name) ? "\"" + std::string(name) + "\"" : std::string("@");
    return "value " + label + " in [" + keyPath + "]";
}

const char* TypeName(SettingsStore::Type type) {
    switch (type) {
    case SettingsStore::Type::String: return "a string";
    case SettingsStore::Type::Number: return "a 32-bit number (dword:)";
    case SettingsStore::Type::Binary: return "binary (hex:)";
    }
    return "unknown";
}

// Loads the store and finds one value of the expected type; records why not.
template <class Err>
const SettingsStore::Value* LoadValue(SettingsStore& store, const std::string& file, const std::string& keyPath,
                                      uint32_t access, const char* name, SettingsStore::Type type) {
    // The checks run from the widest cause to the narrowest (rights, file, key, value, type), so
    // the text names the first thing that is wrong.
    std::string diagnostic;
    if (!(access & RegistryKey::ReadAccess)) {
        SetLastDiagnostic("[" + keyPath + "] was opened without read access");
        throw Err();
    }
    if (!store.Load(file, &diagnostic)) {
        SetLastDiagnostic(diagnostic);
        throw Err();
    }
    // The key existed when it was opened, but it may have been deleted since, as no lock is held
    // between calls.
    if (!store.HasKey(keyPath)) {
        SetLastDiagnostic(file + ": key [" + keyPath + "] no longer exists");
        throw Err();
    }
    const SettingsStore::Value* v = store.FindValue(keyPath, name ? name : "");
    if (!v) {
        SetLastDiagnostic(file + ": " + ValueLabel(keyPath, name) + " not found");
        throw Err();
    }
    if (v->type != type) {
        SetLastDiagnostic(file + ": " + ValueLabel(keyPath, name) + " is " + TypeName(v->type) + ", not " +
                          TypeName(type));
        throw Err();
    }
    // Points into store, so it is valid only while the caller's store lives and is not changed.
    return v;
}

// Runs one change of the store under its lock; the change reports its own failure text.
template <class Err>
void Change(const std::string& file, const std::string& keyPath, uint32_t access,
            const std::function<bool(SettingsStore&, std::string*)>& change) {
    if (!(access & RegistryKey::WriteAccess)) {
        SetLastDiagnostic("[" + keyPath + "] was opened without write access");
        throw Err();
    }
    std::string diagnostic;
    // Repeats the key test on the freshly loaded store. Without it CreateKey would quietly bring a
    // deleted parent back, because the store creates missing parents.
    const auto guarded = [&](SettingsStore& store, std::string* d) {
        if (!store.HasKey(keyPath)) {
            *d = file + ": key [" + keyPath + "] no longer exists";
            return false;
        }
        return change(store, d);
    };
    if (!SettingsStore::Update(file, guarded, &diagnostic)) {
        SetLastDiagnostic(diagnostic);
        throw Err();
    }
}

// Without a sub-key the result is the open key itself, so CreateKey and DeleteKey refuse null and
// empty names before they use it.
std::string Join(const std::string& path, const char* subKey) {
    return (subKey && *subKey) ? path + "\\" + subKey : path;
}

}  // namespace

std::string RegistryKey::LastDiagnostic() {
    std::lock_guard lock(g_diagnosticMutex);
    return g_diagnostic;
}

RegistryKey::RegistryKey(RegistryRoot root, const char* subKey, uint32_t access)
    : m_file(SettingsStore::DefaultPath()), m_path(SettingsStore::MachineKey(subKey ? subKey : "")), m_access(access) {
    if (root != RegistryRoot::LocalMachine || !SettingsStore::IsValidKeyPath(m_path)) {
        SetLastDiagnostic("invalid key path [" + m_path + "]");
        throw KeyOpenError();
    }
    // Loaded only to prove that the key exists; the store is dropped at the end, and no file or
    // lock stays open.
    SettingsStore store;
    std::string diagnostic;
    if (!store.Load(m_file, &diagnostic)) {
        SetLastDiagnostic(diagnostic);
        throw KeyOpenError();
    }
    if (!store.HasKey(m_path)) {
        SetLastDiagnostic(m_file + ": key [" + m_path + "] not found");
        throw KeyOpenError();
    }
}

RegistryKey::~RegistryKey() = default;

void RegistryKey::CreateKey(const char* subKey, uint32_t /*access*/) {
    const std::string path = Join(m_path, subKey);
    if (!subKey || !*subKey || !SettingsStore::IsValidKeyPath(path)) {
        SetLastDiagnostic("invalid key path [" + path + "]");
        throw KeyCreateError();
    }
    bool existed = false;
    try {
        Change<KeyCreateError>(m_file, m_path, m_access, [&](SettingsStore& store, std::string* d) {
            if (store.HasKey(path)) {
                existed = true;
                *d = m_file + ": key [" + path + "] exists already";
                return false;
            }
            return store.CreateKey(path);
        });
    } catch (const KeyCreateError&) {
        // The change can only report failure, so the flag tells an existing key from the other
        // causes. KeyAlreadyExists does not derive from KeyCreateError, so a handler for one
        // misses the other.
        if (existed) throw KeyAlreadyExists();
        throw;
    }
}

void RegistryKey::DeleteKey(const char* subKey) {
    const std::string path = Join(m_path, subKey);
    if (!subKey || !*subKey) {
        SetLastDiagnostic("no sub-key named under [" + m_path + "]");
        throw KeyDeleteError();
    }
    Change<KeyDeleteError>(m_file, m_path, m_access, [&](SettingsStore& store, std::string* d) {
        if (!store.HasKey(path)) {
            *d = m_file + ": key [" + path + "] not found";
            return false;
        }
        // The key exists and lies below the root, so sub-keys are the one reason left for the
        // store to refuse.
        if (!store.DeleteKey(path)) {
            *d = m_file + ": key [" + path + "] has sub-keys";
            return false;
        }
        return true;
    });
}

void RegistryKey::SetValue(const char* name, const void* data, uint32_t size) {
    Change<ValueWriteError>(m_file, m_path, m_access, [&](SettingsStore& store, std::string* d) {
        // Refused for null data with a size other than 0, or for a name that holds a line end.
        if (!store.SetBinary(m_path, name ? name : "", data, size)) {
            *d = "cannot store " + ValueLabel(m_path, name);
            return false;
        }
        return true;
    });
}

void RegistryKey::SetValue(const char* name, const char* text) {
    // Tested first because a std::string_view cannot be made from a null pointer.
    if (!text) {
        SetLastDiagnostic("no text for " + ValueLabel(m_path, name));
        throw ValueWriteError();
    }
    Change<ValueWriteError>(m_file, m_path, m_access, [&](SettingsStore& store, std::string* d) {
        if (!store.SetString(m_path, name ? name : "", text)) {
            *d = "cannot store " + ValueLabel(m_path, name) + " (line ends cannot be stored)";
            return false;
        }
        return true;
    });
}

void RegistryKey::SetValue(const char* name, uint32_t number) {
    Change<ValueWriteError>(m_file, m_path, m_access, [&](SettingsStore& store, std::string* d) {
        if (!store.SetNumber(m_path, name ? name : "", number)) {
            *d = "cannot store " + ValueLabel(m_path, name);
            return false;
        }
        return true;
    });
}

void RegistryKey::GetValue(const char* name, void* buffer, uint32_t bufferSize, uint32_t& sizeRead) const {
    SettingsStore store;
    const auto* v = LoadValue<ValueReadError>(store, m_file, m_path, m_access, name, SettingsStore::Type::Binary);
    // A null buffer is accepted only for an empty value. On failure neither buffer nor sizeRead is
    // written.
    if (v->bytes.size() > bufferSize || (!buffer && !v->bytes.empty())) {
        SetLastDiagnostic(m_file + ": " + ValueLabel(m_path, name) + " holds " + std::to_string(v->bytes.size()) +
                          " bytes, the buffer " + std::to_string(bufferSize));
        throw ValueReadError();
    }
    if (!v->bytes.empty()) std::memcpy(buffer, v->bytes.data(), v->bytes.size());
    sizeRead = static_cast<uint32_t>(v->bytes.size());
}

void RegistryKey::GetValue(const char* name, char* buffer, uint32_t bufferSize) const {
    SettingsStore store;
    const auto* v = LoadValue<ValueReadError>(store, m_file, m_path, m_access, name, SettingsStore::Type::String);
    // The extra byte is the terminating zero: "COM1" needs a buffer of 5. A text that does not fit
    // is refused whole, not cut.
    if (!buffer || v->text.size() + 1 > bufferSize) {
        SetLastDiagnostic(m_file + ": " + ValueLabel(m_path, name) + " needs " + std::to_string(v->text.size() + 1) +
                          " bytes with its terminating zero, the buffer holds " + std::to_string(bufferSize));
        throw ValueReadError();
    }
    std::memcpy(buffer, v->text.c_str(), v->text.size() + 1);
}

uint32_t RegistryKey::GetValue(const char* name) const {
    SettingsStore store;
    // The number is copied out before store, which owns the value, is destroyed.
    return LoadValue<ValueReadError>(store, m_file, m_path, m_access, name, SettingsStore::Type::Number)->number;
}

void RegistryKey::DeleteValue(const char* name) {
    Change<ValueDeleteError>(m_file, m_path, m_access, [&](SettingsStore& store, std::string* d) {
        // Change has already found the key, so false here means that the value is missing.
        if (!store.DeleteValue(m_path, name ? name : "")) {
            *d = m_file + ": " + ValueLabel(m_path, name) + " not found";
            return false;
        }
        return true;
    });
}
