#include "utilities/demo/UtilitiesDemo.h"

#include <cstdlib>
#include <cstring>

#include "drivers/serial/SerialPort.h"
#include "simulator/usb/USBSimulator.h"

namespace {

constexpr int DemoSheets = 15;

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace

bool UtilitiesDemo::Requested() { return Set("CORVAN_SIMULATOR"); }

UtilitiesDemo::UtilitiesDemo(const UtilitySettings& settings) : firstPort(settings.port) {
    const std::string names[4] = {"utilities-demo-bed", "utilities-demo-top", "utilities-demo-bottom",
                                  "utilities-demo-printer"};
    // CORVAN_SIMULATOR_FIBER: the host lines looped by fiber-optic cables, as the fiber-optic loopback
    // test asks; CORVAN_SIMULATOR_BOOTLOADER: the controllers just powered up, without firmware.
    USBSimulatorOptions options;
    options.fiberLoopback = Set("CORVAN_SIMULATOR_FIBER");
    scanner = CreateUSBSimulator(settings.model, names, "", options);
    if (Set("CORVAN_SIMULATOR_BOOTLOADER"))
        for (int i = 0; i < 4; ++i) scanner->SetBootLoader(i, true);
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(firstPort + i, "virtual:" + names[i]);
    // Calibration deck sheets printed on both faces (4 mils each): the top head finds the deck
    // face up and the bottom head face down whatever the order, and any sheet serves the
    // thickness sensor. Enough for the three calibrations in one session.
    const std::vector<SimulatedSheet> up = CalibrationDeck(true, DemoSheets), down = CalibrationDeck(false, DemoSheets);
    for (int i = 0; i < DemoSheets; ++i) {
        SimulatedSheet sheet = up[i];
        sheet.record.Side(SheetRecord::Back) = down[i].record.Side(SheetRecord::Back);
        scanner->Deck().Add(sheet);
    }
    description = "Simulated USB scanner on " + PortTable::PortName(firstPort) +
                  (options.fiberLoopback ? " (fiber-optic loopback wiring)" : "");
}

UtilitiesDemo::~UtilitiesDemo() {
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(firstPort + i, "");
}
