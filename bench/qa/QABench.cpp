// The per-scan arithmetic of Read QA, line read head alignment and calibration sheet average at
// their largest sizes: four two-sided 256-TM records into a composite, eight records into the
// float average, and a compare of two two-sided 256-TM averages of 47 cells.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <random>

#include "vetra/alignment/AlignmentEngine.h"
#include "vetra/readqa/ReadQAEngine.h"
#include "vetra/sheetaverage/SheetAverageEngine.h"

namespace {

std::unique_ptr<SheetRecord> RandomRecord(uint32_t seed) {
    std::mt19937 random(seed);
    auto r = std::make_unique<SheetRecord>();
    r->Clear();
    for (int s = 0; s < 2; ++s) {
        r->Side(s).tmCount = 256;
        for (auto& row : r->Side(s).rows)
            for (uint8_t& level : row) level = static_cast<uint8_t>(random() % 16);
    }
    return r;
}

void Composite(benchmark::State& state) {
    std::array<std::unique_ptr<SheetRecord>, 4> sheets;
    for (uint32_t i = 0; i < 4; ++i) sheets[i] = RandomRecord(i + 1);
    auto composite = std::make_unique<SheetRecord>();
    for (auto _ : state) {
        ReadQAEngine::BuildComposite({sheets[0].get(), sheets[1].get(), sheets[2].get(), sheets[3].get()}, *composite);
        benchmark::DoNotOptimize(composite->sides[1].rows[26][47]);
    }
}
BENCHMARK(Composite)->Unit(benchmark::kMicrosecond);

void EightSheetAverage(benchmark::State& state) {
    std::array<std::unique_ptr<SheetRecord>, 8> sheets;
    std::array<const SheetRecord*, 8> read;
    for (uint32_t i = 0; i < 8; ++i) {
        sheets[i] = RandomRecord(i + 11);
        read[i] = sheets[i].get();
    }
    AlignmentEngine engine({47, 47}, 2, 0);
    for (auto _ : state) {
        engine.Average(read);
        benchmark::DoNotOptimize(engine.At(1, 20, 48));
    }
}
BENCHMARK(EightSheetAverage)->Unit(benchmark::kMicrosecond);

void FullCompare(benchmark::State& state) {
    const auto reference = RandomRecord(21);
    const auto sample = RandomRecord(22);
    SheetComparison comparison;
    const HeadLayout layout{2, {47, 47}};
    for (auto _ : state) {
        comparison.Compare(*reference, *sample, layout, 256, 1);
        benchmark::DoNotOptimize(comparison.Errors().data());
    }
}
BENCHMARK(FullCompare)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
