// "/DownloadSoftware" as a technician runs it without a display: the command-line table's row,
// the terminal operator and the progress lines, on the offscreen platform, against the virtual
// Corvan 15/16 with the N-ZEB board on the paced line (153600 baud), four 8 KiB images.
// Counters: the wall time; the wire time of every byte the simulator saw cross its four lines
// (both ways, 10 bits a byte); the fixed waits the run had to make, counted from the simulator's
// log of commands (200 ms after each execute, 200 ms before each bare set-address, 3 ms after
// each bare command, 3 ms and a 1 ms break before each bare command the link breaks before, the
// 10-second settle); and the wall time over their sum. The argument turns
// the progress lines off (0) or on (1), so their cost shows as the difference.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/utilities/PacedNZebRig.h"
#include "utilities/app/ServiceCommandTable.h"
#include "utilities/core/ProgressLines.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityStrings.h"
#include "utilities/download/DownloadSoftware.h"
#include "testsupport/HexTestFiles.h"
#include "winkit/ui/TerminalOperator.h"

namespace {

constexpr size_t ImageSize = 8 * 1024;
constexpr double Baud = 153600;

// The file the N-ZEB board takes for <stem>.hex: 8 KiB from 0000h in 16-byte records.
std::string WriteImage(const std::filesystem::path& folder, const std::string& stem, uint8_t seed) {
    std::ofstream(folder / (stem + ".NZEB_HEX"), std::ios::binary | std::ios::trunc)
        << HexImageText(0, ImageSize, seed);
    return (folder / (stem + ".hex")).string();
}

QApplication& Application() {
    static int argc = 1;
    static char name[] = "bench_utilities_headless";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

USBLineTally Sum(const USBSimulator& sim) {
    USBLineTally total;
    for (int i = 0; i < 4; ++i) {
        const USBLineTally t = sim.Tally(i);
        total.bytesFromHost += t.bytesFromHost;
        total.bytesToHost += t.bytesToHost;
        total.framedCommands += t.framedCommands;
        total.bareCommands += t.bareCommands;
        total.bareSetAddresses += t.bareSetAddresses;
        total.executes += t.executes;
    }
    return total;
}

void BM_HeadlessDownloadSoftwarePacedNZeb(benchmark::State& state) {
    Application();
    RegisterUtilityStrings();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "corvan-bench-headless";
    std::filesystem::create_directories(folder);
    PacedNZebLines lines("bench-hl");
    USBSimulator& simulator = lines.Simulator();

    OMRFactory factory;
    UtilityContext context;
    context.factory = &factory;
    context.settings.model = ModelCorvan15USB;
    context.settings.readHeadType = 1;
    context.settings.port = PacedNZebLines::FirstPort;
    context.settings.transportPrinterInstalled = true;
    context.settings.bedSoftware = WriteImage(folder, "Bed", 1);
    context.settings.topReadHeadSoftware = WriteImage(folder, "Top", 2);
    context.settings.bottomReadHeadSoftware = WriteImage(folder, "Bottom", 3);
    context.settings.printerSoftware = WriteImage(folder, "Printer", 4);
    context.programTitle = ProgramTitleFor(context.settings.model);

    std::FILE* sink = std::fopen("/dev/null", "w");
    TerminalOperator terminal(-1, sink);
    OperatorInteraction* previous = SetOperator(&terminal);
    ProgressLines progress(sink);
    context.progress = state.range(0) ? &progress : nullptr;

    double wall = 0, wire = 0, fixed = 0;
    USBLineTally counted;
    size_t countedBreaks = 0;
    for (auto _ : state) {
        const USBLineTally before = Sum(simulator);
        size_t breaksBefore = 0;
        for (int i = 0; i < 4; ++i) breaksBefore += simulator.HostBreaks(i);
        const auto start = std::chrono::steady_clock::now();
        const int code = RunCommandLine(context, CommandLineOptions(), "/DownloadSoftware");
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (code != 0) state.SkipWithError("the download failed");
        const USBLineTally after = Sum(simulator);
        size_t breaksAfter = 0;
        for (int i = 0; i < 4; ++i) breaksAfter += simulator.HostBreaks(i);
        // Before a bare command to a head the link waits 3 ms and holds a 1 ms break.
        const size_t breaks = breaksAfter - breaksBefore;
        USBLineTally run;
        run.bytesFromHost = after.bytesFromHost - before.bytesFromHost;
        run.bytesToHost = after.bytesToHost - before.bytesToHost;
        run.bareCommands = after.bareCommands - before.bareCommands;
        run.bareSetAddresses = after.bareSetAddresses - before.bareSetAddresses;
        run.executes = after.executes - before.executes;
        run.framedCommands = after.framedCommands - before.framedCommands;
        wire += static_cast<double>(run.bytesFromHost + run.bytesToHost) * 10 / Baud;
        fixed += 0.200 * static_cast<double>(run.executes) + 0.200 * static_cast<double>(run.bareSetAddresses) +
                 0.003 * static_cast<double>(run.bareCommands) + 0.004 * static_cast<double>(breaks) +
                 FirmwareSettleMs / 1000.0;
        counted = run;
        countedBreaks = breaks;
    }
    SetOperator(previous);
    std::fclose(sink);

    const double n = static_cast<double>(state.iterations());
    state.counters["wall_s"] = wall / n;
    state.counters["wire_s"] = wire / n;
    state.counters["fixed_waits_s"] = fixed / n;
    state.counters["wall_over_wire_plus_waits"] = wall / (wire + fixed);
    state.counters["bytes_from_host"] = static_cast<double>(counted.bytesFromHost);
    state.counters["bytes_to_host"] = static_cast<double>(counted.bytesToHost);
    state.counters["executes"] = static_cast<double>(counted.executes);
    state.counters["bare_set_addresses"] = static_cast<double>(counted.bareSetAddresses);
    state.counters["bare_commands"] = static_cast<double>(counted.bareCommands);
    state.counters["framed_commands"] = static_cast<double>(counted.framedCommands);
    state.counters["breaks"] = static_cast<double>(countedBreaks);
}
BENCHMARK(BM_HeadlessDownloadSoftwarePacedNZeb)
    ->ArgName("progress")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
