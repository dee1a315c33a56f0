// The built-in simulated scanner's attachment through the real factory and driver modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/serial/SerialPort.h"
#include "markhub/OMRFactory.h"
#include "simulator/attachment/SimulatorAttachment.h"

TEST(SimulatorAttachment, PointsThePortsAtTheSimulatorAndGivesThemBack) {
    struct Simulates {
        Model model;
        bool can;
    };
    const Simulates models[] = {{ModelCorvan2, true},
                                {ModelCorvan8, true},
                                {ModelCorvan10, false},
                                {ModelCorvan15USB, true},
                                {ModelCorvan21USB, true},
                                {ModelPellamScore, true},
                                {static_cast<Model>(ModelCount), false}};
    for (const Simulates& m : models) EXPECT_EQ(SimulatorAttachment::CanSimulate(m.model), m.can) << m.model;

    const std::string com1 = PortTable::DevicePath(0), com2 = PortTable::DevicePath(1), com5 = PortTable::DevicePath(4);
    OMRFactory factory;
    {
        SimulatorAttachment attachment("attach-test");
        ASSERT_TRUE(attachment.Attach(ModelCorvan3, 1));
        EXPECT_EQ(PortTable::DevicePath(1), "virtual:attach-test");
        OMRScanner* driver = factory.Create(ModelCorvan3);
        EXPECT_NO_THROW(driver->Open(1, PortSettings{})) << "the driver reaches the simulated scanner";
        driver->Close();

        ASSERT_TRUE(attachment.Attach(ModelCorvan21USB, 4, {USBSimReader::KindB}));
        EXPECT_EQ(PortTable::DevicePath(1), com2) << "the RS-232 port was given back";
        EXPECT_EQ(PortTable::DevicePath(4), "virtual:attach-test-bed");
        EXPECT_EQ(PortTable::DevicePath(7), "virtual:attach-test-printer");
        EXPECT_EQ(PortTable::DevicePath(0), "virtual:attach-test-reader");
        EXPECT_EQ(attachment.Ports(), (std::vector<int>{4, 5, 6, 7, 0}));

        EXPECT_FALSE(attachment.Attach(ModelCorvan10, 4));
        EXPECT_EQ(attachment.Scanner(), nullptr);
        EXPECT_EQ(PortTable::DevicePath(4), com5);
        ASSERT_TRUE(attachment.Attach(ModelCorvan15USB, 4));
    }
    EXPECT_EQ(PortTable::DevicePath(0), com1);
    EXPECT_EQ(PortTable::DevicePath(4), com5) << "detaching gives every port back";
}
