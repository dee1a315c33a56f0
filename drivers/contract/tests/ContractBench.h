// A driver module from the factory wired to a simulated scanner of the same model, whatever its
// link: the RS-232 bench on a virtual line, or the four controller lines of a USB scanner. The
// contract suite asks it for what differs by link (how to open, which operations the family
// offers, how to tell that nothing reached the scanner).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drivers/serial/SerialPort.h"
#include "markhub/OMRFactory.h"
#include "models/ModelCatalogue.h"
#include "simulator/usb/USBSimulator.h"
#include "testsupport/RS232DriverBench.h"

// One driver operation, named for the failure message.
struct ContractOp {
    const char* name;
    std::function<void()> call;
};

class ContractBench {
public:
    virtual ~ContractBench() = default;
    // The first open on the configured port(s); OpenAt tries another first port.
    virtual void Open() = 0;
    virtual void OpenAt(int port) = 0;
    virtual void AddSheet(const SimulatedSheet& sheet) = 0;
    // The simulated scanner itself, for what an operator does at it.
    virtual SimulatedScanner& Sim() = 0;
    // How much of the host's traffic the scanner has taken; unchanged when nothing was sent.
    virtual size_t Taken() = 0;
    // The family's operations that need an open driver (each with an argument it would refuse,
    // where it has one, since the open check comes first), those with an argument outside its
    // range on an open driver, and those the family does not offer.
    virtual std::vector<ContractOp> NeedOpen() = 0;
    virtual std::vector<ContractOp> OutOfRange() = 0;
    virtual std::vector<ContractOp> NotOffered() = 0;

    OMRScanner* Driver() const { return driver; }
    // A new driver of the same model from the factory, which destroys the one before.
    void Recreate() { driver = Factory().Create(model); }

protected:
    explicit ContractBench(Model model) : model(model) {}
    virtual OMRFactory& Factory() = 0;
    Model model;
    OMRScanner* driver = nullptr;
};

class RS232ContractBench : public ContractBench {
public:
    explicit RS232ContractBench(Model model) : ContractBench(model), bench(model, false) { driver = bench.driver; }
    ~RS232ContractBench() override { bench.driver = driver; }
    void Open() override { driver->Open(0, PortSettings{}); }
    void OpenAt(int port) override { driver->Open(port, PortSettings{}); }
    void AddSheet(const SimulatedSheet& sheet) override { bench.sim->Deck().Add(sheet); }
    SimulatedScanner& Sim() override { return *bench.sim; }
    size_t Taken() override {
        bench.driver = driver;
        // Each count is taken after a status round trip ("s3"), which is not counted.
        const size_t all = bench.Mark();
        return all - 2 * ++roundTrips;
    }
    std::vector<ContractOp> NeedOpen() override;
    std::vector<ContractOp> OutOfRange() override;
    std::vector<ContractOp> NotOffered() override;

private:
    OMRFactory& Factory() override { return bench.factory; }
    DriverBench bench;
    size_t roundTrips = 0;
    uint8_t buffer[64] = {};
    uint32_t count = 0;
};

class USBContractBench : public ContractBench {
public:
    static constexpr int FirstPort = 4;  // COM5..COM8

    explicit USBContractBench(Model model) : ContractBench(model) {
        static std::atomic<int> serial{0};
        const std::string base = "usb-contract-" + std::to_string(serial++);
        std::string names[4];
        for (int i = 0; i < 4; ++i) {
            names[i] = base + "-" + std::to_string(i);
            PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);
        }
        sim = CreateUSBSimulator(model, names, "", USBSimulatorOptions{});
        driver = factory.Create(model);
    }
    ~USBContractBench() override {
        if (driver != nullptr) driver->Close();
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
    }
    void Open() override { driver->OpenUSB(FirstPort, false); }
    void OpenAt(int port) override { driver->OpenUSB(port, false); }
    void AddSheet(const SimulatedSheet& sheet) override { sim->Deck().Add(sheet); }
    SimulatedScanner& Sim() override { return *sim; }
    size_t Taken() override {
        size_t n = 0;
        for (int c = 0; c < 4; ++c) n += sim->Commands(c).size();
        return n;
    }
    std::vector<ContractOp> NeedOpen() override;
    std::vector<ContractOp> OutOfRange() override;
    std::vector<ContractOp> NotOffered() override;

private:
    OMRFactory& Factory() override { return factory; }
    OMRFactory factory;
    std::unique_ptr<USBSimulator> sim;
    uint8_t buffer[64] = {};
    uint32_t count = 0;
};

inline std::unique_ptr<ContractBench> MakeContractBench(Model model) {
    if (IsUSBModel(model)) return std::make_unique<USBContractBench>(model);
    return std::make_unique<RS232ContractBench>(model);
}
