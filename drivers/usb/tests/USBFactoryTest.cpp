// Both USB modules as the programs get them: through the factory, by model number.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "markhub/OMRFactory.h"
#include "simulator/rs232/RS232Simulator.h"
#include "drivers/interface/ScannerController.h"
#include "drivers/serial/SerialPort.h"
#include "simulator/usb/USBSimulator.h"
#include "drivers/serial/VirtualLine.h"

namespace {

// Port numbers count from 0, so 4 is COM5; the four controllers take four ports in a row, and port
// 0 is left for the reader.
constexpr int FirstPort = 4;  // COM5..COM8

// One scanner to simulate; option is the number GetReaderOption must return once the reader has
// been detected.
struct Case {
    Model model;
    bool nZeb;
    USBSimReader reader;
    int option;
};

// Takes each model on both boards through the whole path: create, open with reader detection, read
// a sheet, read the status, provoke an error and close. One factory serves all four cases, so
// creating a driver while an earlier one still exists is covered too.
TEST(USBThroughTheFactory, BothModelsOpenReadAndReportTheirVersion) {
    OMRFactory factory;
    const Case cases[] = {
        {ModelCorvan15USB, true, USBSimReader::KindB, 1},
        {ModelCorvan15USB, false, USBSimReader::KindAWithDtr, 4},
        {ModelCorvan21USB, true, USBSimReader::KindA, 2},
        {ModelCorvan21USB, false, USBSimReader::KindB, 1},
    };
    int serial = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.model) + (c.nZeb ? " N-ZEB" : " earlier board"));
        // A new base name for each case keeps its lines apart from those of the case before, whose
        // driver the factory still holds at this point.
        const std::string base = "usbfactory" + std::to_string(++serial);
        std::string names[4];
        for (int i = 0; i < 4; ++i) {
            names[i] = base + "-" + std::to_string(i);
            PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);
        }
        PortTable::SetOverride(0, "virtual:" + base + "-reader");
        USBSimulatorOptions options;
        options.nZeb = c.nZeb;
        options.reader = c.reader;
        // The simulator has to exist before OpenUSB, since the port overrides only name its lines.
        auto sim = CreateUSBSimulator(c.model, names, base + "-reader", options);

        // The factory destroys the earlier driver of the model, which lets its reader port go.
        OMRScanner* driver = factory.Create(c.model);
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->GetModel(), c.model);
        char version[64] = {};
        driver->GetDriverVersion(version, sizeof version);
        EXPECT_STREQ(version, CORVAN_EXPECTED_VERSION);

        driver->OpenUSB(FirstPort, true);
        EXPECT_EQ(driver->GetReaderOption(), c.option);
        EXPECT_EQ(driver->GetController(0)->IsNZebInterface(), c.nZeb);
        driver->SetReady(true);
        SimulatedSheet sheet;
        sheet.record.Clear();
        // With 3 rows on the top side, rows[2][47] is the last cell of the last row, so a stream
        // cut short would lose the 15.
        sheet.record.Side(0).tmCount = 3;
        sheet.record.Side(0).rows[2][47] = 15;
        sheet.record.Side(1).tmCount = 2;
        std::memcpy(sheet.record.optionText, "CODE7\0", 6);
        // 7 is five characters, the NUL that ends the field and the NUL that closes the list.
        sheet.record.optionTextLength = 7;
        sheet.record.thickness = 4;
        sim->Deck().Add(sheet);
        SheetRecord rec{};
        driver->ReadSheet(&rec, 1, false);
        EXPECT_EQ(rec.Side(0).tmCount, 3u);
        EXPECT_EQ(rec.Side(0).rows[2][47], 15);
        EXPECT_EQ(rec.Side(1).tmCount, 2u);
        EXPECT_EQ(rec.OptionFields(), std::vector<std::string>{"CODE7"});
        EXPECT_EQ(rec.thickness, 4u);
        uint8_t status[12] = {};
        // Each model answers only its own status call; the other one throws even though the driver
        // is open.
        if (c.model == ModelCorvan15USB) {
            driver->GetStatus15(status);
            EXPECT_THROW(driver->GetStatus21(status), OMRScanner::FunctionNotImplemented);
        } else {
            driver->GetStatus21(status);
            EXPECT_THROW(driver->GetStatus15(status), OMRScanner::FunctionNotImplemented);
        }
        // An error thrown inside the module is caught here by its class.
        sim->Deck().Add(sheet.record, SheetFault::Skew);
        EXPECT_THROW(driver->ReadSheet(&rec, 1, false), OMRScanner::CommandSkewError);
        driver->FlushTransport(-1);
        // Close returns nonzero when there was something to close.
        EXPECT_NE(driver->Close(), 0);
    }
    // The overrides are static state of the port table and outlive the test, so the ports are
    // reset for whatever runs next.
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
    PortTable::SetOverride(0, "");
}

// The scanner's end of a line that already exists: an RS-232 scanner plugged into the wire
// that a USB scanner's bar code reader used.
class ExistingLineLink final : public RS232SimLink {
public:
    // Shares ownership of the line, so the line lives as long as this link does, whoever created
    // it.
    explicit ExistingLineLink(std::shared_ptr<VirtualLine> line) : line(std::move(line)) {}
    size_t Read(uint8_t* buffer, size_t max, int timeoutMs) override {
        return line->DeviceEnd().Read(buffer, max, timeoutMs);
    }
    void Write(const uint8_t* data, size_t count) override { line->DeviceEnd().Write(data, count); }

private:
    std::shared_ptr<VirtualLine> line;
};

// Follows one reader port from a USB driver to an RS-232 driver. Closing the USB driver is not
// enough to free the port; it becomes free when the factory destroys that driver while creating
// the next one.
TEST(USBThroughTheFactory, ReaderPortIsFreeForAnRS232ModelConfiguredAfterwards) {
    OMRFactory factory;
    const std::string base = "usbthenrs232";
    std::string names[4];
    for (int i = 0; i < 4; ++i) {
        names[i] = base + "-" + std::to_string(i);
        PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);
    }
    PortTable::SetOverride(0, "virtual:" + base + "-com1");
    USBSimulatorOptions options;
    options.reader = USBSimReader::KindB;
    auto usb = CreateUSBSimulator(ModelCorvan21USB, names, base + "-com1", options);
    // Taken while the USB simulator still runs: the shared pointer keeps the line alive after
    // usb.reset(), ready for the next device.
    const std::shared_ptr<VirtualLine> com1 = VirtualLine::Find(base + "-com1");
    ASSERT_NE(com1, nullptr);

    OMRScanner* usbDriver = factory.Create(ModelCorvan21USB);
    usbDriver->OpenUSB(FirstPort, true);
    ASSERT_EQ(usbDriver->GetReaderOption(), 1);
    EXPECT_NE(usbDriver->Close(), 0);
    EXPECT_TRUE(com1->IsHostOpen()) << "a closed USB driver keeps its reader port until it is destroyed";

    // The technician plugs an RS-232 scanner into COM1 and configures its model.
    usb.reset();
    RS232Simulator rs232(ModelCorvan3, std::make_unique<ExistingLineLink>(com1));
    // After this call usbDriver points to a destroyed object and must not be used again.
    OMRScanner* driver = factory.Create(ModelCorvan3);
    ASSERT_NE(driver, nullptr);
    EXPECT_FALSE(com1->IsHostOpen()) << "the USB driver must be gone, and its reader port with it";
    EXPECT_NO_THROW(driver->Open(0, PortSettings{}));
    EXPECT_EQ(driver->GetModel(), ModelCorvan3);
    EXPECT_NE(driver->Close(), 0);

    for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
    PortTable::SetOverride(0, "");
}

}  // namespace
