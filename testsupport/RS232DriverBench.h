// A driver from the factory wired to a simulated scanner of the same model on a virtual line.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "markhub/OMRFactory.h"
#include "simulator/rs232/RS232Simulator.h"
#include "drivers/serial/SerialPort.h"

// Runs a driver against a simulated scanner in one process and lets a test check the bytes the
// driver sent. A DriverBench looks up its model's row in allModels, creates the simulator on a
// virtual line of its own, points port 0 at that line and opens the driver there. A test takes a
// Mark, calls the driver and passes the mark to SentSince, whose result it can compare with
// sequences put together by Bytes and operator+.
struct ModelFacts {
    const char* name;
    Model model;
    enum Family { Lucen, Series8, Series2 } family;
    enum Feed { Automatic, Manual, FromStatus } feed;
    bool waitsForSheet;
    int sheetTimeoutMs;
    // GetReaderOption for status byte 2 = 0..7.
    int readerOption[8];
    bool opticalCharacterReader;
    bool selectStacker;
};

// The model facts as the scanners define them.
inline const ModelFacts allModels[] = {
    {"CorvanLucen2",
     ModelCorvanLucen2,
     ModelFacts::Lucen,
     ModelFacts::Manual,
     true,
     5000,
     {0, 0, 2, 2, 0, 0, 2, 2},
     false,
     true},
    {"CorvanLucen4",
     ModelCorvanLucen4,
     ModelFacts::Lucen,
     ModelFacts::Automatic,
     false,
     5000,
     {0, 0, 2, 2, 0, 0, 2, 2},
     false,
     true},
    {"Corvan2",
     ModelCorvan2,
     ModelFacts::Series2,
     ModelFacts::Manual,
     true,
     5000,
     {0, 0, 2, 2, 0, 0, 2, 2},
     false,
     true},
    {"Corvan3",
     ModelCorvan3,
     ModelFacts::Series2,
     ModelFacts::Automatic,
     false,
     5000,
     {0, 0, 2, 2, 0, 0, 2, 2},
     false,
     true},
    {"Corvan4",
     ModelCorvan4,
     ModelFacts::Series2,
     ModelFacts::Automatic,
     false,
     5000,
     {0, 0, 2, 2, 0, 0, 2, 2},
     false,
     true},
    {"PellamScore",
     ModelPellamScore,
     ModelFacts::Series2,
     ModelFacts::Manual,
     true,
     5000,
     {0, 0, 2, 2, 0, 0, 2, 2},
     false,
     true},
    {"Corvan8",
     ModelCorvan8,
     ModelFacts::Series8,
     ModelFacts::FromStatus,
     true,
     10000,
     {0, 1, 2, 1, 3, 1, 2, 1},
     true,
     true},
    {"Corvan6",
     ModelCorvan6,
     ModelFacts::Series8,
     ModelFacts::FromStatus,
     true,
     10000,
     {0, 1, 2, 1, 0, 1, 2, 1},
     false,
     false},
};

// The reference points into the static table, so a bench can keep it for its whole life. A model
// without a row throws.
inline const ModelFacts& FactsOf(Model model) {
    for (const ModelFacts& f : allModels)
        if (f.model == model) return f;
    throw std::logic_error("not an RS-232 model");
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique,
// which binds the name column of allModels.
inline std::string ModelTestName(const testing::TestParamInfo<Model>& info) { return FactsOf(info.param).name; }

class DriverBench {
public:
    explicit DriverBench(Model model, bool open = true) : facts(FactsOf(model)) {
        // The counter is shared by the benches of the process, so two for one model get different
        // lines, such as rs232-bench-Corvan8-0 and rs232-bench-Corvan8-1.
        static std::atomic<int> serial{0};
        lineName = std::string("rs232-bench-") + facts.name + "-" + std::to_string(serial++);
        sim = CreateRS232Simulator(model, lineName);
        // The override has to be in place before Open, which uses port 0.
        PortTable::SetOverride(0, "virtual:" + lineName);
        driver = factory.Create(model);
        if (open) Open();
    }
    ~DriverBench() {
        // Closing in the destructor body happens while sim and factory still exist; members are
        // destroyed only afterwards.
        if (driver != nullptr) driver->Close();
        PortTable::SetOverride(0, "");
    }
    void Open() { driver->Open(0, PortSettings{}); }
    void Reopen() {
        driver->Close();
        Open();
    }

    // A status round trip: the scanner handles bytes in order, so everything sent before
    // has been taken once the reply is back.
    void Sync() {
        uint8_t page3[4];
        driver->GetStatusPage3(page3);
    }
    size_t Mark() {
        Sync();
        return sim->Received().size();
    }
    // The host bytes sent after `mark`, up to the synchronising query.
    std::vector<uint8_t> SentSince(size_t mark) {
        // With a mark of 10 and three bytes sent since, Sync brings the total to 15, the resize
        // cuts it to 13, and bytes 10 to 12 are returned.
        Sync();
        auto all = sim->Received();
        all.resize(all.size() - 2);  // the "s3" of Sync
        // The min keeps the start within the list, so a mark beyond its end gives an empty result.
        return std::vector<uint8_t>(all.begin() + static_cast<long>(std::min(mark, all.size())), all.end());
    }

    const ModelFacts& facts;
    std::string lineName;
    OMRFactory factory;
    std::unique_ptr<RS232Simulator> sim;
    OMRScanner* driver = nullptr;
};

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}
inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
// The left operand is taken by value, so appending to it leaves the caller's vector unchanged.
inline std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
