/*
 * Checks how PortTable turns a port index into a device path and names the source of that path. An
 * override set in the program comes first, then the environment variable, then the settings store,
 * then the built-in default. Overrides and environment variables belong to the whole process, so
 * the tests undo the ones that would change a later lookup.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "drivers/serial/SerialPort.h"

namespace {

// The machine's own settings store must not decide these tests.
void UseNoStore() { setenv("CORVAN_SETTINGS_STORE", "/nonexistent/corvan-settings.reg", 1); }

TEST(PortTable, NamesAndDefaultPaths) {
    UseNoStore();
    struct Case {
        int index;
        const char* name;
        const char* path;
    };
    // Indexes 0 to 3 map to ttyS0 to ttyS3, and 4 to 19 to ttyUSB with the index less 4, so 19
    // gives ttyUSB15. Outside 0 to 19 there is neither a name nor a path.
    const Case cases[] = {
        {0, "COM1", "/dev/ttyS0"},
        {3, "COM4", "/dev/ttyS3"},
        {4, "COM5", "/dev/ttyUSB0"},
        {7, "COM8", "/dev/ttyUSB3"},
        {19, "COM20", "/dev/ttyUSB15"},
        {20, "", ""},
        {-1, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(PortTable::PortName(c.index), c.name);
        EXPECT_EQ(PortTable::DefaultDevicePath(c.index), c.path);
        EXPECT_EQ(PortTable::DevicePath(c.index), c.path);
    }
}

TEST(PortTable, OverridesTakePrecedenceInOrder) {
    UseNoStore();
    const int index = 5;
    ASSERT_EQ(PortTable::EnvironmentName(index), "CORVAN_SERIAL_COM6");
    EXPECT_EQ(PortTable::Lookup(index).source, "default");

    setenv("CORVAN_SERIAL_COM6", "/dev/serial/by-id/usb-Pellam_Corvan_21-if01-port0", 1);
    EXPECT_EQ(PortTable::DevicePath(index), "/dev/serial/by-id/usb-Pellam_Corvan_21-if01-port0");
    EXPECT_EQ(PortTable::Lookup(index).source, "environment");
    EXPECT_EQ(PortTable::DevicePath(index + 1), "/dev/ttyUSB2") << "only the named port moves";

    PortTable::SetOverride(index, "virtual:bed");
    EXPECT_EQ(PortTable::DevicePath(index), "virtual:bed");
    EXPECT_EQ(PortTable::Lookup(index).source, "override");

    PortTable::SetOverride(index, "");
    // The override only hid the environment entry, which applies again once the override is gone.
    EXPECT_EQ(PortTable::Lookup(index).source, "environment");
    unsetenv("CORVAN_SERIAL_COM6");
    // The variable is looked up afresh on each call: with it removed, index 5 is back at ttyUSB1
    // at once.
    EXPECT_EQ(PortTable::DevicePath(index), "/dev/ttyUSB1");

    PortTable::SetOverride(20, "virtual:x");  // outside the table: ignored
    EXPECT_EQ(PortTable::DevicePath(20), "");
}

TEST(PortTable, TheSettingsStoreMapsPortsToStableNames) {
    // The process id in the name keeps test runs going on at the same time from sharing a store
    // file.
    const std::filesystem::path store =
        std::filesystem::temp_directory_path() / ("corvan-serial-store-" + std::to_string(getpid()) + ".reg");
    // The stream is a temporary, destroyed at the end of this statement, so the file is written
    // out and closed before the first lookup reads it.
    std::ofstream(store) << "[HKEY_LOCAL_MACHINE\\Software\\Pellam\\Corvan Serial Ports]\n"
                            "\"COM5\"=\"/dev/serial/by-id/usb-Pellam_Corvan_21_PL21-0042-if00-port0\"\n"
                            "\"COM6\"=\"/dev/serial/by-id/usb-Pellam_Corvan_21_PL21-0042-if01-port0\"\n";
    setenv("CORVAN_SETTINGS_STORE", store.c_str(), 1);

    struct Case {
        int index;
        const char* path;
        const char* source;
    };
    const Case cases[] = {
        {4, "/dev/serial/by-id/usb-Pellam_Corvan_21_PL21-0042-if00-port0", "settings"},
        {5, "/dev/serial/by-id/usb-Pellam_Corvan_21_PL21-0042-if01-port0", "settings"},
        {6, "/dev/ttyUSB2", "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(PortTable::Lookup(c.index).devicePath, c.path);
        EXPECT_EQ(PortTable::Lookup(c.index).source, c.source);
    }
    setenv("CORVAN_SERIAL_COM5", "/dev/ttyACM0", 1);
    EXPECT_EQ(PortTable::DevicePath(4), "/dev/ttyACM0") << "the environment comes before the store";
    unsetenv("CORVAN_SERIAL_COM5");

    // Entries read from the earlier file must not survive the change of path. The checks here are
    // EXPECTs, so a failure still reaches the cleanup below.
    setenv("CORVAN_SETTINGS_STORE", (store.string() + ".missing").c_str(), 1);
    EXPECT_EQ(PortTable::Lookup(4).source, "default") << "no store: the default";
    unsetenv("CORVAN_SETTINGS_STORE");
    std::filesystem::remove(store);
}

}  // namespace
