/*
 * Looks up one string in the serial key, opened anew for each call, and turns an empty value or a
 * registry error into nullopt.
 */
#include "drivers/serial/SerialStoreSettings.h"

#include "winkit/core/RegistryKey.h"

namespace SerialStoreSettings {

std::optional<std::string> Read(const char* name) {
    try {
        RegistryKey key(HKEY_LOCAL_MACHINE, Key, RegistryKey::ReadAccess);
        char value[1024];
        key.GetValue(name, value, sizeof value);
        if (!value[0]) return std::nullopt;
        return std::string(value);
    } catch (const RegistryKey::Error&) {
        return std::nullopt;  // not set: the next source decides
    }
}

}  // namespace SerialStoreSettings
