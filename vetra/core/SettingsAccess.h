// The two things Configuration needs from the toolkit's data classes: the CRC-32 that seals
// the file and the "RootDirectory" value of the settings store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace SettingsAccess {
// CRC-32 (the complemented register) of the bytes.
uint32_t CRC(const uint8_t* data, size_t length);
// True when the CRC register after all the bytes is the good residue.
bool IsGoodResidue(const uint8_t* data, size_t length);
// Reads "RootDirectory" of "Software\Pellam" (machine-wide); false when the key or value is
// missing, not a string or longer than maxLength.
bool ReadRootDirectory(std::string& value, size_t maxLength);
}  // namespace SettingsAccess
