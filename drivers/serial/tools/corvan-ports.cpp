// corvan-ports: lists the machine's serial devices and the port table, so a technician can
// see which device each of COM1..COM20 reaches and which four ports belong to one USB scanner.
#include <cstdio>
#include <cstring>
#include <string>

#include "drivers/serial/ScannerPortRule.h"
#include "drivers/serial/SerialDeviceList.h"
#include "drivers/serial/SerialPort.h"
#include "winkit/core/SettingsStore.h"

namespace {

void Usage() {
    printf(
        "Usage: corvan-ports [--all] [--udev-rule] [--sys DIR] [--dev DIR]\n"
        "  Lists the serial devices (device path, stable names, USB vendor, product,\n"
        "  serial number and interface) and the port table COM1..COM20.\n"
        "  --all      also list UART slots where the kernel found no chip\n"
        "  --udev-rule  instead print a udev rule that keeps ModemManager away from the ports\n"
        "             the table maps (environment or settings store), by their stable names\n"
        "  --sys/--dev  other roots for /sys and /dev\n"
        "  Exit status 1 when the settings store cannot be read (the table then ignores it).\n");
}

// The rule for the mapped ports on standard output; 1 when the store cannot be read or the
// table maps no port (a rule for the defaults would cover every serial device again).
int PrintUdevRule(const std::vector<SerialDeviceInfo>& devices) {
    SettingsStore store;
    std::string diagnostic;
    if (!store.Load(SettingsStore::DefaultPath(), &diagnostic)) {
        fprintf(stderr, "corvan-ports: cannot read the settings store: %s\n", diagnostic.c_str());
        return 1;
    }
    std::vector<MappedPort> ports;
    for (int i = 0; i < SerialPort::PortCount; ++i) {
        const PortTable::Mapping m = PortTable::Lookup(i);
        ports.push_back({PortTable::PortName(i), m.devicePath, m.source});
    }
    int included = 0;
    const std::string rule = ScannerPortRule(ports, devices, included);
    fputs(rule.c_str(), stdout);
    if (included == 0) {
        fprintf(stderr,
                "corvan-ports: no port is mapped to a stable name; map the scanner's ports in the settings "
                "store first\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool all = false;
    bool udevRule = false;
    std::string sysRoot = "/sys", devRoot = "/dev";
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--all")) {
            all = true;
        } else if (!strcmp(argv[i], "--udev-rule")) {
            udevRule = true;
        } else if (!strcmp(argv[i], "--sys") && i + 1 < argc) {
            sysRoot = argv[++i];
        } else if (!strcmp(argv[i], "--dev") && i + 1 < argc) {
            devRoot = argv[++i];
        } else {
            Usage();
            return !strcmp(argv[i], "--help") || !strcmp(argv[i], "-h") ? 0 : 2;
        }
    }

    const std::vector<SerialDeviceInfo> devices = ListSerialDevices(all, sysRoot, devRoot);
    if (udevRule) return PrintUdevRule(devices);
    printf("Serial devices:\n");
    if (devices.empty()) printf("  (none)\n");
    for (const SerialDeviceInfo& d : devices) {
        printf("  %-14s driver %s\n", d.devicePath.c_str(), d.driver.empty() ? "-" : d.driver.c_str());
        if (d.usb)
            printf("      USB %s:%s  %s / %s  serial %s  interface %s\n", d.vendorId.c_str(), d.productId.c_str(),
                   d.manufacturer.empty() ? "-" : d.manufacturer.c_str(), d.product.empty() ? "-" : d.product.c_str(),
                   d.serialNumber.empty() ? "-" : d.serialNumber.c_str(),
                   d.interfaceNumber.empty() ? "-" : d.interfaceNumber.c_str());
        for (const std::string& link : d.byId) printf("      by-id   %s\n", link.c_str());
        for (const std::string& link : d.byPath) printf("      by-path %s\n", link.c_str());
    }

    // A store the table cannot read leaves every port at its default: say so rather than show
    // the defaults as if they were the machine's mapping.
    const std::string storeFile = SettingsStore::DefaultPath();
    SettingsStore store;
    std::string diagnostic;
    const bool storeRead = store.Load(storeFile, &diagnostic);
    if (!storeRead)
        fprintf(stderr,
                "corvan-ports: cannot read the settings store: %s\n"
                "corvan-ports: the port table below ignores it (only the environment and the defaults).\n",
                diagnostic.c_str());

    printf("\nPort table:\n");
    for (int i = 0; i < SerialPort::PortCount; ++i) {
        const PortTable::Mapping m = PortTable::Lookup(i);
        printf("  %-5s %-50s (%s)\n", PortTable::PortName(i).c_str(), m.devicePath.c_str(), m.source.c_str());
    }
    printf(
        "\nMap a port to a stable name with the environment (%s=/dev/serial/by-id/...)\n"
        "or in the settings store.\n",
        PortTable::EnvironmentName(4).c_str());
    return storeRead ? 0 : 1;
}
