#include "simulator/attachment/SimulatorAttachment.h"

#include <cstdlib>
#include <cstring>

#include "models/ModelCatalogue.h"
#include "simulator/rs232/RS232Simulator.h"
#include "drivers/serial/SerialPort.h"
#include "simulator/usb/USBSimulator.h"

namespace {

bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace

bool SimulatorAttachment::Requested() { return Set("CORVAN_SIMULATOR"); }

bool SimulatorAttachment::UnpacedRequested() { return Set("CORVAN_SIMULATOR_UNPACED"); }

bool SimulatorAttachment::CanSimulate(Model model) {
    const ModelEntry* entry = FindModel(model);
    return entry && entry->capabilities.simulated;
}

SimulatorAttachment::SimulatorAttachment(std::string linePrefix) : prefix(std::move(linePrefix)) {}

SimulatorAttachment::~SimulatorAttachment() { Detach(); }

void SimulatorAttachment::Override(int port, const std::string& line) {
    PortTable::SetOverride(port, "virtual:" + line);
    overriddenPorts.push_back(port);
}

void SimulatorAttachment::Detach() {
    scanner.reset();
    for (int port : overriddenPorts) PortTable::SetOverride(port, "");
    overriddenPorts.clear();
}

bool SimulatorAttachment::Attach(Model attached, int port, const SimulatedReaders& readers) {
    Detach();
    if (!CanSimulate(attached)) return false;
    model = attached;
    if (IsUSBModel(attached)) {
        const std::string names[4] = {prefix + "-bed", prefix + "-top", prefix + "-bottom", prefix + "-printer"};
        USBSimulatorOptions options;
        options.reader = readers.usb;
        const bool fitted = readers.usb != USBSimReader::None;
        const std::string readerLine = fitted ? prefix + "-reader" : "";
        scanner = CreateUSBSimulator(attached, names, readerLine, options);
        for (int i = 0; i < 4; ++i) Override(port + i, names[i]);
        if (fitted) Override(0, readerLine);
    } else {
        auto rs232 = CreateRS232Simulator(attached, prefix);
        rs232->SetReaderBits(readers.rs232Bits);
        scanner = std::move(rs232);
        Override(port, prefix);
    }
    return scanner != nullptr;
}
