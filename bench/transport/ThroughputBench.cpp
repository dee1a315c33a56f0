// The throughput test's host side: the dialog and its worker read sheets from an unpaced
// simulated RS-232 scanner that runs in a process of its own on a pseudo-terminal, so this
// process's CPU time is the host's alone (driver, notices, fields, repaint). Reported per sheet.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>

#include "vetra/core/Configuration.h"
#include "markhub/OMRFactory.h"
#include "vetra/core/Scanner.h"
#include "drivers/serial/SerialPort.h"
#include "vetra/transport/ThroughputTestDialog.h"
#include "vetra/core/ProcedureContext.h"

// Starts the simulator tool as a child process, points the configured port at its device and
// drives the throughput dialog through its Run button until it reports the end. CPU and wall time
// of that run are then divided by the sheets counted. The order matters: the device path must be
// known before the port is overridden, and the override must stand before the scanner opens. The
// child inherits this process's environment.
extern char** environ;

namespace {

constexpr int Sheets = 1000;

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The simulator tool on a pseudo-terminal: its device path, read from its first output line.
struct SimulatorProcess {
    // Stays -1 when no child was started, which the destructor checks before it signals.
    pid_t pid = -1;
    std::string device;
    explicit SimulatorProcess(int sheets) {
        int out[2];
        // A failure here or in the spawn leaves the device path empty, which is how the caller
        // notices it.
        if (pipe(out) != 0) return;
        const std::string count = std::to_string(sheets);
        const char* argv[] = {CORVAN_RS232_SIMULATOR_TOOL,
                              "--model",
                              "CorvanLucen4",
                              "--sheets",
                              count.c_str(),
                              "--front-tms",
                              "40",
                              "--back-tms",
                              "40",
                              nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&pid, CORVAN_RS232_SIMULATOR_TOOL, &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent's copy of the write end must go before the read loop: while it is open, a
        // tool that dies without printing a line would never give end of file and the loop would
        // hang.
        close(out[1]);
        char c;
        while (pid > 0 && read(out[0], &c, 1) == 1 && c != '\n') device += c;
        close(out[0]);
    }
    // Waiting after the signal reaps the child, so no zombie is left. The object is the first
    // local of an iteration and so is destroyed last, after the scanner.
    ~SimulatorProcess() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

void BM_ThroughputHostCpuPerSheet(benchmark::State& state) {
    for (auto _ : state) {
        SimulatorProcess sim(Sheets);
        if (sim.device.empty()) {
            state.SkipWithError("the simulator tool did not start");
            return;
        }
        Configuration configuration;
        configuration.Record().model = ModelCorvanLucen4;
        const int port = static_cast<int>(configuration.CurrentModelSettings().port);
        PortTable::SetOverride(port, sim.device);
        OMRFactory factory;
        ProcedureContext context;
        // The context keeps plain pointers to these locals, which are declared before the scanner
        // and so outlive it.
        context.configuration = &configuration;
        context.factory = &factory;
        // The empty hopper at the end: Abort ends the run.
        context.scanningError = [](QWidget*, OMRScanner*, const SheetRecord&) { return ScanningErrorAbort; };
        Scanner scanner(context);
        if (!scanner.Open(nullptr)) {
            state.SkipWithError("the connection did not open");
            return;
        }
        // Declared outside the dialog's block because its signal handlers write to them by
        // reference and they are read after it is gone.
        int counted = 0;
        bool finished = false;
        double cpu = 0, wall = 0;
        {
            ThroughputTestDialog dialog(nullptr, scanner);
            QObject::connect(&dialog, &ThroughputTestDialog::SheetCounted, [&] { ++counted; });
            QObject::connect(&dialog, &ThroughputTestDialog::Finished, [&] { finished = true; });
            dialog.show();
            // Taken after the dialog is built and shown, so that work before the run is left out
            // of the figure.
            const double cpu0 = ProcessCpuSeconds();
            QElapsedTimer clock;
            clock.start();
            // The event loop below keeps the dialog working until Finished sets the flag; there is
            // no time limit of its own.
            dialog.RunButton()->click();
            while (!finished) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            wall = clock.elapsed() / 1000.0;
            cpu = ProcessCpuSeconds() - cpu0;
            state.counters["sheets_per_hour_shown"] = dialog.Field(4702).trimmed().toDouble();
        }
        scanner.Close();
        PortTable::SetOverride(port, "");
        // Manual timing reports this value, so starting the tool and opening the connection do not
        // count.
        state.SetIterationTime(wall);
        state.counters["sheets"] = counted;
        // With no sheet counted the per-sheet figures are 0 instead of a division by zero; 0.05 s
        // of CPU over 1000 sheets gives 50 us.
        state.counters["host_cpu_us_per_sheet"] = counted ? cpu * 1e6 / counted : 0;
        state.counters["wall_ms_per_sheet"] = counted ? wall * 1e3 / counted : 0;
    }
}
BENCHMARK(BM_ThroughputHostCpuPerSheet)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The last argument 0 keeps a value the user has already set. The platform has to be chosen
    // before QApplication is constructed, as it is read there.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("CORVAN_MODULE_DIR", CORVAN_MODULE_OUTPUT_DIR, 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
