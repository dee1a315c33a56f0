// The A/D display's poll against the unpaced virtual scanner (every answer at once), through the
// factory's driver: the share of one core the display's poll thread uses, the same for the whole
// process (with the simulator's threads), and the cycles it makes. The poll's floor keeps it from spinning.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "utilities/helpers/BedRoutines.h"
#include "markhub/OMRFactory.h"
#include "drivers/serial/SerialPort.h"
#include "simulator/usb/USBSimulator.h"

namespace {

constexpr int FirstPort = 2;

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

void BM_AdDisplayPollUnpaced(benchmark::State& state) {
    const std::string tag = "bench-ad" + std::to_string(state.range(0));
    const std::string names[4] = {tag + "-bed", tag + "-top", tag + "-bottom", tag + "-printer"};
    USBSimulatorOptions options;
    options.paced = false;
    auto sim = CreateUSBSimulator(ModelCorvan15USB, names, "", options);
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);
    OMRFactory factory;
    OMRScanner* driver = factory.Create(ModelCorvan15USB);
    driver->OpenUSB(FirstPort, false);
    AdPoller poller(*driver->GetController(0), ModelCorvan15USB);
    double cpu = 0, pollCpu = 0, wall = 0;
    long cycles = 0;
    for (auto _ : state) {
        std::atomic<bool> running{true};
        const auto start = std::chrono::steady_clock::now();
        const double cpu0 = ProcessCpuSeconds();
        const double poll0 = ThreadCpuSeconds();
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            running = false;
        });
        PollWhile(running, std::chrono::milliseconds(state.range(0)), [&] {
            poller.Cycle(false);  // the solenoid write every cycle, as on 15USB
            ++cycles;
        });
        pollCpu += ThreadCpuSeconds() - poll0;
        stopper.join();
        cpu += ProcessCpuSeconds() - cpu0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["display_core_pct"] = 100.0 * pollCpu / wall;  // the display's poll thread
    state.counters["process_core_pct"] = 100.0 * cpu / wall;      // with the simulator's threads
    state.counters["cycles_per_s"] = static_cast<double>(cycles) / wall;
    driver->Close();
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
}
// Argument: the floor in ms (the display uses PollFloor; 0 shows the loop without it).
BENCHMARK(BM_AdDisplayPollUnpaced)
    ->Arg(PollFloor.count())
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
