/*
 * Puts a simulated scanner in place of a real one by pointing four consecutive port numbers at
 * virtual ports while the object lives.
 */
#include "UtilitiesDemo.h"

#include <cstdlib>
#include <cstring>

#include "SerialPort.h"
#include "USBSimulator.h"

// Unset, empty and 0 mean no; any other value, even false, means yes.
bool UtilitiesDemo::Requested() {
    const char* value = std::getenv("CORVAN_SIMULATOR");
    return value && *value && std::strcmp(value, "0") != 0;
}

UtilitiesDemo::UtilitiesDemo(const UtilitySettings& settings) : firstPort(settings.port) {
    const std::string names[4] = {"utilities-demo-bed", "utilities-demo-top", "utilities-demo-bottom",
                                  "utilities-demo-printer"};
    scanner = CreateUSBSimulator(settings.model, names, "");
    // With a first port of 3, ports 3 to 6 lead to the bed, top, bottom and printer names, in that
    // order.
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(firstPort + i, "virtual:" + names[i]);
    SimulatedSheet thin;
    thin.record.thickness = 4;
    scanner->Deck().Add(thin);
    for (const SimulatedSheet& sheet : CalibrationDeck(true)) scanner->Deck().Add(sheet);
    description = "Simulated USB scanner on " + PortTable::PortName(firstPort);
}

UtilitiesDemo::~UtilitiesDemo() {
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(firstPort + i, "");
}
