// The rig of the service program's link benchmarks: a virtual Corvan 15/16 with the N-ZEB board
// on the paced line (153600 baud), its four controllers on the ports from COM3 on, opened
// through the factory's driver. Closing it closes the driver and gives the ports back.
#pragma once

#include <memory>
#include <string>

#include "markhub/OMRFactory.h"
#include "drivers/interface/ScannerController.h"
#include "drivers/serial/SerialPort.h"
#include "simulator/usb/USBSimulator.h"

class PacedNZebRig {
public:
    // stem names the virtual lines ("<stem>-bed", "<stem>-top", ...), one stem per benchmark.
    explicit PacedNZebRig(const std::string& stem) {
        const std::string names[4] = {stem + "-bed", stem + "-top", stem + "-bottom", stem + "-printer"};
        USBSimulatorOptions options;
        options.nZeb = true;
        options.paced = true;
        simulator = CreateUSBSimulator(ModelCorvan15USB, names, "", options);
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);
        driver = factory.Create(ModelCorvan15USB);
        driver->OpenUSB(FirstPort, false);
    }
    ~PacedNZebRig() {
        driver->Close();
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
    }
    PacedNZebRig(const PacedNZebRig&) = delete;
    PacedNZebRig& operator=(const PacedNZebRig&) = delete;

    USBSimulator& Simulator() { return *simulator; }
    ScannerController& Controller(int index) { return *driver->GetController(index); }

private:
    static constexpr int FirstPort = 2;  // COM3
    std::unique_ptr<USBSimulator> simulator;
    OMRFactory factory;
    OMRScanner* driver = nullptr;
};
