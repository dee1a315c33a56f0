// The A/D display's poll against the unpaced virtual scanner (every answer at once), through the
// factory's driver: the share of one core the whole process uses (poll thread and simulator),
// and the cycles it makes. The poll's floor keeps it from spinning.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "BedRoutines.h"
#include "OMRFactory.h"
#include "SerialPort.h"
#include "USBSimulator.h"

namespace {

constexpr int FirstPort = 2;

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void BM_AdDisplayPollUnpaced(benchmark::State& state) {
    const std::string names[4] = {"bench-ad-bed", "bench-ad-top", "bench-ad-bottom", "bench-ad-printer"};
    USBSimulatorOptions options;
    options.paced = false;
    auto sim = CreateUSBSimulator(ModelCorvan15USB, names, "", options);
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);
    OMRFactory factory;
    OMRScanner* driver = factory.Create(ModelCorvan15USB);
    driver->OpenUSB(FirstPort, false);
    AdPoller poller(*driver->GetController(0), ModelCorvan15USB);
    double cpu = 0, wall = 0;
    long cycles = 0;
    for (auto _ : state) {
        std::atomic<bool> running{true};
        const auto start = std::chrono::steady_clock::now();
        const double cpu0 = ProcessCpuSeconds();
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            running = false;
        });
        PollWhile(running, PollFloor, [&] {
            poller.Cycle(false);  // the solenoid write every cycle, as on 15USB
            ++cycles;
        });
        stopper.join();
        cpu += ProcessCpuSeconds() - cpu0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["core_share_pct"] = 100.0 * cpu / wall;
    state.counters["cycles_per_s"] = static_cast<double>(cycles) / wall;
    driver->Close();
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
}
BENCHMARK(BM_AdDisplayPollUnpaced)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
