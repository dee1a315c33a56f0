// The udev rule for the scanner's own ports: ModemManager is told to leave exactly the ports the
// port table maps (in the environment or the settings store), matched by their stable names, so
// a technician's modem on another port keeps working.
#pragma once

#include <string>
#include <vector>

#include "drivers/serial/SerialDeviceList.h"

struct MappedPort {
    std::string portName;    // "COM5"
    std::string devicePath;  // what the table maps it to
    std::string source;      // "environment", "settings", ... ("default" entries are left out)
};

// The rule file's text: a header saying how to install it, then for each mapped port a comment
// and (when the port has a stable name) its rule line. A /dev/serial/by-id/ path is used as it
// is, also for a scanner that is unplugged; another path is matched through `devices` to its
// by-id name, or for a motherboard UART to its kernel name. `included` counts the rule lines.
std::string ScannerPortRule(const std::vector<MappedPort>& ports, const std::vector<SerialDeviceInfo>& devices,
                            int& included);
