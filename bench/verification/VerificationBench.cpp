// Template loading and the per-sheet work of a verification run at their largest sizes:
// 16 sheets, two sides, 256 TM lines each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "vetra/demo/VerificationDemoDeck.h"
#include "vetra/verification/VerificationEngine.h"

namespace {

// Sheet i carries a black Form ID at cell i + 1 of TM 1 and white ones at the other 15 of
// cells 1..16, so identifying the last sheet has to reject the 15 before it.
std::string LargestTemplateText() {
    std::string text = "Template\r\n{\r\n";
    for (int i = 0; i < 16; ++i) {
        text += "    Sheet \"Sheet " + std::to_string(i + 1) + "\"\r\n    {\r\n";
        for (const char* side : {"Front", "Back"}) {
            text += std::string("        ") + side + "\r\n        {\r\n";
            for (int t = 0; t < 256; ++t) {
                std::string line(47, 'L');
                for (int c = 0; c < 47; ++c)
                    if ((t + c) % 6 == 0) line[c] = 'H';
                if (t == 0)
                    for (int c = 0; c < 16; ++c) line[c] = c == i ? 'B' : 'W';
                text += "            " + line + "     // " + std::to_string(t + 1) + "\r\n";
            }
            text += "        }\r\n";
        }
        text += "    }\r\n";
    }
    return text + "}\r\n";
}

std::string WriteTemplate() {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench_template_" + std::to_string(::getpid()) + ".tpl")).string();
    std::ofstream(path, std::ios::binary) << LargestTemplateText();
    return path;
}

void BM_LoadTemplate16x2x256(benchmark::State& state) {
    const std::string path = WriteTemplate();
    ReadVerificationTemplate tpl;
    for (auto _ : state) {
        tpl.Load(path);
        benchmark::DoNotOptimize(tpl.SheetCount());
        tpl.Free();
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadTemplate16x2x256)->Unit(benchmark::kMillisecond);

void BM_IdentifyAndCompareLastSheet(benchmark::State& state) {
    const std::string path = WriteTemplate();
    ReadVerificationTemplate tpl;
    tpl.Load(path);
    std::filesystem::remove(path);
    DemoDeckOptions options;
    options.sheetCount = 16;
    const DemoDeck deck = BuildDemoDeck(tpl, options);
    const auto record = std::make_unique<SheetRecord>(deck.sheets.back().record);
    VerificationEngine engine(tpl, 2, {});
    for (auto _ : state) {
        const int sheet = engine.Identify(*record);
        benchmark::DoNotOptimize(engine.CompareSheet(static_cast<uint32_t>(sheet), *record));
    }
    if (engine.Identify(*record) != 15 || !engine.Errors().empty()) state.SkipWithError("wrong sheet or errors");
}
BENCHMARK(BM_IdentifyAndCompareLastSheet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
