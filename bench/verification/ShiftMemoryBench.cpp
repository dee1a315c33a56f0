// Memory over a shift: a read verification of 101,000 sheets through the real driver module
// against the simulator a program attaches in demo mode. What the run must keep per sheet is a
// handful of counters, so the resident memory after the first 1,000 sheets must not grow by
// more than 1 MB over the next 100,000; the run fails when it does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "drivers/serial/SerialPort.h"
#include "markhub/OMRFactory.h"
#include "simulator/rs232/RS232Simulator.h"
#include "vetra/verification/VerificationEngine.h"

namespace {

bool grewTooMuch = false;

long ResidentKiB() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    const int got = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return got == 2 ? resident * (::sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The template of the demo sheet: high where it reads dark, low elsewhere, so every sheet is
// identified and compared cell by cell.
ReadVerificationTemplate TemplateOf(const SheetRecord& record) {
    ReadVerificationTemplate tpl;
    TemplateSheet sheet;
    const SheetSide& front = record.Side(SheetRecord::Front);
    for (uint32_t tm = 0; tm < front.tmCount; ++tm) {
        TemplateLine line{};
        for (uint32_t c = 0; c < ReadVerificationTemplate::Cells; ++c)
            line[c] = front.rows[tm][c] >= 8 ? OpHigh : OpLow;
        sheet.sides[0].push_back(line);
    }
    tpl.Sheets().push_back(sheet);
    return tpl;
}

void BM_ReadVerificationShiftMemory(benchmark::State& state) {
    constexpr int Warmup = 1000, Shift = 100000;
    const Model model = ModelCorvan3;
    auto sim = CreateRS232Simulator(model, "shift-bench");
    PortTable::SetOverride(0, "virtual:shift-bench");
    OMRFactory factory;
    OMRScanner* driver = factory.Create(model);
    driver->Open(0, PortSettings{});
    driver->SetReady(true);
    const SimulatedSheet sheet = MakeDemoSheet(1, 40, 40, false);
    const ReadVerificationTemplate tpl = TemplateOf(sheet.record);
    auto record = std::make_unique<SheetRecord>();
    long before = 0, after = 0;
    for (auto _ : state) {
        VerificationEngine engine(tpl, 1, VerificationLimits{});
        for (int n = 0; n < Warmup + Shift; ++n) {
            if (n == Warmup) before = ResidentKiB();
            sim->Deck().Add(sheet);
            driver->ReadSheet(record.get(), 0, false);
            const int which = engine.Identify(*record);
            if (which < 0) {
                state.SkipWithError("the demo sheet was not identified");
                break;
            }
            const auto result = engine.CompareSheet(static_cast<uint32_t>(which), *record);
            driver->StackSheet(result.outcome == VerificationEngine::Outcome::Clean ? 1 : 2);
        }
        after = ResidentKiB();
    }
    driver->Close();
    PortTable::SetOverride(0, "");
    state.counters["rss_after_1000_sheets_kB"] = static_cast<double>(before);
    state.counters["growth_over_100000_sheets_kB"] = static_cast<double>(after - before);
    std::printf("resident after %d sheets: %ld kB; growth over the next %d: %ld kB\n", Warmup, before, Shift,
                after - before);
    if (after - before > 1024) {
        grewTooMuch = true;
        state.SkipWithError("resident memory grew by more than 1 MB over the shift");
    }
}
BENCHMARK(BM_ReadVerificationShiftMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

// A shift that grows fails the program, so the package build's benchmark run stops on it.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return grewTooMuch ? 1 : 0;
}
