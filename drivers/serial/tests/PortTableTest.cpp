#include <gtest/gtest.h>

#include <cstdlib>

#include "SerialPort.h"

namespace {

TEST(PortTable, NamesAndDefaultPaths) {
    struct Case {
        int index;
        const char* name;
        const char* path;
    };
    const Case cases[] = {
        {0, "COM1", "/dev/ttyS0"},    {3, "COM4", "/dev/ttyS3"},     {4, "COM5", "/dev/ttyUSB0"},
        {7, "COM8", "/dev/ttyUSB3"},  {19, "COM20", "/dev/ttyUSB15"}, {20, "", ""},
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
    EXPECT_EQ(PortTable::Lookup(index).source, "environment");
    unsetenv("CORVAN_SERIAL_COM6");
    EXPECT_EQ(PortTable::DevicePath(index), "/dev/ttyUSB1");

    PortTable::SetOverride(20, "virtual:x");  // outside the table: ignored
    EXPECT_EQ(PortTable::DevicePath(20), "");
}

}  // namespace
