/*
 * Answers which device path a port index stands for, by asking four sources in order and taking
 * the first that has one. Overrides live in a map shared by the process under a mutex. An index
 * outside the table gives empty results, and setting an override for it does nothing.
 */
#include <cstdlib>
#include <map>
#include <mutex>

#include "drivers/serial/SerialPort.h"
#include "drivers/serial/SerialStoreSettings.h"

namespace {

std::mutex overrideMutex;
// Built at first use, so an override may be set even while other static objects are being
// constructed.
std::map<int, std::string>& Overrides() {
    static std::map<int, std::string> overrides;
    return overrides;
}

bool InRange(int index) { return index >= 0 && index < SerialPort::PortCount; }

}  // namespace

namespace PortTable {

std::string PortName(int index) { return InRange(index) ? "COM" + std::to_string(index + 1) : std::string(); }

// COM1..COM4 are the motherboard's UARTs; COM5..COM20 the USB-serial adapters in the order
// the kernel numbers them. Stable names come from the overrides.
std::string DefaultDevicePath(int index) {
    // Index 3 gives /dev/ttyS3 and index 4, which is COM5, gives /dev/ttyUSB0.
    if (!InRange(index)) return {};
    if (index < 4) return "/dev/ttyS" + std::to_string(index);
    return "/dev/ttyUSB" + std::to_string(index - 4);
}

std::string EnvironmentName(int index) { return InRange(index) ? "CORVAN_SERIAL_" + PortName(index) : std::string(); }

Mapping Lookup(int index) {
    if (!InRange(index)) return {};
    {
        // The lock covers only the map; the path is copied out before it is released.
        std::lock_guard lock(overrideMutex);
        auto it = Overrides().find(index);
        if (it != Overrides().end()) return {it->second, "override"};
    }
    // A variable that is set but empty counts as not set, so the settings are asked next.
    if (const char* value = std::getenv(EnvironmentName(index).c_str()); value && *value) return {value, "environment"};
    if (std::optional<std::string> stored = SerialStoreSettings::Read(PortName(index).c_str()))
        return {*stored, "settings"};
    return {DefaultDevicePath(index), "default"};
}

std::string DevicePath(int index) { return Lookup(index).devicePath; }

void SetOverride(int index, const std::string& devicePath) {
    if (!InRange(index)) return;
    std::lock_guard lock(overrideMutex);
    if (devicePath.empty())
        Overrides().erase(index);
    else
        Overrides()[index] = devicePath;
}

}  // namespace PortTable
