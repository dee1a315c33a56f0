// The serial channel's costs: what a read that times out after 1 s spends in CPU and how
// late it returns, and what ReadByte costs per byte with data waiting.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <memory>
#include <vector>

#include "testsupport/PtyPair.h"
#include "drivers/serial/SerialPort.h"
#include "drivers/serial/VirtualLine.h"

namespace {

using Clock = std::chrono::steady_clock;

// Measures a port's reads over two kinds of link, an in-process virtual line and a pseudo-terminal
// pair. Each benchmark maps a port index of its own to its link before it opens the port under
// that index, and the link outlives the port. The timeout pair shares TimeoutRead, where nothing
// is sent; the ReadByte pair writes a new block whenever the last one is used up. The CPU clock
// here covers all threads of the process.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// One ReadByte(1000) with nothing arriving, per iteration.
void TimeoutRead(benchmark::State& state, int index) {
    SerialPort port;
    port.Open(index, SerialSettings{});
    double cpu = 0, late = 0, worstLate = 0;
    for (auto _ : state) {
        const double cpuBefore = CpuMs();
        const auto start = Clock::now();
        // The timeout is the expected result, so it is swallowed; another exception type would end
        // the benchmark.
        try {
            port.ReadByte(1000);
        } catch (const OMRScanner::DeviceReadTimeout&) {
        }
        // A return after 1003.2 ms counts as 3.2 ms late; an early return gives a negative value,
        // which lowers the average but leaves the worst at 0 or above.
        const double lateMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count() - 1000.0;
        cpu += CpuMs() - cpuBefore;
        late += lateMs;
        if (lateMs > worstLate) worstLate = lateMs;
    }
    state.counters["cpu_ms"] = cpu / static_cast<double>(state.iterations());
    state.counters["late_ms"] = late / static_cast<double>(state.iterations());
    state.counters["worst_late_ms"] = worstLate;
}

void BM_TimeoutRead_VirtualLine(benchmark::State& state) {
    auto line = VirtualLine::Create("bench-timeout");
    PortTable::SetOverride(0, "virtual:bench-timeout");
    TimeoutRead(state, 0);
}
// Each iteration waits about a second, so the count is fixed at five.
BENCHMARK(BM_TimeoutRead_VirtualLine)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TimeoutRead_Tty(benchmark::State& state) {
    PtyPair pty;
    PortTable::SetOverride(1, pty.SlavePath());
    TimeoutRead(state, 1);
}
BENCHMARK(BM_TimeoutRead_Tty)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// ReadByte with data waiting; the queue is refilled in blocks, which is part of the cost.
void BM_ReadByte_VirtualLine(benchmark::State& state) {
    auto line = VirtualLine::Create("bench-readbyte");
    PortTable::SetOverride(2, "virtual:bench-readbyte");
    SerialPort port;
    port.Open(2, SerialSettings{});
    std::vector<uint8_t> block(65536, 0xA5);
    size_t left = 0;
    for (auto _ : state) {
        if (left == 0) {
            line->DeviceEnd().Write(block.data(), block.size());
            // The bytes still queued are counted here, not asked of the port, which relies on the
            // write taking the whole block.
            left = block.size();
        }
        benchmark::DoNotOptimize(port.ReadByte(100));
        --left;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadByte_VirtualLine);

void BM_ReadByte_Tty(benchmark::State& state) {
    PtyPair pty;
    PortTable::SetOverride(3, pty.SlavePath());
    SerialPort port;
    port.Open(3, SerialSettings{});
    // The same thread sends and then reads, so a block has to fit in what the pseudo-terminal can
    // buffer; hence far less than the virtual line's 65536.
    std::vector<uint8_t> block(2048, 0x5A);
    size_t left = 0;
    for (auto _ : state) {
        if (left == 0) {
            pty.Send(block.data(), block.size());
            left = block.size();
        }
        benchmark::DoNotOptimize(port.ReadByte(1000));
        --left;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReadByte_Tty);

}  // namespace

BENCHMARK_MAIN();
