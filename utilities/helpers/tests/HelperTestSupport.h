// A virtual USB scanner with the real driver opened on it, for the helpers' tests.
#pragma once

#include <QApplication>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "drivers/serial/SerialPort.h"
#include "drivers/usb/USBScannerDriver.h"
#include "simulator/usb/USBSimulator.h"

// Model 10USB has no driver module; its paths are reached with this one.
class HelperTest10USB : public USBScannerDriver {
public:
    HelperTest10USB() : USBScannerDriver({ModelCorvan10, 500}) {}
    int GetBedStatus10(uint8_t* status10) override { return BedStatus(status10); }

protected:
    int ModelBedStatus(uint8_t* status10) override { return BedStatus(status10); }
};

inline std::unique_ptr<OMRScanner> MakeHelperDriver(Model model) {
    switch (model) {
    case ModelCorvan10: return std::make_unique<HelperTest10USB>();
    case ModelCorvan21USB: return std::make_unique<Corvan21USB>();
    default: return std::make_unique<Corvan15USB>();
    }
}

struct SimulatedScanner4 {
    static constexpr int FirstPort = 12;  // "COM13": clear of the other tests' ports

    // open false: the driver is left closed, for an operation that opens its own connection.
    explicit SimulatedScanner4(Model model, bool nZeb = true, bool open = true) {
        static std::atomic<int> serial{0};
        const std::string tag = "helpers-" + std::to_string(serial++) + "-";
        const std::string names[4] = {tag + "bed", tag + "top", tag + "bottom", tag + "printer"};
        USBSimulatorOptions options;
        options.nZeb = nZeb;
        sim = CreateUSBSimulator(model, names, "", options);
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);
        driver = MakeHelperDriver(model);
        if (open) driver->OpenUSB(FirstPort, false);
    }
    ~SimulatedScanner4() {
        driver->Close();
        driver.reset();
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
    }
    std::vector<USBWriteRecord> RegisterWrites(int controller, uint16_t reg) const {
        std::vector<USBWriteRecord> out;
        for (const auto& w : sim->Writes(controller))
            if (!w.toMemory && w.start == reg) out.push_back(w);
        return out;
    }

    std::unique_ptr<USBSimulator> sim;
    std::unique_ptr<OMRScanner> driver;
};

// Runs the event loop until pred holds; false after the bound.
inline bool WaitFor(const std::function<bool()>& pred, int ms = 10000) { return QTest::qWaitFor(pred, ms); }

inline void HelperApp() {
    static int argc = 1;
    static char name[] = "utilities_helpers_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
}
