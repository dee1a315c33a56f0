// A driver in this process reads sheets from the simulator tool in another, through a
// pseudo-terminal and the real tty code.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "markhub/OMRFactory.h"
#include "simulator/readers/ReaderSheets.h"
#include "simulator/rs232/RS232Simulator.h"
#include "drivers/serial/SerialPort.h"
#include "models/ModelCatalogue.h"
#include "testsupport/PlantedFifo.h"
#include "testsupport/ScratchDirectory.h"

// Runs the simulator tool as a child process and reads its sheets back through the driver, once
// for each of two models. The tool prints its device path as the first line on stdout; the test
// binds port 2 to that path, opens the driver there and compares what it reads with demo sheets
// built in this process. The path has to be read before the port is opened, and the child has to
// stay alive while the driver uses the line.
extern char** environ;

namespace {

// The tool, started with its stdout on a pipe; stopped with SIGTERM.
class ToolProcess {
public:
    // A failed pipe or spawn leaves pid at -1, which the test checks before it waits for output.
    explicit ToolProcess(const std::vector<std::string>& args) {
        int out[2];
        if (::pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(CORVAN_RS232_SIMULATOR_TOOL));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid, CORVAN_RS232_SIMULATOR_TOOL, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The parent's write end is closed by now; if it stayed open, FirstLine would block
        // instead of seeing end of file when the tool exits early.
        stdoutOf = ::fdopen(out[0], "r");
    }
    ~ToolProcess() {
        // The check matters beyond skipping work: kill with pid -1 would signal every process this
        // user may signal.
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
        if (stdoutOf != nullptr) std::fclose(stdoutOf);
    }
    // The first line the tool prints: the device path (blocks until it is there).
    std::string FirstLine() {
        char line[512] = {};
        if (stdoutOf == nullptr || std::fgets(line, sizeof line, stdoutOf) == nullptr) return {};
        std::string s = line;
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }
    pid_t pid = -1;

private:
    FILE* stdoutOf = nullptr;
};

// Runs the tool to its end with standard error on a pipe: its exit status and what it said.
std::pair<int, std::string> RunToEnd(const std::vector<std::string>& args) {
    int err[2];
    if (::pipe(err) != 0) return {-1, ""};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(CORVAN_RS232_SIMULATOR_TOOL));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const bool started = posix_spawn(&pid, CORVAN_RS232_SIMULATOR_TOOL, &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    ::close(err[0]);
    int status = 0;
    if (!started || ::waitpid(pid, &status, 0) != pid) return {-1, said};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), said};
}

}  // namespace

// A sheet file that is not a file (a FIFO would block its open forever) ends the tool at once
// with the message of an unreadable sheet file.
TEST(RS232SimulatorTool, RefusesASheetFileThatIsNotAFile) {
    ScratchDirectory folder;
    const PlantedFifo fifo(folder.File("fifo.sht"));
    std::filesystem::create_directory(folder.File("folder.sht"));
    for (const std::string& path : {fifo.Path(), folder.File("folder.sht"), folder.File("missing.sht")}) {
        SCOPED_TRACE(path);
        const auto [status, said] = RunToEnd({"--model", "Corvan8", "--sheet-file", path});
        EXPECT_EQ(status, 1);
        EXPECT_EQ(said, "cannot read sheet file " + path + "\n");
    }
    EXPECT_FALSE(fifo.Rescued()) << "the tool blocked on the FIFO";
}

TEST(RS232PseudoTerminal, DriverReadsSheetsFromToolInAnotherProcess) {
    struct Case {
        Model model;
        const char* name;
    };
    const Case cases[] = {{ModelCorvan8, "Corvan8"}, {ModelCorvanLucen4, "CorvanLucen4"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int sheets = 3;
        ToolProcess tool({"--model", c.name, "--sheets", std::to_string(sheets), "--front-tms", "60", "--back-tms",
                          "30", "--option-text", "--reader-bits", "4"});
        ASSERT_GT(tool.pid, 0);
        const std::string device = tool.FirstLine();
        ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device;

        PortTable::SetOverride(2, device);
        OMRFactory factory;
        OMRScanner* driver = factory.Create(c.model);
        driver->Open(2, PortSettings{});
        EXPECT_EQ(driver->GetReaderOption(), c.model == ModelCorvan8 ? 3 : 0);
        driver->SetScanMode(4);
        driver->SetThicknessMode(1);
        EXPECT_TRUE(driver->IsHostThicknessMode());
        driver->Display("PTY", 3);
        driver->SetReady(true);
        for (int n = 0; n < sheets; ++n) {
            auto record = std::make_unique<SheetRecord>();
            driver->ReadSheet(record.get(), 1, false);
            EXPECT_EQ(*record, MakeDemoSheet(n, 60, 30, true).record) << "sheet " << n;
        }
        // The tool loaded three sheets and the loop took them all, so a fourth read must report an
        // empty hopper.
        EXPECT_THROW(driver->ReadSheet(nullptr, 1, false), OMRScanner::CommandInputHopperEmptyError);
        EXPECT_NE(driver->Close(), 0);
        PortTable::SetOverride(2, "");
    }
}

// The tool fits the bar code reader kind the model's status can report and fills the hopper with
// that reader's diagnostic sheets; a kind the model cannot report is refused.
TEST(RS232PseudoTerminal, TheToolFitsABarCodeReaderOfAKindTheModelReports) {
    struct Case {
        Model model;
        const char* name;
        int kind;
    };
    for (const Case& c : {Case{ModelCorvan8, "Corvan8", SimBCR1}, Case{ModelCorvanLucen4, "CorvanLucen4", SimBCR2}}) {
        SCOPED_TRACE(c.name);
        ToolProcess tool(
            {"--model", c.name, "--sheets", "2", "--back-tms", "0", "--bar-code-reader", std::to_string(c.kind)});
        ASSERT_GT(tool.pid, 0);
        const std::string device = tool.FirstLine();
        ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device;
        PortTable::SetOverride(2, device);
        OMRFactory factory;
        OMRScanner* driver = factory.Create(c.model);
        driver->Open(2, PortSettings{});
        EXPECT_EQ(driver->GetReaderOption(), c.kind);
        driver->SetReady(true);
        auto record = std::make_unique<SheetRecord>();
        driver->ReadSheet(record.get(), 1, false);
        BarCodeSheetPlan plan;
        plan.readerKind = c.kind;
        plan.formPosition = SimulatedFormPositions(c.kind).front();
        plan.markers = c.kind == SimBCR1;
        EXPECT_EQ(record->OptionFields(), BarCodeReaderStrings(plan, 0));
        driver->Close();
        PortTable::SetOverride(2, "");
    }
    const struct {
        const char* model;
        const char* kind;
        const char* said;
    } refused[] = {
        {"CorvanLucen4", "1", "CorvanLucen4 cannot report a bar code reader of kind 1 (it reports 2 BCR-II only)\n"},
        {"Corvan8", "4", "Corvan8 cannot report a bar code reader of kind 4 (it reports 1 BCR-I or 2 BCR-II)\n"},
    };
    for (const auto& r : refused) {
        const auto [status, said] = RunToEnd({"--model", r.model, "--bar-code-reader", r.kind});
        EXPECT_EQ(status, 2);
        EXPECT_EQ(said, r.said);
    }
}

// Paced, the tool lets a sheet's reply out at the host's line rate after the transport's time: a
// sheet of one row at 9600 baud, ten bits a character, takes at least the transport's quarter
// second and its reply's characters' time.
TEST(RS232PseudoTerminal, ThePacedToolTakesTheTransportTimeAndTheLinesTime) {
    ToolProcess tool({"--model", "CorvanLucen4", "--sheets", "1", "--front-tms", "1", "--back-tms", "0", "--paced"});
    ASSERT_GT(tool.pid, 0);
    const std::string device = tool.FirstLine();
    ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device;
    PortTable::SetOverride(2, device);
    OMRFactory factory;
    OMRScanner* driver = factory.Create(ModelCorvanLucen4);
    driver->Open(2, PortSettings{3, 1, 0, 0});  // 9600, 8 data bits, no parity, 1 stop bit
    driver->SetReady(true);
    auto record = std::make_unique<SheetRecord>();
    const auto start = std::chrono::steady_clock::now();
    driver->ReadSheet(record.get(), 1, false);
    const auto took = std::chrono::steady_clock::now() - start;
    const SimulatedSheet sheet = MakeDemoSheet(0, 1, 0);
    EXPECT_EQ(*record, sheet.record);
    const auto reply = static_cast<int64_t>(RS232Simulator::EncodeLine(RS232Simulator::SheetReplyText(sheet)).size());
    EXPECT_EQ(reply, 1 + 48 + 2) << "'a', 48 digits, CR LF";
    EXPECT_GE(took, std::chrono::milliseconds(ModelEntryOf(ModelCorvanLucen4).sheetTransportMs) +
                        reply * std::chrono::nanoseconds(1000000000LL * 10 / 9600));
    EXPECT_NE(driver->Close(), 0);
    PortTable::SetOverride(2, "");
}
