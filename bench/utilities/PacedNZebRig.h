// The rig of the service program's link and download benchmarks: a virtual Corvan 15/16 with the
// N-ZEB board on the paced line (153600 baud), its four controllers on the ports from COM3 on,
// opened through the factory's driver. Closing it closes the driver and gives the ports back.
#pragma once

#include <memory>
#include <string>

#include "markhub/OMRFactory.h"
#include "drivers/interface/ScannerController.h"
#include "drivers/serial/SerialPort.h"
#include "simulator/usb/USBSimulator.h"

// The virtual scanner alone, on the ports from COM3 on (for a run that opens them itself, as the
// program does); the ports are given back when it goes.
class PacedNZebLines {
public:
    static constexpr int FirstPort = 2;  // COM3

    // stem names the virtual lines ("<stem>-bed", "<stem>-top", ...), one stem per benchmark;
    // fiberLoopback loops the heads' fiber-optic lines back.
    explicit PacedNZebLines(const std::string& stem, bool fiberLoopback = false) {
        const std::string names[4] = {stem + "-bed", stem + "-top", stem + "-bottom", stem + "-printer"};
        USBSimulatorOptions options;
        options.nZeb = true;
        options.paced = true;
        options.fiberLoopback = fiberLoopback;
        simulator = CreateUSBSimulator(ModelCorvan15USB, names, "", options);
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);
    }
    ~PacedNZebLines() {
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
    }
    PacedNZebLines(const PacedNZebLines&) = delete;
    PacedNZebLines& operator=(const PacedNZebLines&) = delete;

    USBSimulator& Simulator() { return *simulator; }

private:
    std::unique_ptr<USBSimulator> simulator;
};

// The lines with the factory's driver open on them.
class PacedNZebRig {
public:
    explicit PacedNZebRig(const std::string& stem, bool fiberLoopback = false) : lines(stem, fiberLoopback) {
        driver = factory.Create(ModelCorvan15USB);
        driver->OpenUSB(PacedNZebLines::FirstPort, false);
    }
    ~PacedNZebRig() { driver->Close(); }
    PacedNZebRig(const PacedNZebRig&) = delete;
    PacedNZebRig& operator=(const PacedNZebRig&) = delete;

    USBSimulator& Simulator() { return lines.Simulator(); }
    ScannerController& Controller(int index) { return *driver->GetController(index); }

private:
    PacedNZebLines lines;
    OMRFactory factory;
    OMRScanner* driver = nullptr;
};
