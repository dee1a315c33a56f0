// The built-in simulated scanner of both programs: with CORVAN_SIMULATOR set, a program talks to
// a simulated scanner of its model on its port(s) instead of a device. The attachment creates
// the simulator and points the port table at its lines; detaching gives the ports back.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "drivers/interface/OMRScanner.h"
#include "simulator/common/SimulatedScanner.h"
#include "simulator/usb/USBSimulator.h"

// The readers fitted to the simulated scanner.
struct SimulatedReaders {
    // The bar code reader beside a USB scanner, on COM1 (None: no reader).
    USBSimReader usb = USBSimReader::None;
    // An RS-232 scanner's full status byte 2, bits 0..2 (the fitted reader it reports).
    uint8_t rs232Bits = 0;
};

class SimulatorAttachment {
public:
    // CORVAN_SIMULATOR set to anything but "" or "0".
    static bool Requested();
    // CORVAN_SIMULATOR_UNPACED set to anything but "" or "0": the simulated scanner starts unpaced
    // (for tests of the programs; a person watching wants the paced one, SimulatedScanner::SetPaced).
    static bool UnpacedRequested();
    // Whether a simulated scanner of the model exists (the RS-232 models, Corvan 15 and 21 USB).
    static bool CanSimulate(Model model);

    // linePrefix names the virtual lines ("<prefix>", "<prefix>-bed", ...), one per program.
    explicit SimulatorAttachment(std::string linePrefix);
    ~SimulatorAttachment();  // Detach()
    SimulatorAttachment(const SimulatorAttachment&) = delete;
    SimulatorAttachment& operator=(const SimulatorAttachment&) = delete;

    // (Re)creates the simulated scanner on the port (RS-232) or on the four ports from `port`
    // (USB, with its bar code reader on COM1 when one is fitted); false, and no scanner, for a
    // model without a simulator.
    bool Attach(Model model, int port, const SimulatedReaders& readers = {});
    void Detach();
    SimulatedScanner* Scanner() const { return scanner.get(); }
    Model AttachedModel() const { return model; }
    // The port table entries pointed at the simulator, in order.
    const std::vector<int>& Ports() const { return overriddenPorts; }

private:
    void Override(int port, const std::string& line);

    std::string prefix;
    std::unique_ptr<SimulatedScanner> scanner;
    Model model = ModelCorvan2;
    std::vector<int> overriddenPorts;
};
