// Firmware download: reading and checking a 64 KiB HEX image, and sending it to one controller of
// the virtual N-ZEB scanner on the paced line at 153600 baud, through the factory's driver.
// Counters: wall and wire time of the send (10 bits a byte), the fixed waits the link protocol
// asks for, and the sending thread's CPU as a share of the wall time.
#include <benchmark/benchmark.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "utilities/download/FirmwareDownload.h"
#include "bench/utilities/PacedNZebRig.h"
#include "testsupport/HexTestFiles.h"

namespace {

constexpr size_t ImageSize = 64 * 1024;

double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// 64 KiB from 0000h in records of 16 bytes (the usual layout), a start record and the end.
std::string ImageFile() {
    static std::string path;
    if (!path.empty()) return path;
    path = (std::filesystem::temp_directory_path() / "corvan-bench-64k.hex").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << HexImageText(0, ImageSize, 0);
    return path;
}

void BM_ReadAndCheckHexImage64K(benchmark::State& state) {
    const std::string path = ImageFile();
    for (auto _ : state) {
        HexImage image = ReadHexImage(path);
        benchmark::DoNotOptimize(image.records.data());
        if (image.DataBytes() != ImageSize) state.SkipWithError("wrong image size");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::filesystem::file_size(path)));
}
BENCHMARK(BM_ReadAndCheckHexImage64K)->Unit(benchmark::kMillisecond);

void BM_SendHexImage64KPacedNZeb(benchmark::State& state) {
    PacedNZebRig rig("bench-dl");
    const HexImage image = ReadHexImage(ImageFile());
    ScannerController& top = rig.Controller(1);
    double wall = 0, cpu = 0;
    for (auto _ : state) {
        top.SetBootLoaderMode(false);
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        SendHexImage(image, top);
        cpu += ThreadCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (rig.Simulator().Memory(1, 0, 16) !=
        std::vector<uint8_t>{0, 7, 14, 21, 28, 35, 42, 49, 56, 63, 70, 77, 84, 91, 98, 105})
        state.SkipWithError("memory differs from the image");
    const double n = static_cast<double>(state.iterations());
    // Bytes on the wire: the data, two set-address sequences framed (entry) and two bare
    // (data start, start address), the write and execute commands.
    const double wireBytes = static_cast<double>(image.DataBytes()) + 4 + 4 + 3 + 3 + 1 + 1 + 1;
    const double wire = wireBytes * 10 / 153600;
    // What the link protocol waits on the N-ZEB board whatever the line: 200 ms after each of the
    // two executes, 200 ms before each bare set-address, 3 ms around each bare command.
    const double fixed = 0.200 * 2 + 0.200 * 2 + 0.006 * 4;
    state.counters["wall_s"] = wall / n;
    state.counters["wire_s"] = wire;
    state.counters["fixed_waits_s"] = fixed;
    state.counters["wall_over_wire_plus_waits"] = wall / n / (wire + fixed);
    state.counters["cpu_pct_of_wall"] = 100.0 * cpu / wall;
}
BENCHMARK(BM_SendHexImage64KPacedNZeb)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

}  // namespace
