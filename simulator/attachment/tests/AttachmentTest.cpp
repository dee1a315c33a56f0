// The built-in simulated scanner's attachment through the real factory and driver modules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drivers/serial/SerialPort.h"
#include "markhub/OMRFactory.h"
#include "simulator/attachment/SimulatorAttachment.h"

// Walks one attachment through RS-232, USB, a refused model and USB again, checking after the
// changes which ports are overridden and which have their own paths back.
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

    // Read before anything is attached, so the later checks compare with this machine's own paths
    // and need no fixed device names.
    const std::string com1 = PortTable::DevicePath(0), com2 = PortTable::DevicePath(1), com5 = PortTable::DevicePath(4);
    OMRFactory factory;
    {
        // Lives in an inner scope so that its destructor runs before the last two checks.
        SimulatorAttachment attachment("attach-test");
        ASSERT_TRUE(attachment.Attach(ModelCorvan3, 1));
        EXPECT_EQ(PortTable::DevicePath(1), "virtual:attach-test");
        OMRScanner* driver = factory.Create(ModelCorvan3);
        EXPECT_NO_THROW(driver->Open(1, PortSettings{})) << "the driver reaches the simulated scanner";
        driver->Close();

        // Attached over the RS-232 scanner with no Detach between, to show that Attach gives port
        // 1 back by itself. The 1 is the bar code kind, which puts a reader line on port 0.
        ASSERT_TRUE(attachment.Attach(ModelCorvan21USB, 4, SimulatedReaders{1}));
        EXPECT_EQ(PortTable::DevicePath(1), com2) << "the RS-232 port was given back";
        EXPECT_EQ(PortTable::DevicePath(4), "virtual:attach-test-bed");
        EXPECT_EQ(PortTable::DevicePath(7), "virtual:attach-test-printer");
        EXPECT_EQ(PortTable::DevicePath(0), "virtual:attach-test-reader");
        EXPECT_EQ(attachment.Ports(), (std::vector<int>{4, 5, 6, 7, 0}));

        // The refusal comes after the detach inside Attach, so the USB scanner is gone and port 4
        // has its own path again.
        EXPECT_FALSE(attachment.Attach(ModelCorvan10, 4));
        EXPECT_EQ(attachment.Scanner(), nullptr);
        EXPECT_EQ(PortTable::DevicePath(4), com5);
        // Gives the destructor overrides to undo. No reader is fitted this time, so port 0 is left
        // alone and was already given back by the refused call.
        ASSERT_TRUE(attachment.Attach(ModelCorvan15USB, 4));
    }
    EXPECT_EQ(PortTable::DevicePath(0), com1);
    EXPECT_EQ(PortTable::DevicePath(4), com5) << "detaching gives every port back";
}

// Each bar code reader kind on each family's scanner: the kinds its status can name are fitted and
// the driver reports them; another kind is not carried and the scanner reports no reader.
TEST(SimulatorAttachment, TheBarCodeReaderKindsEachRS232FamilyCarries) {
    // One row is one attachment: the model, the kind asked for, and what its driver must then
    // report.
    struct Case {
        Model model;
        int kind;
        int option;  // the reader option the driver reports; 0: not carried
    };
    const Case cases[] = {
        {ModelCorvanLucen4, 1, 0}, {ModelCorvanLucen4, 2, 2}, {ModelCorvanLucen4, 4, 0},  // Lucen
        {ModelCorvan3, 1, 0},      {ModelCorvan3, 2, 2},      {ModelPellamScore, 4, 0},   // series-2
        {ModelCorvan6, 1, 1},      {ModelCorvan6, 2, 2},      {ModelCorvan6, 4, 0},       // series-8
        {ModelCorvan8, 1, 1},      {ModelCorvan8, 2, 2},      {ModelCorvan8, 4, 0},
    };
    OMRFactory factory;
    SimulatorAttachment attachment("attach-kinds");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + " kind " + std::to_string(c.kind));
        // The static answer must agree with what the driver reports below, so a row with option 0
        // expects false here.
        EXPECT_EQ(SimulatorAttachment::CarriesBarCodeReader(c.model, c.kind), c.option != 0);
        // Succeeds for kinds that are not carried too: Attach then sets no reader bits. For
        // example Corvan 6 with kind 4 attaches, and its driver reports 0.
        ASSERT_TRUE(attachment.Attach(c.model, 2, SimulatedReaders{c.kind}));
        OMRScanner* driver = factory.Create(c.model);
        ASSERT_NO_THROW(driver->Open(2, PortSettings{}));
        EXPECT_EQ(driver->GetReaderOption(), c.option);
        // Closed before the next round, whose Attach destroys the simulator at the other end of
        // this line.
        driver->Close();
    }
    // The optical character reader is the Corvan 8's alone; the USB scanners carry every kind.
    ASSERT_TRUE(attachment.Attach(ModelCorvan8, 2, SimulatedReaders{0, true}));
    OMRScanner* driver = factory.Create(ModelCorvan8);
    ASSERT_NO_THROW(driver->Open(2, PortSettings{}));
    // With no bar code reader fitted, the optical character reader alone is reported as option 3,
    // a number that is no bar code kind.
    EXPECT_EQ(driver->GetReaderOption(), 3);
    driver->Close();
    // The same request on a model that cannot have the reader still attaches; it is left out and
    // the driver reports 0.
    ASSERT_TRUE(attachment.Attach(ModelCorvan6, 2, SimulatedReaders{0, true}));
    driver = factory.Create(ModelCorvan6);
    ASSERT_NO_THROW(driver->Open(2, PortSettings{}));
    EXPECT_EQ(driver->GetReaderOption(), 0);
    driver->Close();
    for (int kind : {1, 2, 4}) EXPECT_TRUE(SimulatorAttachment::CarriesBarCodeReader(ModelCorvan15USB, kind));
    // Option 3 has no USB reader kind mapped to it, so even a USB scanner does not carry it as a
    // bar code reader.
    EXPECT_FALSE(SimulatorAttachment::CarriesBarCodeReader(ModelCorvan15USB, 3));
    EXPECT_FALSE(SimulatorAttachment::CarriesBarCodeReader(ModelCorvan10, 1)) << "no simulator at all";
}
