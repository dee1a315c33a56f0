// Calibration: the conversion table from four two-sided deck records (average and walk), and a
// 3008-byte conversion table written to a head of the virtual N-ZEB scanner on the paced line at
// 153600 baud through the factory's driver, against the time its bytes take on the wire.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "utilities/calibration/CalibrationMath.h"
#include "bench/utilities/PacedNZebRig.h"

using namespace Calibration;

namespace {

void BM_ConversionTableFromFourRecords(benchmark::State& state) {
    const std::vector<SimulatedSheet> deck = CalibrationDeck(true, 5);
    const int side = SideOf(Head::Top);
    for (auto _ : state) {
        const DeckRows averaged = AverageRecords({&deck[1].record.Side(side), &deck[2].record.Side(side),
                                                  &deck[3].record.Side(side), &deck[4].record.Side(side)});
        ConversionTable table = BuildConversionTable(averaged, Head::Top);
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_ConversionTableFromFourRecords)->Unit(benchmark::kMicrosecond);

void BM_ConversionTableDownloadPacedNZeb(benchmark::State& state) {
    PacedNZebRig rig("bench-tb");
    ScannerController& top = rig.Controller(1);
    std::vector<uint8_t> table(ConversionTableSize);
    for (size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i * 13);
    double wall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        top.WriteMemoryBlock(0xE000, table.data(), table.size());
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (rig.Simulator().Memory(1, 0xE000, table.size()) != table) state.SkipWithError("memory differs from the table");
    // On the wire: the framed set-address (prefix, command, two address bytes) and its end byte,
    // the framed write command and its acknowledgement, the count word, the table, the end byte.
    const double wireBytes = 4 + 1 + 1 + 2 + 1 + 2 + static_cast<double>(table.size()) + 1;
    const double wire = wireBytes * 10 / 153600;
    const double n = static_cast<double>(state.iterations());
    state.counters["wall_s"] = wall / n;
    state.counters["wire_s"] = wire;
    state.counters["wall_over_wire"] = wall / n / wire;
}
BENCHMARK(BM_ConversionTableDownloadPacedNZeb)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
