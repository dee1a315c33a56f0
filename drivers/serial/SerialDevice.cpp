/*
 * Picks the backend by the path's prefix: "virtual:A" opens the virtual line "A", and other paths
 * go to the tty backend.
 */
#include "drivers/serial/SerialDevice.h"

#include <cstdio>
#include <cstring>

void ThrowDeviceOpenError(const std::string& path, int errorNumber) {
    char systemText[512];
    // GNU strerror_r may return a fixed text and leave the buffer unused, so the returned pointer
    // counts.
    const char* text = strerror_r(errorNumber, systemText, sizeof systemText);
    char device[2048];
    snprintf(device, sizeof device, "%s\nSystem Message: %s", path.c_str(), text);
    throw OMRScanner::DeviceOpenError(device);
}

std::unique_ptr<SerialDevice> OpenSerialDevice(const std::string& path) {
    const std::string prefix = VirtualLinePrefix;
    if (path.compare(0, prefix.size(), prefix) == 0) return OpenVirtualLineDevice(path.substr(prefix.size()));
    return OpenTtyDevice(path);
}
