// Vetra's read verification replayed from a recorded session (the folders of
// simulator/replay/sessions/ whose case.txt names "program Vetra"), through the program as
// tools/run.sh starts it without a desktop: the unattended demo reads its sheets from the recorded
// scanner, with the simulator off, and writes the report the recorded run wrote
// (expected-report.txt, the demo folder written "<ROOT>/"); a changed configuration meets the
// divergence report and fails with exit 1. CORVAN_RECORD_SESSIONS=1 records the sessions again on
// the simulated scanner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "drivers/serial/SerialTrace.h"
#include "simulator/replay/ReplayPort.h"
#include "testsupport/ScratchDirectory.h"
#include "vetra/app/Startup.h"
#include "vetra/core/Configuration.h"
#include "vetra/demo/UnattendedDemo.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

struct VetraCase {
    fs::path folder;
    int sheets = UnattendedDemoSheets;
    std::vector<int> jams;
    int exitCode = 0;
};

std::vector<VetraCase> VetraCases() {
    std::vector<VetraCase> cases;
    for (const auto& entry : fs::directory_iterator(CORVAN_REPLAY_SESSIONS)) {
        if (!fs::exists(entry.path() / "case.txt")) continue;
        std::istringstream in(ReadText(entry.path() / "case.txt"));
        VetraCase c;
        c.folder = entry.path();
        bool ours = false;
        for (std::string key; in >> key;) {
            std::string value;
            std::getline(in, value);
            if (key == "program") ours = value.find(" Vetra") == 0;
            if (key == "sheets") c.sheets = std::atoi(value.c_str());
            if (key == "jam") c.jams.push_back(std::atoi(value.c_str()));
            if (key == "exit") c.exitCode = std::atoi(value.c_str());
        }
        if (ours) cases.push_back(c);
    }
    std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.folder < b.folder; });
    return cases;
}

// A demo folder as tools/run.sh makes it: the sample templates, a settings store naming it.
class DemoFolder {
public:
    DemoFolder() {
        fs::create_directories(dir.Dir() / "Vetra Templates");
        for (const char* name : {"Desktst.tpl", "Mfg.tpl"})
            fs::copy_file(fs::path(VETRA_SAMPLE_TEMPLATES) / name, dir.Dir() / "Vetra Templates" / name);
        dir.UseAsSettingsStore("[HKEY_LOCAL_MACHINE\\Software\\Pellam]\r\n\"RootDirectory\"=\"" + dir.Root() +
                               "\"\r\n");
    }
    std::string Root() const { return dir.Root(); }
    fs::path Path(const std::string& name) const { return dir.Dir() / name; }
    // The report with the folder's own name taken out.
    std::string Report() const { return Replaced(ReadText(Path("Read Verification Report.txt")), Root(), "<ROOT>/"); }

private:
    ScratchDirectory dir;
};

struct ProgramRun {
    int code = -1;
    std::string out, err;
};

// Vetra with no desktop and the unattended demo into the folder.
ProgramRun RunUnattended(const DemoFolder& demo, const VetraSeams& seams = {}) {
    ::setenv("CORVAN_UNATTENDED_DEMO", demo.Root().c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    char program[] = "Vetra";
    char* argv[] = {program, nullptr};
    ProgramRun r;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    r.code = RunVetra(1, argv, seams);
    r.err = ::testing::internal::GetCapturedStderr();
    r.out = ::testing::internal::GetCapturedStdout();
    ::unsetenv("CORVAN_UNATTENDED_DEMO");
    return r;
}

// The simulated scanner with the case's deck, the trace on: the session and the report go into
// the case's folder.
void Record(const VetraCase& c) {
    DemoFolder demo;
    ScratchDirectory trace;
    ::setenv("CORVAN_SIMULATOR", "1", 1);
    ::setenv("CORVAN_SERIAL_TRACE", trace.Dir().c_str(), 1);
    VetraSeams seams;
    seams.unattendedScanner = [&c](UnattendedDemoScanner& scanner) {
        scanner.sheets = c.sheets;
        scanner.jammedSheets = c.jams;
    };
    const ProgramRun r = RunUnattended(demo, seams);
    ::unsetenv("CORVAN_SERIAL_TRACE");
    ::unsetenv("CORVAN_SIMULATOR");
    ASSERT_EQ(r.code, c.exitCode) << r.out << r.err;
    for (const auto& old : fs::directory_iterator(c.folder))
        if (old.path().extension() == ".trace") fs::remove(old.path());
    for (const auto& file : fs::directory_iterator(SerialTrace::SessionFolder(trace.Dir().string())))
        fs::copy_file(file.path(), c.folder / file.path().filename());
    std::ofstream(c.folder / "expected-report.txt", std::ios::binary) << demo.Report();
}

class ReplayedVetra : public ::testing::TestWithParam<VetraCase> {
protected:
    void SetUp() override {
        static std::set<fs::path> recorded;
        if (const char* record = std::getenv("CORVAN_RECORD_SESSIONS");
            record && *record == '1' && recorded.insert(GetParam().folder).second)
            Record(GetParam());
        ::unsetenv("CORVAN_SIMULATOR");
        // The divergence report would go into the session folder: the replay serves a copy.
        for (const auto& file : fs::directory_iterator(GetParam().folder))
            if (file.path().extension() == ".trace") fs::copy_file(file.path(), session.Dir() / file.path().filename());
        ::setenv("CORVAN_REPLAY", session.Dir().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("CORVAN_REPLAY"); }

    ScratchDirectory session;
};

TEST_P(ReplayedVetra, TheUnattendedReadVerificationGivesTheRecordedReport) {
    const VetraCase& c = GetParam();
    DemoFolder demo;
    const ProgramRun r = RunUnattended(demo);
    EXPECT_EQ(r.code, c.exitCode) << r.out << r.err;
    EXPECT_NE(r.out.find("sheets on the replayed scanner."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Statistics:  (none)") != std::string::npos, c.sheets < 100)
        << "the statistics file comes at the hundredth sheet: " << r.out;
    EXPECT_EQ(demo.Report(), ReadText(c.folder / "expected-report.txt"));
    EXPECT_EQ(r.err.find("Replay"), std::string::npos) << "neither a divergence nor an early end: " << r.err;
    EXPECT_FALSE(fs::exists(session.Dir() / DivergenceReport::FileName));
}

// A recorded port file as its records, each with its continuation lines.
std::vector<std::vector<std::string>> TraceRecords(const std::string& text) {
    std::vector<std::vector<std::string>> records;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# ", 0) == 0 || records.empty() || line.rfind("  ", 0) != 0)
            records.push_back({line});
        else
            records.back().push_back(line);
    }
    return records;
}

bool Sends(const std::vector<std::string>& record, const char* bytes) {
    return record[0].find(std::string(" COM1 > ") + bytes) != std::string::npos;
}
bool Answers(const std::vector<std::string>& record) { return record[0].find(" COM1 < ") != std::string::npos; }

// The operator answered the "Scanning Error" of the empty hopper sooner or later than when the
// session was recorded: the window's watcher asked for the status fewer or more times than the
// recording holds. The run still gives the recorded report, without a divergence.
TEST_P(ReplayedVetra, TheOperatorMayAnswerTheScanningErrorSoonerOrLaterThanRecorded) {
    const fs::path trace = session.Dir() / "COM1.trace";
    const auto records = TraceRecords(ReadText(trace));
    // The last read (the proceed the empty hopper answered), its status, the watcher's polls,
    // then the flush that the Abort starts.
    size_t proceed = records.size();
    for (size_t i = 0; i < records.size(); ++i)
        if (Sends(records[i], "    1  0000  11 ")) proceed = i;
    size_t status = proceed;
    while (status < records.size() && !Sends(records[status], "    2  0000  73 30 ")) ++status;
    size_t flush = status;
    while (flush < records.size() && !Sends(records[flush], "    1  0000  0E ")) ++flush;
    ASSERT_LT(flush, records.size());
    size_t statusEnd = status + 1;
    while (Answers(records[statusEnd])) ++statusEnd;
    const struct {
        const char* name;
        int polls;  // the watcher's polls the recording holds now
    } variants[] = {{"the operator was slower then", 30}, {"the operator was quicker then", 0}};
    for (const auto& v : variants) {
        SCOPED_TRACE(v.name);
        std::string text;
        const auto add = [&text](const std::vector<std::string>& record) {
            for (const std::string& line : record) text += line + "\n";
        };
        for (size_t i = 0; i < statusEnd; ++i) add(records[i]);
        for (int n = 0; n < v.polls; ++n)
            for (size_t i = status; i < statusEnd; ++i) add(records[i]);
        for (size_t i = flush; i < records.size(); ++i) add(records[i]);
        std::ofstream(trace, std::ios::binary) << text;
        DemoFolder demo;
        const ProgramRun r = RunUnattended(demo);
        EXPECT_EQ(r.code, GetParam().exitCode) << r.out << r.err;
        EXPECT_EQ(demo.Report(), ReadText(GetParam().folder / "expected-report.txt"));
        EXPECT_EQ(r.err.find("Replay"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(session.Dir() / DivergenceReport::FileName));
    }
}

// The technician's configuration differs from the recorded one (the host decides the sheet
// thickness): the program sends what the recording never had, the replay says where, the scanner
// goes silent and the program fails with its own message.
TEST_P(ReplayedVetra, AChangedConfigurationMeetsTheDivergenceAndFails) {
    DemoFolder demo;
    {
        Configuration configuration;
        configuration.Load(demo.Root());
        configuration.CurrentModelSettings().thicknessMode = 1;
        ASSERT_TRUE(configuration.Save());
    }
    const ProgramRun r = RunUnattended(demo);
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    const std::string report = ReadText(session.Dir() / DivergenceReport::FileName);
    EXPECT_NE(report.find("Replay diverged on COM1 (COM1.trace line "), std::string::npos) << report;
    EXPECT_NE(report.find("sent byte offset "), std::string::npos) << report;
    EXPECT_NE(r.err.find(report), std::string::npos) << "standard error tells it too";
    EXPECT_NE(r.out.find("The demo did not finish: an error came up (Vetra"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Error communicating with the scanner"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(demo.Path("Read Verification Report.txt")));
}

INSTANTIATE_TEST_SUITE_P(Sessions, ReplayedVetra, ::testing::ValuesIn(VetraCases()), [](const auto& info) {
    std::string name = info.param.folder.filename().string();
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

}  // namespace
