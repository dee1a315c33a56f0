// A virtual USB scanner on the configured four ports and a context whose connections reach it
// through the real USB driver, for in-process runs of the program's operations.
#pragma once

#include <memory>
#include <string>

#include "drivers/serial/SerialPort.h"
#include "drivers/usb/USBScannerDriver.h"
#include "simulator/usb/USBSimulator.h"
#include "utilities/core/UtilityContext.h"

// Joins a simulated scanner to a context so that operations run through the real driver classes in
// one process. The constructor creates the simulator, redirects four consecutive ports to its
// links and installs the driver factory. Rigs use the same ports, so keep only one alive at a
// time.
class SimulatedUSBRig {
public:
    static constexpr int FirstPort = 2;  // "COM3"

    explicit SimulatedUSBRig(const std::string& prefix, Model model = ModelCorvan15USB,
                             USBSimulatorOptions options = {}) {
        std::string names[4];
        static const char* const parts[4] = {"-bed", "-top", "-bottom", "-printer"};
        for (int i = 0; i < 4; ++i) names[i] = prefix + parts[i];
        sim = CreateUSBSimulator(model, names, "", options);
        // With prefix "t", port 2 leads to "virtual:t-bed" and port 5 to "virtual:t-printer".
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);
        context.settings.model = model;
        context.settings.port = FirstPort;
        context.settings.transportPrinterInstalled = true;
        // The rig keeps ownership and the context gets a bare pointer; a further call destroys the
        // previous driver. The captured this is one reason the rig must not be copied.
        context.createDriver = [this](Model m) -> OMRScanner* {
            if (m == ModelCorvan21USB)
                driver = std::make_unique<Corvan21USB>();
            else
                driver = std::make_unique<Corvan15USB>();
            return driver.get();
        };
        context.pause = [](int) {};
    }
    ~SimulatedUSBRig() {
        // The driver goes first, while the simulator and the port overrides it works through still
        // exist.
        driver.reset();
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
    }
    SimulatedUSBRig(const SimulatedUSBRig&) = delete;
    SimulatedUSBRig& operator=(const SimulatedUSBRig&) = delete;

    USBSimulator& Sim() { return *sim; }

    UtilityContext context;
    std::unique_ptr<OMRScanner> driver;

private:
    std::unique_ptr<USBSimulator> sim;
};
