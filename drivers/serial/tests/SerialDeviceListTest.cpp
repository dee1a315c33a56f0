/*
 * Builds a small sysfs and /dev tree in the temporary directory and checks what ListSerialDevices
 * reads from it. The resulting list then goes, together with mapped ports, into ScannerPortRule,
 * whose udev rule text is compared line by line. Both tree roots are passed as arguments, so the
 * machine's real devices play no part. A last test, without the tree, reads the packaged udev rule
 * file.
 */
#include "drivers/serial/SerialDeviceList.h"
#include "drivers/serial/ScannerPortRule.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A small copy of the kernel's sysfs and /dev layout: two ports of one USB scanner
// (interfaces 00 and 01), a motherboard UART, a UART slot without a chip, a console.
class FakeMachine : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests of one process share this path one after another; removing it first also
        // clears what an aborted run with the same process id left behind.
        root = fs::temp_directory_path() / ("corvan-sysfs-" + std::to_string(getpid()));
        fs::remove_all(root);
        sys = root / "sys";
        dev = root / "dev";
        // The identity files sit at the USB device, two levels above a port directory, and
        // bInterfaceNumber one level above. The lister has to climb from the port to find them.
        const fs::path usbDevice = sys / "devices/pci0000:00/0000:00:14.0/usb1/1-2";
        Write(usbDevice / "idVendor", "0403\n");
        Write(usbDevice / "idProduct", "6011\n");
        Write(usbDevice / "manufacturer", "Pellam\n");
        Write(usbDevice / "product", "Corvan 21\n");
        Write(usbDevice / "serial", "PL21-0042\n");
        fs::create_directories(sys / "bus/usb-serial/drivers/ftdi_sio");
        for (int i = 0; i < 2; ++i) {
            const std::string n = std::to_string(i);
            const fs::path interface = usbDevice / ("1-2:1." + n);
            Write(interface / "bInterfaceNumber", "0" + n + "\n");
            const fs::path port = interface / ("ttyUSB" + n);
            fs::create_directories(port / "tty" / ("ttyUSB" + n));
            // The driver's name is not stored in a file: it is the last part of the path this link
            // points to.
            fs::create_directory_symlink(sys / "bus/usb-serial/drivers/ftdi_sio", port / "driver");
            // This link leads from the tty entry back to its port, and from there to the driver
            // and the USB identity.
            fs::create_directory_symlink(port, port / "tty" / ("ttyUSB" + n) / "device");
            Link(port / "tty" / ("ttyUSB" + n), "ttyUSB" + n);
            Write(dev / ("ttyUSB" + n), "");
            fs::create_directories(dev / "serial/by-id");
            // A relative target is resolved from the directory of the link, so ../../ttyUSB0 leads
            // to the node in this tree and not to one in the real /dev.
            fs::create_symlink("../../ttyUSB" + n,
                               dev / "serial/by-id" / ("usb-Pellam_Corvan_21_PL21-0042-if0" + n + "-port0"));
        }
        const fs::path platform = sys / "devices/platform/serial8250";
        fs::create_directories(sys / "bus/platform/drivers/serial8250");
        fs::create_directories(platform);
        fs::create_directory_symlink(sys / "bus/platform/drivers/serial8250", platform / "driver");
        for (int i = 0; i < 2; ++i) {
            const fs::path tty = platform / "tty" / ("ttyS" + std::to_string(i));
            // Type 0 marks the slot without a chip, which makes ttyS1 a placeholder. No node is
            // created under dev for either UART, yet both can be listed: the entries come from
            // sysfs.
            Write(tty / "type", i == 0 ? "4\n" : "0\n");
            fs::create_directory_symlink(platform, tty / "device");
            Link(tty, "ttyS" + std::to_string(i));
        }
        // The console has no "device" link, so it is left out even when placeholders are asked
        // for.
        fs::create_directories(sys / "devices/virtual/tty/tty0");
        Link(sys / "devices/virtual/tty/tty0", "tty0");
    }
    void TearDown() override { fs::remove_all(root); }

    static void Write(const fs::path& file, const std::string& text) {
        // Creates the missing parent directories too, since an ofstream would silently fail to
        // open a file in a directory that does not exist.
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    void Link(const fs::path& target, const std::string& name) {
        fs::create_directories(sys / "class/tty");
        fs::create_directory_symlink(target, sys / "class/tty" / name);
    }

    fs::path root, sys, dev;
};

TEST_F(FakeMachine, ListsHardwarePortsWithTheirUSBIdentity) {
    const auto devices = ListSerialDevices(false, sys.string(), dev.string());
    // ttyS0 and the two USB ports; an ASSERT, because the indexes below need all three. The order
    // is by name.
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0].name, "ttyS0");
    EXPECT_EQ(devices[0].driver, "serial8250");
    EXPECT_FALSE(devices[0].usb);
    EXPECT_TRUE(devices[0].byId.empty());

    for (int i = 0; i < 2; ++i) {
        const SerialDeviceInfo& d = devices[1 + i];
        SCOPED_TRACE(d.name);
        EXPECT_EQ(d.name, "ttyUSB" + std::to_string(i));
        EXPECT_EQ(d.devicePath, (dev / d.name).string());
        EXPECT_EQ(d.driver, "ftdi_sio");
        EXPECT_TRUE(d.usb);
        EXPECT_EQ(d.vendorId, "0403");
        EXPECT_EQ(d.productId, "6011");
        // The files end in a newline, as in sysfs; the reported values must not.
        EXPECT_EQ(d.manufacturer, "Pellam");
        EXPECT_EQ(d.product, "Corvan 21");
        EXPECT_EQ(d.serialNumber, "PL21-0042");
        // Both ports share one serial number, so the interface number is what tells them apart.
        EXPECT_EQ(d.interfaceNumber, "0" + std::to_string(i));
        ASSERT_EQ(d.byId.size(), 1u);
        EXPECT_EQ(
            d.byId[0],
            (dev / "serial/by-id" / ("usb-Pellam_Corvan_21_PL21-0042-if0" + std::to_string(i) + "-port0")).string());
    }
}

TEST_F(FakeMachine, PlaceholdersOnRequest) {
    const auto devices = ListSerialDevices(true, sys.string(), dev.string());
    // The same list with ttyS1 added in its place by name; tty0 is still missing.
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[1].name, "ttyS1");
}

// The rule names only the ports the table maps, each by its stable name: a by-id path as it is
// (its scanner may be unplugged), a plain path through its device's by-id link, a motherboard
// UART by its kernel name; a path without a stable name or without a device gets no rule.
TEST_F(FakeMachine, TheScannerRuleMatchesOnlyTheMappedPortsByTheirStableNames) {
    const auto devices = ListSerialDevices(false, sys.string(), dev.string());
    // Interface 04 does not exist in the fake tree: a by-id path is used without looking for its
    // device.
    const std::string ifFour = "/dev/serial/by-id/usb-Pellam_Corvan_21_PL21-0042-if04-port0";
    // In the rules, by-id names are relative to the device directory. COM6 is given as ttyUSB1,
    // whose link ends in if01-port0, so that link is what its rule matches. COM7 has no device and
    // COM8 is only a default entry, so neither adds a rule.
    struct Case {
        MappedPort port;
        std::string rule;  // "" for none
    } cases[] = {
        {{"COM5", ifFour, "settings"},
         R"(SUBSYSTEM=="tty", SYMLINK=="serial/by-id/usb-Pellam_Corvan_21_PL21-0042-if04-port0", )"
         R"(ENV{ID_MM_DEVICE_IGNORE}="1")"},
        {{"COM6", (dev / "ttyUSB1").string(), "environment"},
         R"(SUBSYSTEM=="tty", SYMLINK=="serial/by-id/usb-Pellam_Corvan_21_PL21-0042-if01-port0", )"
         R"(ENV{ID_MM_DEVICE_IGNORE}="1")"},
        {{"COM1", (dev / "ttyS0").string(), "settings"},
         R"(SUBSYSTEM=="tty", KERNEL=="ttyS0", ENV{ID_MM_DEVICE_IGNORE}="1")"},
        {{"COM7", (dev / "ttyUSB9").string(), "settings"}, ""},
        {{"COM8", "/dev/ttyUSB3", "default"}, ""},
    };
    std::vector<MappedPort> ports;
    std::string expectedLines;
    int expectedCount = 0;
    // The expected lines are joined in the order of the ports, so the order of the rules is
    // checked as well.
    for (const Case& c : cases) {
        ports.push_back(c.port);
        if (!c.rule.empty()) {
            expectedLines += c.rule + "\n";
            ++expectedCount;
        }
    }
    // Starts at a value no count can have, so a call that forgets to set it is noticed.
    int included = -1;
    const std::string text = ScannerPortRule(ports, devices, included);
    std::string ruleLines;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') ruleLines += line + "\n";
    EXPECT_EQ(ruleLines, expectedLines) << text;
    EXPECT_EQ(included, expectedCount);
    // A mapped port without a rule is still mentioned, in comment lines giving its path, its
    // source and that it was not included.
    EXPECT_NE(text.find("# COM7 " + (dev / "ttyUSB9").string() + " (settings)\n# not included"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("COM8"), std::string::npos) << "a default entry is not the scanner's";
    EXPECT_EQ(text.find("GROUP"), std::string::npos);
    // The USB ports without a serial number have no by-id name: the rule leaves them out.
    std::vector<SerialDeviceInfo> anonymous = devices;
    for (SerialDeviceInfo& d : anonymous) d.byId.clear();
    ScannerPortRule({{"COM6", (dev / "ttyUSB1").string(), "settings"}}, anonymous, included);
    // ttyUSB1 is present but now has no by-id name. Its kernel name is no substitute, as it can
    // change with the order of plugging in. The count also has to drop from 3, so it is set anew
    // on each call.
    EXPECT_EQ(included, 0);
}

// The packaged rule keeps only what the distribution does not do: nothing that touches every
// serial device's group or ModemManager.
TEST(PackagedUdevRule, SetsOnlyTheLatencyTimer) {
    // The macro has to expand to the path of the rule file as a string.
    std::ifstream in(CORVAN_PACKAGED_UDEV_RULE);
    ASSERT_TRUE(in) << CORVAN_PACKAGED_UDEV_RULE;
    std::vector<std::string> rules;
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') rules.push_back(line);
    // The whole list is compared, so a second active rule fails the test, while comments and blank
    // lines can change freely. latency_timer is the time in milliseconds an FTDI chip holds back a
    // partly filled packet, so 1 lets short replies through quickly.
    EXPECT_EQ(rules, std::vector<std::string>{
                         R"(ACTION=="add", SUBSYSTEM=="usb-serial", DRIVER=="ftdi_sio", ATTR{latency_timer}="1")"});
}

}  // namespace
