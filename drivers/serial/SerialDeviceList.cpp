/*
 * Walks the tty class folder in sysfs and builds one record per port that has a device behind it.
 * For each port it climbs from the device's real folder towards the root to find the driver and
 * the USB data, then searches the link folders under the device root for stable names. Missing
 * folders and attributes give empty fields or an empty list, and the result is sorted by name.
 */
#include "drivers/serial/SerialDeviceList.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string ReadAttribute(const fs::path& file) {
    std::ifstream in(file);
    std::string value;
    // Only the first line is read; an attribute that cannot be opened gives an empty string.
    std::getline(in, value);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    return value;
}

// "ttyUSB10" after "ttyUSB9": the name's text, then its number.
bool NaturalLess(const std::string& a, const std::string& b) {
    auto split = [](const std::string& s) {
        size_t digits = s.size();
        while (digits > 0 && std::isdigit(static_cast<unsigned char>(s[digits - 1]))) --digits;
        // A name without a number gets -1 and so sorts before the same text with 0. "ttyUSB9"
        // becomes ("ttyUSB", 9), which is less than ("ttyUSB", 10), though plain text order would
        // reverse them.
        const long number = digits < s.size() ? std::stol(s.substr(digits)) : -1;
        return std::make_pair(s.substr(0, digits), number);
    };
    return split(a) < split(b);
}

// The links in a folder (such as /dev/serial/by-id) that lead to `target`.
std::vector<std::string> LinksTo(const fs::path& folder, const fs::path& target) {
    std::vector<std::string> links;
    std::error_code ec;
    // Both sides are resolved to real paths, so relative links compare equal to the device they
    // lead to.
    const fs::path wanted = fs::weakly_canonical(target, ec);
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code linkError;
        if (fs::weakly_canonical(entry.path(), linkError) == wanted && !linkError)
            links.push_back(entry.path().string());
    }
    // Directory order is not defined; sorting makes the first link, which the udev rule uses, the
    // same on each run.
    std::sort(links.begin(), links.end());
    return links;
}

// The driver that owns the port. Newer kernels put a generic serial-base port and
// controller between the tty and the hardware's driver; look past those.
std::string DriverOf(const fs::path& device) {
    std::error_code ec;
    // The class entry is a symlink, so it must be resolved first for the parent folders to be
    // those of the hardware. The climb ends at the root, which has no relative path.
    for (fs::path dir = fs::canonical(device, ec); !ec && dir.has_relative_path(); dir = dir.parent_path()) {
        std::error_code linkError;
        const fs::path driver = fs::read_symlink(dir / "driver", linkError);
        if (linkError) continue;
        // A driver link ends in bus/BUS/drivers/NAME, so two folders up from its target is the bus
        // name.
        if (driver.parent_path().parent_path().filename() == "serial-base") continue;
        return driver.filename().string();
    }
    return {};
}

void ReadUSB(const fs::path& device, SerialDeviceInfo& info) {
    std::error_code ec;
    // From the tty's device up: first the USB interface, then the USB device.
    for (fs::path dir = fs::canonical(device, ec); !ec && dir.has_relative_path(); dir = dir.parent_path()) {
        // Only the nearest interface folder counts, hence the check for a value already found.
        if (info.interfaceNumber.empty() && fs::exists(dir / "bInterfaceNumber"))
            info.interfaceNumber = ReadAttribute(dir / "bInterfaceNumber");
        if (fs::exists(dir / "idVendor")) {
            info.usb = true;
            info.vendorId = ReadAttribute(dir / "idVendor");
            info.productId = ReadAttribute(dir / "idProduct");
            info.manufacturer = ReadAttribute(dir / "manufacturer");
            info.product = ReadAttribute(dir / "product");
            info.serialNumber = ReadAttribute(dir / "serial");
            // Stopping at the first USB device matters, because the hubs further up have an
            // idVendor too and would overwrite the adapter's data.
            return;
        }
        if (dir == dir.parent_path()) break;
    }
}

}  // namespace

std::vector<SerialDeviceInfo> ListSerialDevices(bool placeholders, const std::string& sysRoot,
                                                const std::string& devRoot) {
    std::vector<SerialDeviceInfo> devices;
    std::error_code ec;
    // With the error code given, a missing folder yields no entries instead of an exception.
    for (const auto& entry : fs::directory_iterator(fs::path(sysRoot) / "class" / "tty", ec)) {
        const fs::path tty = entry.path();
        const fs::path device = tty / "device";
        std::error_code linkError;
        if (!fs::exists(device, linkError)) continue;  // consoles, pseudo-terminals
        // A UART slot the kernel reserved without finding a chip reports type 0.
        if (!placeholders && fs::exists(tty / "type") && ReadAttribute(tty / "type") == "0") continue;

        SerialDeviceInfo info;
        info.name = tty.filename().string();
        info.devicePath = (fs::path(devRoot) / info.name).string();
        info.driver = DriverOf(device);
        ReadUSB(device, info);
        // This needs devicePath to be filled in already, as the links are compared with it.
        info.byId = LinksTo(fs::path(devRoot) / "serial" / "by-id", info.devicePath);
        info.byPath = LinksTo(fs::path(devRoot) / "serial" / "by-path", info.devicePath);
        devices.push_back(std::move(info));
    }
    std::sort(devices.begin(), devices.end(),
              [](const SerialDeviceInfo& a, const SerialDeviceInfo& b) { return NaturalLess(a.name, b.name); });
    return devices;
}
