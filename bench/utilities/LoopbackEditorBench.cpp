// The register editor and the loopback test on the paced virtual N-ZEB scanner at 153600 baud,
// through the factory's driver: a screen of 16 lines read into the editor's cache, and one pass
// of the fiber-optic loopback test (four blocks of 1024 bytes through the looped lines).
// Counters: wall time against the wire time of the bytes on the critical path (10 bits a byte).
//
// The waits of the virtual line end when each byte is due; the kernel's default timer slack
// (50 us) would stretch every wait of a request-reply exchange by that much, which a serial
// driver does not do: the benchmark runs with a slack of 1 us (inherited by the simulator).
#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <chrono>
#include <memory>
#include <string>

#include "utilities/editor/ControllerByteCache.h"
#include "utilities/worker/DialogWorker.h"
#include "utilities/loopback/LoopbackTest.h"
#include "bench/utilities/PacedNZebRig.h"

namespace {

constexpr double ByteSeconds = 10.0 / 153600;

// A slack of 1 us (see above), set before the rig so the simulator's threads inherit it.
void FineTimerSlack() { ::prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0); }

void BM_EditorScreenOf16LinesPacedNZeb(benchmark::State& state) {
    FineTimerSlack();
    PacedNZebRig rig("bench-editor");
    ControllerByteCache cache([&](int i) -> ScannerController& { return rig.Controller(i); }, 0,
                              ControllerByteCache::Memory);
    double wall = 0;
    for (auto _ : state) {
        cache.Clear();
        const auto start = std::chrono::steady_clock::now();
        for (unsigned a = 0x1000; a < 0x1100; ++a) benchmark::DoNotOptimize(cache.Fetch(a));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (cache.TakeError()) state.SkipWithError("a line could not be read");
    }
    // A line: set-address (command and its acknowledgement, the address and the end byte), then per
    // byte the command, its acknowledgement and the byte; each end byte overlaps the next command.
    const double wire = 16 * (6 + 16 * 4) * ByteSeconds;
    const double n = static_cast<double>(state.iterations());
    state.counters["wall_ms"] = 1000 * wall / n;
    state.counters["wire_ms"] = 1000 * wire;
    state.counters["wall_over_wire"] = wall / n / wire;
}
BENCHMARK(BM_EditorScreenOf16LinesPacedNZeb)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_FiberLoopbackPassMode1PacedNZeb(benchmark::State& state) {
    FineTimerSlack();
    PacedNZebRig rig("bench-fiber", true);
    LoopbackRunner runner([&](int i) -> ScannerController& { return rig.Controller(i); }, FiberOptic);
    uint32_t failCount = 0;
    double wall = 0;
    uint32_t pass = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const LoopbackPass p = runner.RunPass(++pass, failCount);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!p.errorText.empty()) state.SkipWithError(p.errorText.c_str());
    }
    // Four blocks, each on the sending line and, one byte behind, on the receiving line.
    const double wire = 4 * (1024 + 1) * ByteSeconds;
    const double n = static_cast<double>(state.iterations());
    state.counters["wall_ms"] = 1000 * wall / n;
    state.counters["wire_ms"] = 1000 * wire;
    state.counters["wall_over_wire"] = wall / n / wire;
}
BENCHMARK(BM_FiberLoopbackPassMode1PacedNZeb)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
