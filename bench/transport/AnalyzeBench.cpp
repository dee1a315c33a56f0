// Tallying one two-sided sheet of 256 TMs over the whole rectangle (256 x 47 cells a side).
#include <benchmark/benchmark.h>

#include <memory>

#include "vetra/analyze/AnalyzeEngine.h"

namespace {

// Fills both sides with a repeating pattern of levels 0 to 15, then times adding side 0 and side 1
// to the same tallies. The tallies are not reset between iterations, so they keep growing through
// the run.
void BM_TallyWholeSheet(benchmark::State& state) {
    auto sheet = std::make_unique<SheetRecord>();
    sheet->Clear();
    for (int s = 0; s < 2; ++s) {
        sheet->Side(s).tmCount = SheetSide::MaxTMs;
        for (int t = 0; t < SheetSide::MaxTMs; ++t)
            for (int c = 0; c < SheetSide::RowBytes; ++c)
                sheet->Side(s).rows[t][c] = static_cast<uint8_t>((t * 7 + c * 3) % 16);
    }
    const AnalyzeRectangle whole{1, SheetSide::MaxTMs, 1, SheetSide::CellCount};
    AnalyzeTallies tallies;
    for (auto _ : state) {
        tallies.Add(*sheet, 0, whole);
        tallies.Add(*sheet, 1, whole);
        benchmark::DoNotOptimize(tallies);
    }
    // Two sides of 256 x 47 make 24064 cells an iteration; the flag multiplies by the iterations
    // and divides by the time, giving cells per second.
    state.counters["cells"] = benchmark::Counter(2.0 * SheetSide::MaxTMs * SheetSide::CellCount,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TallyWholeSheet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
