// The machine's serial devices as the kernel lists them, with their stable names and, for
// USB-serial adapters, what tells the ports of one scanner apart.
#pragma once

#include <string>
#include <vector>

struct SerialDeviceInfo {
    std::string name;                 // "ttyUSB0"
    std::string devicePath;           // "/dev/ttyUSB0"
    std::string driver;               // "ftdi_sio", "serial8250", ...
    std::vector<std::string> byId;    // links under /dev/serial/by-id/ that lead to it
    std::vector<std::string> byPath;  // and under /dev/serial/by-path/
    bool usb = false;
    std::string vendorId, productId, manufacturer, product, serialNumber, interfaceNumber;
};

// Lists the tty devices that stand for hardware. UARTs the kernel found no chip for are
// left out unless `placeholders` is set. The roots are for tests.
std::vector<SerialDeviceInfo> ListSerialDevices(bool placeholders = false, const std::string& sysRoot = "/sys",
                                                const std::string& devRoot = "/dev");
