// Host CPU of one sheet read (driver, protocol, decoding) against the unpaced simulator,
// as a share of the time the same bytes take on the wire at 115200 baud; with the third
// argument 1, the session recording (CORVAN_SERIAL_TRACE) is on.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "markhub/OMRFactory.h"
#include "simulator/rs232/RS232Simulator.h"
#include "drivers/serial/SerialPort.h"

namespace {

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_SheetReadHostCpu(benchmark::State& state) {
    const Model model = static_cast<Model>(state.range(0));
    const int tms = static_cast<int>(state.range(1));
    const bool traced = state.range(2) != 0;
    const std::string traceDir = "/tmp/corvan-bench-trace-" + std::to_string(getpid());
    if (traced) {
        std::filesystem::create_directories(traceDir);
        setenv("CORVAN_SERIAL_TRACE", traceDir.c_str(), 1);
        setenv("CORVAN_SERIAL_TRACE_LIMIT", "1G", 1);  // every record written, none rotated away
    }
    auto sim = CreateRS232Simulator(model, "rs232-bench");
    PortTable::SetOverride(0, "virtual:rs232-bench");
    OMRFactory factory;
    OMRScanner* driver = factory.Create(model);
    driver->Open(0, PortSettings{});
    driver->SetReady(true);
    const SimulatedSheet sheet = MakeDemoSheet(1, tms, tms, true);
    auto record = std::make_unique<SheetRecord>();

    // Bytes on the wire per sheet: the proceed and stack bytes, the status query and both replies.
    const size_t replyBytes = RS232Simulator::EncodeLine(RS232Simulator::SheetReplyText(sheet)).size();
    const size_t wireBytes = 1 + replyBytes + 1 + 2 + 52;
    const double wireSeconds = static_cast<double>(wireBytes) * 10.0 / 115200.0;

    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        sim->Deck().Add(sheet);
        state.ResumeTiming();
        const double before = ThreadCpuSeconds();
        driver->ReadSheet(record.get(), 1, false);
        cpu += ThreadCpuSeconds() - before;
    }
    const double perSheet = cpu / static_cast<double>(state.iterations());
    state.counters["cpu_us_per_sheet"] = perSheet * 1e6;
    state.counters["wire_ms_per_sheet"] = wireSeconds * 1e3;
    state.counters["cpu_share_of_wire_pct"] = 100.0 * perSheet / wireSeconds;
    driver->Close();
    PortTable::SetOverride(0, "");
    if (traced) {
        unsetenv("CORVAN_SERIAL_TRACE");
        unsetenv("CORVAN_SERIAL_TRACE_LIMIT");
        std::filesystem::remove_all(traceDir);
    }
}
BENCHMARK(BM_SheetReadHostCpu)
    ->Args({ModelCorvanLucen4, 256, 0})
    ->Args({ModelCorvanLucen4, 256, 1})
    ->Args({ModelCorvan3, 256, 0})
    ->Args({ModelCorvan8, 256, 0})
    ->Args({ModelCorvan3, 40, 0})
    ->Args({ModelCorvan3, 40, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
