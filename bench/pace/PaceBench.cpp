// Sheets an hour each kind of simulated scanner delivers paced as a real one: every byte at the
// host's line settings, every sheet the model's transport time on top. The host reads the sample
// template's read verification deck sheet after sheet through the driver module, set up as Vetra
// sets the model up (RS-232: Vetra's default line, 38400 baud, 7 data bits, odd parity, 2 stop
// bits; USB: the board's own line). The README's figures come from here:
//   build/release/bin/bench_pace --benchmark_min_time=20s
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "drivers/serial/SerialPort.h"
#include "markhub/OMRFactory.h"
#include "models/ModelCatalogue.h"
#include "simulator/rs232/RS232Simulator.h"
#include "simulator/usb/USBSimulator.h"
#include "vetra/demo/VerificationDemoDeck.h"

namespace {

constexpr int FirstUSBPort = 2;
constexpr uint32_t Thickness = 4;

std::vector<SimulatedSheet> SampleDeck() {
    DemoDeckOptions options;
    options.sheetCount = 50;
    options.thickness = Thickness;
    return BuildDemoDeckFromFile(VETRA_TEMPLATES_DIR "/Desktst.tpl", options).sheets;
}

struct Rig {
    Rig(Model model, bool nZeb, int baudIndex) {
        const std::string name = "pacebench-" + std::to_string(static_cast<int>(model)) + (nZeb ? "n" : "e");
        if (IsUSBModel(model)) {
            std::string names[4];
            for (int i = 0; i < 4; ++i) {
                names[i] = name + "-" + std::to_string(i);
                PortTable::SetOverride(FirstUSBPort + i, "virtual:" + names[i]);
                ports.push_back(FirstUSBPort + i);
            }
            USBSimulatorOptions options;
            options.nZeb = nZeb;
            auto usb = CreateUSBSimulator(model, names, "", options);
            sim = std::move(usb);
        } else {
            sim = CreateRS232Simulator(model, name);
            PortTable::SetOverride(0, "virtual:" + name);
            ports.push_back(0);
        }
        sim->SetPaced(true);
        driver = factory.Create(model);
        const SetUpKind setUp = ModelEntryOf(model).setUp;
        if (IsUSBModel(model)) {
            driver->OpenUSB(FirstUSBPort, false);
            driver->SuppressHeadBreak(true);
            driver->FlushTransport(-1);
            driver->SetPrePick(true);
            driver->SetThicknessLimits(Thickness - 2, Thickness + 2);
        } else {
            driver->Open(0, PortSettings{baudIndex, 0, 1, 1});
            driver->FlushTransport(-1);
            if (setUp == SetUpKind::Series8) driver->SetManualFeed(0);
            driver->SetThicknessMode(0);
            driver->SetScanMode(4);
            if (setUp == SetUpKind::Lucen) {
                driver->SetReadMode(5);
                driver->SetFormType(0);
            }
            driver->SetPrintInverted(0);
        }
        driver->SetReady(true);
    }
    ~Rig() {
        driver->Close();
        for (int port : ports) PortTable::SetOverride(port, "");
    }
    OMRFactory factory;
    std::unique_ptr<SimulatedScanner> sim;
    OMRScanner* driver = nullptr;
    std::vector<int> ports;
};

// Sheet after sheet from the deck, refilled when empty.
void ReadSheets(benchmark::State& state, Rig& rig, const std::vector<SimulatedSheet>& deck) {
    auto record = std::make_unique<SheetRecord>();
    double wall = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (rig.sim->Deck().Size() == 0) rig.sim->Deck().Set(deck);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        rig.driver->ReadSheet(record.get(), 1, false);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_per_sheet"] = wall / n * 1e3;
    state.counters["sheets_per_hour"] = wall > 0 ? n * 3600.0 / wall : 0;
}

// Arguments: model, N-ZEB board (USB), baud rate index (RS-232).
void BM_PacedSheets(benchmark::State& state) {
    const auto model = static_cast<Model>(state.range(0));
    Rig rig(model, state.range(1) != 0, static_cast<int>(state.range(2)));
    const std::vector<SimulatedSheet> deck = SampleDeck();
    if (deck.empty()) {
        state.SkipWithError("the sample template did not load");
        return;
    }
    ReadSheets(state, rig, deck);
    state.SetLabel(ModelEntryOf(model).text);
}
BENCHMARK(BM_PacedSheets)
    ->ArgNames({"model", "nzeb", "baud"})
    ->Args({ModelCorvan4, 0, 5})       // series-2
    ->Args({ModelCorvan8, 0, 5})       // series-8
    ->Args({ModelCorvanLucen4, 0, 5})  // Lucen
    ->Args({ModelCorvanLucen4, 0, 8})  // Lucen at 115200 baud: the line sets the pace
    ->Args({ModelCorvan15USB, 1, 0})   // N-ZEB board, 153600 baud
    ->Args({ModelCorvan15USB, 0, 0})   // earlier board, 76800 baud
    ->Args({ModelCorvan21USB, 1, 0})
    ->Args({ModelCorvan21USB, 0, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The service program's head calibration: the calibration deck face up in raw read mode (one byte
// a cell) on the N-ZEB board, as its "Scanning..." window reads it.
void BM_PacedCalibrationSheets(benchmark::State& state) {
    Rig rig(ModelCorvan15USB, true, 0);
    rig.driver->SetReadMode(2);
    const std::vector<SimulatedSheet> deck = CalibrationDeck(true);
    ReadSheets(state, rig, deck);
}
BENCHMARK(BM_PacedCalibrationSheets)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
