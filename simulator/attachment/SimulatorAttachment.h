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
    // The bar code reader, by the reader option a driver reports for it: 0 none, 1 BCR-I, 2 BCR-II,
    // 4 BCR-III. A USB scanner's sits beside it on COM1; an RS-232 scanner carries it inside and
    // reports it in its status, which names only some kinds (CarriesBarCodeReader).
    int barCode = 0;
    // The optical character reader of an RS-232 scanner that can have one (Corvan 8).
    bool opticalCharacter = false;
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
    // Whether the simulated scanner of the model can carry the bar code reader kind (reader
    // option 1, 2 or 4) so that its driver reports it: USB scanners every kind; the series-8
    // RS-232 scanners BCR-I and BCR-II; the other RS-232 scanners BCR-II only.
    static bool CarriesBarCodeReader(Model model, int kind);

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
