// A recorded 100-sheet RS-232 read replayed unpaced through the driver module in place of the
// scanner: the wall time of the whole replay (recorded once against the simulator first).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "drivers/serial/SerialPort.h"
#include "drivers/serial/SerialTrace.h"
#include "markhub/OMRFactory.h"
#include "simulator/replay/ReplayAttachment.h"
#include "simulator/rs232/RS232Simulator.h"

namespace {

namespace fs = std::filesystem;
constexpr int Sheets = 100;
constexpr Model BenchModel = ModelCorvanLucen4;

void ReadSheets(OMRFactory& factory) {
    OMRScanner* driver = factory.Create(BenchModel);
    if (!driver) std::abort();
    driver->Open(0, PortSettings{});
    driver->SetReady(true);
    auto record = std::make_unique<SheetRecord>();
    for (int i = 0; i < Sheets; ++i) driver->ReadSheet(record.get(), 1, false);
    driver->Close();
}

// The session of a 100-sheet read, recorded once.
const std::string& Session() {
    static const std::string folder = [] {
        const fs::path trace = fs::temp_directory_path() / ("corvan-replay-bench-" + std::to_string(getpid()));
        fs::create_directories(trace);
        setenv("CORVAN_SERIAL_TRACE", trace.c_str(), 1);
        {
            auto sim = CreateRS232Simulator(BenchModel, "replay-bench");
            for (int i = 1; i <= Sheets; ++i) sim->Deck().Add(MakeDemoSheet(i, 40, 40, false));
            PortTable::SetOverride(0, "virtual:replay-bench");
            OMRFactory factory;
            ReadSheets(factory);
            PortTable::SetOverride(0, "");
        }
        unsetenv("CORVAN_SERIAL_TRACE");
        return SerialTrace::SessionFolder(trace.string());
    }();
    return folder;
}

void BM_Replay100SheetRead(benchmark::State& state) {
    const std::string& session = Session();
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ReplayAttachment replay(session, false);
        OMRFactory factory;
        ReadSheets(factory);
        if (!replay.WaitComplete(std::chrono::seconds(5))) state.SkipWithError("the replay did not complete");
        worst = std::max(worst, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["worst_wall_ms"] = worst * 1e3;
    state.counters["limit_ms"] = 1000;
}
BENCHMARK(BM_Replay100SheetRead)->Unit(benchmark::kMillisecond)->Iterations(3);

// What recording one sheet's reply costs the reading thread: the reply of a 40-TM two-sided demo
// sheet, as the port records it in one read. Set beside BM_SheetReadHostCpu/1/40/0 (the whole
// sheet read's CPU) for the recording's share.
void BM_RecordOneSheetReply(benchmark::State& state) {
    const std::vector<uint8_t> reply =
        RS232Simulator::EncodeLine(RS232Simulator::SheetReplyText(MakeDemoSheet(1, 40, 40, false)));
    // A folder of its own for each run: a process keeps one session folder per trace folder.
    static int runs = 0;
    const fs::path trace =
        fs::temp_directory_path() / ("corvan-record-bench-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
    fs::create_directories(trace);
    {
        SerialTrace recording(SerialTrace::SessionFolder(trace.string()), "COM1", uint64_t{1} << 40);
        if (!recording.IsWriting()) state.SkipWithError("the recording file cannot be opened");
        for (auto _ : state) recording.Data(false, reply.data(), reply.size());
    }
    fs::remove_all(trace);
    state.counters["reply_bytes"] = static_cast<double>(reply.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}
BENCHMARK(BM_RecordOneSheetReply)->Unit(benchmark::kMicrosecond);

}  // namespace
