// "/DownloadSoftware" replayed from a recorded session (simulator/replay/sessions/, the folders
// whose case.txt names the program) through the real driver modules: the same outcome as when it
// was recorded, and a changed firmware file meets the divergence report and fails with exit 1.
// CORVAN_RECORD_SESSIONS=1 records the sessions again on the simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "drivers/serial/SerialPort.h"
#include "drivers/serial/SerialTrace.h"
#include "simulator/replay/ReplayPort.h"
#include "simulator/usb/USBSimulator.h"
#include "testsupport/HexTestFiles.h"
#include "testsupport/ServiceSettingsStore.h"
#include "testsupport/ProgramSandbox.h"
#include "utilities/app/UtilitiesStartup.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error. An empty string is found in
// any text, so the divergence test first looks for known words in the report and only then for the
// report in standard error.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The defaults stand when case.txt has no such line: the N-ZEB board and exit code 0.
struct ProgramCase {
    fs::path folder;
    std::string option;
    std::string model;  // the settings store's "Model"
    bool nZeb = true;
    int exitCode = 0;
};

// Called while the tests are registered, before any of them runs, so it reads just the folders and
// touches neither ports nor settings.
std::vector<ProgramCase> ProgramCases() {
    std::vector<ProgramCase> cases;
    for (const auto& entry : fs::directory_iterator(CORVAN_REPLAY_SESSIONS)) {
        if (!fs::exists(entry.path() / "case.txt")) continue;
        std::istringstream in(ReadText(entry.path() / "case.txt"));
        ProgramCase c;
        c.folder = entry.path();
        bool ours = false;
        // Each line is a key, blanks and a value that may hold blanks itself: ">>" takes the key,
        // getline the rest, and the erase drops the blanks between them. A value of nothing but
        // blanks becomes empty.
        for (std::string key; in >> key;) {
            std::string value;
            std::getline(in, value);
            value.erase(0, value.find_first_not_of(' '));
            // The prefix is 16 characters long with its closing blank, so "CorvanUtilities
            // /DownloadSoftware" leaves "/DownloadSoftware" as the option.
            if (key == "program") ours = value.rfind("CorvanUtilities ", 0) == 0, c.option = value.substr(16);
            if (key == "model") c.model = value;
            if (key == "board") c.nZeb = value == "nzeb";
            if (key == "exit") c.exitCode = std::atoi(value.c_str());
        }
        if (ours) cases.push_back(c);
    }
    // A directory is listed in no fixed order; sorting by folder keeps the order of the tests the
    // same on every machine.
    std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.folder < b.folder; });
    return cases;
}

// Port numbers count from zero here, so the four controllers take 2 to 5, which is COM3 to COM6.
constexpr int FirstPort = 2;  // "COM3"
// The index is the controller's number. The keys in UseStore and the line names in Record follow
// the same order and must change with it.
const char* const Files[4] = {"bed", "top", "bottom", "printer"};

std::string Extension(const ProgramCase& c) { return c.nZeb ? ".NZEB_HEX" : ".hex"; }

// The store names the folder's firmware files (the N-ZEB board takes the .NZEB_HEX files beside them).
void UseStore(const ProgramCase& c, const fs::path& files, const Scratch& dir) {
    StoreContents store = StoreContents::Valid();
    store.keys[""]["Model"] = StoreContents::Text(c.model);
    store.keys[""]["SubModel"] = StoreContents::Text("40");
    const char* keys[4] = {"Bed", "TopReadHead", "BottomReadHead", "Printer"};
    for (int i = 0; i < 4; ++i)
        store.keys["Files\\Software"][keys[i]] =
            StoreContents::Text((files / (std::string(Files[i]) + ".hex")).string());
    store.Use(dir);
}

// A copy of what the run left behind, since the operator that counted the messages ends with
// RunProgram. The code stays -1 until the program has returned.
struct ProgramRun {
    int code = -1;
    int messages = 0;
    std::string describe;
};

// An empty failure text means that no message is expected. Otherwise one error box holding that
// text is announced before the program starts.
ProgramRun RunProgram(const ProgramCase& c, const QString& failure = {}) {
    UtilitiesSeams seams;
    seams.pause = [](int) {};  // the settle after a download is the scanner's, not the replay's
    ScriptedOperator op;
    if (!failure.isEmpty()) op.ExpectMessage().TextContains(failure).Icon(MessageIcon::Error);
    // argv needs writable characters and the case is const, so the option is copied; the copy
    // outlives the call.
    std::string option = c.option;
    char program[] = "CorvanUtilities";
    char* argv[] = {program, option.data(), nullptr};
    ProgramRun r;
    r.code = RunCorvanUtilities(2, argv, seams);
    r.messages = op.Count(DialogKind::Message);
    r.describe = op.Describe().toStdString();
    return r;
}

// Makes the firmware files, runs the program on the simulator with tracing on, and puts the new
// traces in place of the folder's old ones. It writes into the session folder itself, unlike the
// replays.
void Record(const ProgramCase& c, const Scratch& dir) {
    // Each file gets its own address and data, so that the images cannot be confused: the bottom
    // head (i = 2) starts at 0200h with 48 bytes made from 81.
    for (int i = 0; i < 4; ++i)
        std::ofstream(c.folder / (std::string(Files[i]) + Extension(c)))
            << HexImageText(static_cast<uint16_t>(0x0100 * i), 48, static_cast<uint8_t>(i * 40 + 1));
    UseStore(c, c.folder, dir);
    const std::string names[4] = {"rec-bed", "rec-top", "rec-bottom", "rec-printer"};
    USBSimulatorOptions options;
    options.nZeb = c.nZeb;
    // Any model but "21USB" is recorded on the 15USB simulator.
    const Model model = c.model == "21USB" ? ModelCorvan21USB : ModelCorvan15USB;
    auto sim = CreateUSBSimulator(model, names, "", options);
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);
    const fs::path trace = fs::path(dir.Path()) / "trace";
    fs::create_directories(trace);
    // Tracing is on for this one run only; left set, it would also trace the replay that follows
    // in the same process.
    setenv("CORVAN_SERIAL_TRACE", trace.c_str(), 1);
    const ProgramRun r = RunProgram(c);
    unsetenv("CORVAN_SERIAL_TRACE");
    sim.reset();
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
    // A wrong exit code fails the test but does not stop here: the traces are still replaced.
    EXPECT_EQ(r.code, c.exitCode) << r.describe;
    // copy_file throws when its target exists, so the old traces have to go first. This also
    // removes the trace of a line that the new run no longer uses.
    for (const auto& old : fs::directory_iterator(c.folder))
        if (old.path().extension() == ".trace") fs::remove(old.path());
    for (const auto& file : fs::directory_iterator(SerialTrace::SessionFolder(trace.string())))
        fs::copy_file(file.path(), c.folder / file.path().filename());
}

class ReplayedProgram : public ::testing::TestWithParam<ProgramCase> {
protected:
    void SetUp() override {
        sandbox.Enter();
        ::unsetenv("CORVAN_SIMULATOR");
    }
    // The divergence report would go into the session folder: the replay serves a copy.
    void ServeACopy() {
        fs::create_directories(copy);
        for (const auto& file : fs::directory_iterator(GetParam().folder))
            fs::copy_file(file.path(), copy / file.path().filename());
        UseStore(GetParam(), copy, dir);
        ::setenv("CORVAN_REPLAY", copy.c_str(), 1);
    }
    void TearDown() override { ::unsetenv("CORVAN_REPLAY"); }

    // Members are built in this order, and both the sandbox and the copy's path are taken from
    // dir, so dir has to stay first.
    Scratch dir;
    ProgramSandbox sandbox{dir.Path()};
    fs::path copy = fs::path(dir.Path()) / "session";
};

TEST_P(ReplayedProgram, GivesTheRecordedOutcome) {
    const ProgramCase& c = GetParam();
    if (const char* record = std::getenv("CORVAN_RECORD_SESSIONS"); record && *record == '1') {
        // The recording has a scratch folder of its own, so its settings and raw traces do not mix
        // with those of the replay.
        Scratch recording;
        Record(c, recording);
    }
    // Comes after any recording, so that the copy holds the new traces and the settings point to
    // the copied firmware files.
    ServeACopy();
    ::testing::internal::CaptureStderr();
    const ProgramRun r = RunProgram(c);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.code, c.exitCode) << r.describe << err;
    EXPECT_EQ(r.messages, 0) << r.describe;
    EXPECT_EQ(err.find("Replay"), std::string::npos) << "neither a divergence nor an early end: " << err;
    EXPECT_FALSE(fs::exists(copy / DivergenceReport::FileName));
}

TEST_P(ReplayedProgram, AChangedFirmwareFileMeetsTheDivergenceAndFails) {
    const ProgramCase& c = GetParam();
    // The copy is made first and then changed, which leaves the recorded session as it was for the
    // other test.
    ServeACopy();
    // The bed's file gets other data: its first data record differs. (The program reads only the
    // bed after a download, so a head that stops answering mid-download goes unnoticed, as it
    // would on the scanner.)
    std::ofstream(copy / (std::string(Files[0]) + Extension(c))) << HexImageText(0x0000, 48, 99);
    ::testing::internal::CaptureStderr();
    // The program's own failure, as with a bed that stops answering.
    const ProgramRun r = RunProgram(c, "Communication error confirming the bed software was properly downloaded.");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.code, 1) << r.describe;
    EXPECT_EQ(r.messages, 1) << r.describe;
    const std::string report = ReadText(copy / DivergenceReport::FileName);
    EXPECT_NE(report.find("Replay diverged on COM3 (COM3.trace line "), std::string::npos) << report;
    EXPECT_NE(report.find("sent byte offset "), std::string::npos) << report;
    EXPECT_NE(err.find(report), std::string::npos) << "standard error tells it too";
}

// Test names may hold only letters, digits and underscores, so a folder "a-b" becomes "a_b". Two
// folders that differ only in that character would give the same name, which the test framework
// refuses.
INSTANTIATE_TEST_SUITE_P(Sessions, ReplayedProgram, ::testing::ValuesIn(ProgramCases()), [](const auto& info) {
    std::string name = info.param.folder.filename().string();
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

}  // namespace
