// The serial channel's values in the machine's settings store, all in one key:
//   [HKEY_LOCAL_MACHINE\Software\Pellam\Corvan Serial Ports]
//   "COM5"="/dev/serial/by-id/usb-..."   a port's device path
//   "TraceDirectory"="/var/tmp/corvan"   turns the traffic trace on
//   "TracePorts"="COM5,COM6"             limits it to these ports
#pragma once

#include <optional>
#include <string>

namespace SerialStoreSettings {
inline constexpr const char* Key = "Software\\Pellam\\Corvan Serial Ports";
// The string value, or nothing when the store, the key or the value is missing or unreadable.
std::optional<std::string> Read(const char* name);
}  // namespace SerialStoreSettings
