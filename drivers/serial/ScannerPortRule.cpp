/*
 * Builds the rule text port by port: each mapped path is turned into one udev match, by stable
 * link name or kernel name, and the match into a rule line. A port that yields no match gets a
 * comment with the reason instead, so the reader of the file can see what was left out.
 */
#include "drivers/serial/ScannerPortRule.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr const char* ByIdFolder = "/serial/by-id/";

std::string RuleLine(const std::string& match) {
    return "SUBSYSTEM==\"tty\", " + match + ", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n";
}

std::string ByIdMatch(const std::string& link) {
    // A path /dev/serial/by-id/usb-A gives SYMLINK=="serial/by-id/usb-A", since udev names links
    // relative to /dev.
    return "SYMLINK==\"serial/by-id/" + fs::path(link).filename().string() + "\"";
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    // A path that does not exist counts as no match instead of throwing.
    return fs::equivalent(a, b, ec) && !ec;
}

// The result points into `devices`, so it is valid only while that vector is unchanged.
const SerialDeviceInfo* DeviceOf(const std::string& path, const std::vector<SerialDeviceInfo>& devices) {
    for (const SerialDeviceInfo& d : devices) {
        if (d.devicePath == path || SameFile(d.devicePath, path)) return &d;
        // Comparing the link text as well finds a by-path name that was listed for the device.
        for (const std::string& link : d.byPath)
            if (link == path) return &d;
    }
    return nullptr;
}

}  // namespace

std::string ScannerPortRule(const std::vector<MappedPort>& ports, const std::vector<SerialDeviceInfo>& devices,
                            int& included) {
    included = 0;
    std::string text =
        "# The scanner's serial ports, as the Corvan port table maps them (written by corvan-ports\n"
        "# --udev-rule): ModemManager leaves these ports alone and no other.\n"
        "# Install as /etc/udev/rules.d/70-corvan-scanner.rules, then\n"
        "#   udevadm control --reload && udevadm trigger --subsystem-match=tty\n";
    for (const MappedPort& port : ports) {
        // A default entry is only a guess by number, not a port someone assigned to the scanner.
        if (port.source == "default") continue;
        text += "\n# " + port.portName + " " + port.devicePath + " (" + port.source + ")\n";
        std::string match;
        if (port.devicePath.find(ByIdFolder) != std::string::npos) {
            match = ByIdMatch(port.devicePath);
        } else if (const SerialDeviceInfo* device = DeviceOf(port.devicePath, devices)) {
            if (!device->byId.empty())
                match = ByIdMatch(device->byId.front());
            else if (!device->usb)
                match = "KERNEL==\"" + device->name + "\"";  // a motherboard UART keeps its name
            else
                text += "# not included: the adapter has no stable name (no serial number)\n";
        } else {
            text += "# not included: no serial device of this machine\n";
        }
        // The comment lines already added stay in the text, but the port is not counted.
        if (match.empty()) continue;
        text += RuleLine(match);
        ++included;
    }
    return text;
}
