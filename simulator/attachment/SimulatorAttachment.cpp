/*
 * Puts a simulated scanner in a device's place by writing "virtual:" overrides into the port
 * table, and undoes that on detaching. Attach drops any earlier scanner, checks the model, creates
 * a USB or RS-232 simulator and then points the ports at its lines. The list of overridden ports
 * is what ties Attach to Detach: only ports recorded there are given back.
 */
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
    // Only the exact text "0" counts as off, so "00" or "false" switches the option on.
    return v && *v && std::strcmp(v, "0") != 0;
}

}  // namespace

bool SimulatorAttachment::Requested() { return Set("CORVAN_SIMULATOR"); }

bool SimulatorAttachment::UnpacedRequested() { return Set("CORVAN_SIMULATOR_UNPACED"); }

bool SimulatorAttachment::CanSimulate(Model model) {
    const ModelEntry* entry = FindModel(model);
    return entry && entry->capabilities.simulated;
}

namespace {

// The reader kinds a USB scanner's reader line answers as, by the reader option detected.
USBSimReader USBReaderOf(int kind) {
    switch (kind) {
    case 1: return USBSimReader::KindB;
    case 2: return USBSimReader::KindA;
    case 4: return USBSimReader::KindAWithDtr;
    // Kinds 0 and 3 both land here: Attach then fits no reader, and CarriesBarCodeReader answers
    // false.
    default: return USBSimReader::None;
    }
}

}  // namespace

bool SimulatorAttachment::CarriesBarCodeReader(Model model, int kind) {
    if (!CanSimulate(model) || kind == 0) return false;
    if (IsUSBModel(model)) return USBReaderOf(kind) != USBSimReader::None;
    return RS232Simulator::BarCodeReaderBits(model, kind).has_value();
}

SimulatorAttachment::SimulatorAttachment(std::string linePrefix) : prefix(std::move(linePrefix)) {}

SimulatorAttachment::~SimulatorAttachment() { Detach(); }

void SimulatorAttachment::Override(int port, const std::string& line) {
    PortTable::SetOverride(port, "virtual:" + line);
    overriddenPorts.push_back(port);
}

// A repeated call finds no scanner and an empty list and changes no port, so Attach can begin with
// it and the destructor can end with it.
void SimulatorAttachment::Detach() {
    scanner.reset();
    for (int port : overriddenPorts) PortTable::SetOverride(port, "");
    overriddenPorts.clear();
}

bool SimulatorAttachment::Attach(Model attached, int port, const SimulatedReaders& readers) {
    // Comes before the model check, so a refused model still ends the previous attachment.
    Detach();
    if (!CanSimulate(attached)) return false;
    model = attached;
    if (IsUSBModel(attached)) {
        const std::string names[4] = {prefix + "-bed", prefix + "-top", prefix + "-bottom", prefix + "-printer"};
        USBSimulatorOptions options;
        options.reader = USBReaderOf(readers.barCode);
        const bool fitted = options.reader != USBSimReader::None;
        const std::string readerLine = fitted ? prefix + "-reader" : "";
        scanner = CreateUSBSimulator(attached, names, readerLine, options);
        for (int i = 0; i < 4; ++i) Override(port + i, names[i]);
        // The reader's port is fixed at index 0 whatever `port` is, and is recorded last: port 4
        // gives 4, 5, 6, 7, 0.
        if (fitted) Override(0, readerLine);
    } else {
        auto rs232 = CreateRS232Simulator(attached, prefix);
        // A reader the model cannot report is not fitted (CarriesBarCodeReader says which).
        uint8_t bits = RS232Simulator::BarCodeReaderBits(attached, readers.barCode).value_or(0);
        // Added to the bar code bits, not put in their place; a model without such a reader keeps
        // its bits unchanged.
        if (readers.opticalCharacter) bits |= RS232Simulator::OpticalCharacterReaderBits(attached).value_or(0);
        rs232->SetReaderBits(bits);
        scanner = std::move(rs232);
        Override(port, prefix);
    }
    return scanner != nullptr;
}
