/*
 * Wraps the toolkit's CRC and registry classes in plain functions, turning a registry error into
 * false and an empty string.
 */
#include "vetra/core/SettingsAccess.h"

#include "winkit/core/CRC32.h"
#include "winkit/core/RegistryKey.h"

namespace SettingsAccess {

uint32_t CRC(const uint8_t* data, size_t length) {
    CRC32 crc;
    crc.Accumulate(data, length);
    return crc.GetCRC();
}

bool IsGoodResidue(const uint8_t* data, size_t length) {
    CRC32 crc;
    crc.Accumulate(data, length);
    return crc.IsGoodResidue();
}

bool ReadRootDirectory(std::string& value, size_t maxLength) {
    value.clear();
    try {
        RegistryKey key(HKEY_LOCAL_MACHINE, "Software\\Pellam", RegistryKey::ReadAccess);
        // The byte beyond maxLength leaves room for the terminating zero; the assignment from
        // c_str() then drops the unused tail.
        std::string buffer(maxLength + 1, '\0');
        key.GetValue("RootDirectory", buffer.data(), static_cast<uint32_t>(buffer.size()));
        value.assign(buffer.c_str());
        return true;
    } catch (const RegistryKey::Error&) {
        value.clear();
        return false;
    }
}

}  // namespace SettingsAccess
