// Sheet reads of the USB drivers against the virtual USB scanner, through the factory.
// Paced: the reading thread's CPU as a share of the read's wall time (the wire sets the pace).
// Unpaced: the host's own cost per sheet.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <string>

#include "markhub/OMRFactory.h"
#include "drivers/serial/SerialPort.h"
#include "simulator/usb/USBSimulator.h"

namespace {

// Port numbers count from zero, so 2 is COM3; the rig takes 2 to 5.
constexpr int FirstPort = 2;

// Counts only the calling thread, so work on the simulator's own threads stays out. Only the
// difference between two readings on the same thread is meaningful.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Both sides get tms rows of 48 levels from 0 to 15 in a diagonal pattern, shifted by one on the
// second side: row 2, cell 15 is 17 % 16 = 1 on side 0 and 18 % 16 = 2 on side 1.
SimulatedSheet Sheet(int tms) {
    SimulatedSheet s;
    s.record.Clear();
    for (int side = 0; side < 2; ++side) {
        s.record.Side(side).tmCount = static_cast<uint32_t>(tms);
        for (int t = 0; t < tms; ++t)
            for (int c = 0; c < 48; ++c) s.record.Side(side).rows[t][c] = static_cast<uint8_t>((t + c + side) % 16);
    }
    s.record.optionTextLength = 1;
    s.record.thickness = 4;
    return s;
}

// The overrides and the simulator must be in place before OpenUSB, which is given only a port
// number. The driver pointer comes from the factory and is not deleted here; the destructor closes
// it while sim still exists, since members are destroyed after the body has run.
struct Rig {
    Rig(bool nZeb, bool paced, const char* name) {
        std::string names[4];
        for (int i = 0; i < 4; ++i) {
            names[i] = std::string(name) + std::to_string(i);
            PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);
        }
        USBSimulatorOptions options;
        options.nZeb = nZeb;
        options.paced = paced;
        sim = CreateUSBSimulator(ModelCorvan21USB, names, "", options);
        driver = factory.Create(ModelCorvan21USB);
        driver->OpenUSB(FirstPort, false);
        driver->SetReady(true);
        driver->SetReadMode(1);
    }
    ~Rig() {
        driver->Close();
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
    }
    OMRFactory factory;
    std::unique_ptr<USBSimulator> sim;
    OMRScanner* driver = nullptr;
};

// Paced at 153600 baud (N-ZEB) or 76800 (earlier board), both heads, read mode 1.
void BM_PacedSheetRead(benchmark::State& state) {
    const bool nZeb = state.range(0) != 0;
    const int tms = static_cast<int>(state.range(1));
    Rig rig(nZeb, true, nZeb ? "usbbench-paced-n" : "usbbench-paced-e");
    const SimulatedSheet sheet = Sheet(tms);
    auto record = std::make_unique<SheetRecord>();
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        // Loading stays out of the library's timing. One sheet goes in for each read.
        state.PauseTiming();
        rig.sim->Deck().Add(sheet);
        state.ResumeTiming();
        const double cpuBefore = ThreadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        rig.driver->ReadSheet(record.get(), 1, false);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += ThreadCpuSeconds() - cpuBefore;
    }
    const double n = static_cast<double>(state.iterations());
    // For example, 10 sheets with 2.5 s of wall time and 0.05 s of CPU give 250 ms and 5 ms per
    // sheet, and 2 percent.
    state.counters["wall_ms_per_sheet"] = wall / n * 1e3;
    state.counters["cpu_ms_per_sheet"] = cpu / n * 1e3;
    state.counters["cpu_pct_of_wall"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_PacedSheetRead)
    ->Args({1, 60})
    ->Args({1, 256})
    ->Args({0, 60})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

// Unpaced: how much of a core one sheet costs the host (driver, links, decoding).
void BM_UnpacedHostOverhead(benchmark::State& state) {
    const bool nZeb = state.range(0) != 0;
    const int tms = static_cast<int>(state.range(1));
    // With no fixed iteration count the library may call this function several times; each call
    // builds a new rig on the same ports and names, so the previous one must have let go of them.
    Rig rig(nZeb, false, nZeb ? "usbbench-fast-n" : "usbbench-fast-e");
    const SimulatedSheet sheet = Sheet(tms);
    auto record = std::make_unique<SheetRecord>();
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.sim->Deck().Add(sheet);
        state.ResumeTiming();
        const double before = ThreadCpuSeconds();
        rig.driver->ReadSheet(record.get(), 1, false);
        cpu += ThreadCpuSeconds() - before;
    }
    state.counters["cpu_us_per_sheet"] = cpu / static_cast<double>(state.iterations()) * 1e6;
}
BENCHMARK(BM_UnpacedHostOverhead)->Args({1, 60})->Args({1, 256})->Args({0, 60})->Unit(benchmark::kMillisecond);

}  // namespace
