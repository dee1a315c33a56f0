// The built program run as a technician runs it over SSH: no display, its answers on standard
// input, the boxes and progress on standard error, the exit code for the script.
#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "utilities/app/SingleInstance.h"
#include "testsupport/ServiceSettingsStore.h"
#include "testsupport/ProgramSandbox.h"

namespace {

namespace fs = std::filesystem;

// Compared byte for byte with what the program prints. The two rows with a bad store expect a
// shorter title without "15/16", so they spell it out themselves.
const std::string Title = "Corvan\u00AE 15/16 Utilities";

// The scanner is the built-in simulated one; the store names the demo firmware and tables.
struct Bench {
    Scratch dir;
    StoreContents store = StoreContents::Valid();

    // Each bench gets its own copy of the firmware, so a row may point at other files without
    // touching another row's. The Tables folder starts out empty.
    Bench() {
        fs::copy(CORVAN_DEMO_FIRMWARE, dir.File("Firmware"), fs::copy_options::recursive);
        fs::create_directories(dir.File("Tables"));
        auto& software = store.keys["Files\\Software"];
        // The store names the .hex files, yet the expected texts name .NZEB_HEX ones: the program
        // picks that variant beside the configured name.
        for (const char* name : {"Bed", "TopReadHead", "BottomReadHead", "Printer"})
            software[name] = StoreContents::Text(dir.File(std::string("Firmware/") + name + ".hex"));
        auto& tables = store.keys["Files\\Calibration Tables"];
        tables["ThicknessSensorConversion"] = StoreContents::Text(dir.File("Tables/Thickness.cnv"));
    }
    std::string StoreFile() const { return ProgramSandbox(dir.Path()).StoreFile(); }
    // Takes text rather than the store itself, so that a test can add a line that the key map
    // cannot express.
    void WriteStore(const std::string& text) const { dir.Write("settings.reg", text); }
};

struct Outcome {
    int code = -1;
    std::string err;
};

// Runs the program to its end and returns its exit code and all of standard error. The checks are
// EXPECT because ASSERT cannot be used in a function that returns a value; after a failed start
// the remaining steps still run.
Outcome RunProgram(const Bench& bench, const QStringList& arguments, const std::optional<std::string>& input,
                   const std::function<void(QProcessEnvironment&)>& adjust = {}) {
    QProcessEnvironment env = ProgramSandbox(bench.dir.Path()).Environment();
    // Removed so that the run is headless even when the tests are started from a desktop session,
    // and so that no Qt platform is forced on the program from outside.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
    env.insert("CORVAN_SIMULATOR", "1");
    // Comes last, so a test can override or remove what was set above.
    if (adjust) adjust(env);
    QProcess process;
    process.setProcessEnvironment(env);
    // Must be set before the start. The null device gives end of input at once, whereas QProcess's
    // default pipe would stay open and leave a prompt waiting.
    if (!input) process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(CORVAN_UTILITIES_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForStarted(10000));
    if (input) {
        process.write(input->data(), static_cast<qint64>(input->size()));
        // Closes once the pending bytes are written. A program that asks more often than the test
        // answers then meets end of input instead of waiting for the time limit.
        process.closeWriteChannel();
    }
    EXPECT_TRUE(process.waitForFinished(120000)) << "the run waited for something";
    // Reading standard error empties it, so after a crash the text is in this message and the
    // returned err is empty.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAllStandardError().toStdString();
    return {process.exitCode(), process.readAllStandardError().toStdString()};
}

// Running counts and the seconds of a wait come as the clock allows: what stays is the rest, in
// order, with each count's final line.
std::string WithoutRunningLines(const std::string& text) {
    // Captures the count and the total: "Bed: 256 of 768 bytes sent" is dropped below, while "Bed:
    // 768 of 768 bytes sent" stays.
    static const std::regex running(R"(^(.*): (\d+) of (\d+) bytes sent$)");
    // Matches one digit only, so the opening "10 s left" stays in the text and the lines from 9
    // down to 1 go.
    static const std::regex tick(R"(^Controllers starting their firmware: [1-9] s left$)");
    std::istringstream in(text);
    std::string out, line;
    std::smatch m;
    while (std::getline(in, line)) {
        if (std::regex_match(line, m, running) && m[2] != m[3]) continue;
        if (std::regex_match(line, tick)) continue;
        // getline removed the line end. Putting it back also ends an unfinished last line, so the
        // comparison cannot tell whether the final newline was there.
        out += line + "\n";
    }
    return out;
}

// One question with its answer. The echo is the answer as the program understood it, not as typed:
// "c" comes back as "Cancel" and an empty line as "OK".
std::string Prompt(const std::string& caption, const std::string& text, const std::string& echo) {
    return "warning: " + caption + "\n" + text + "\nAnswer OK or Cancel (empty line: OK): " + echo + "\n";
}

// The two lines left of one controller's download after the running counts are filtered out. The
// name is the one printed, the file is the base name: "Top Head" with "TopReadHead" and 512 gives
// "512 of 512 bytes sent".
std::string Sent(const Bench& b, const char* name, const char* file, int bytes) {
    const std::string n = std::to_string(bytes);
    return std::string(name) + ": sending " + b.dir.File(std::string("Firmware/") + file + ".NZEB_HEX") + " (" + n +
           " bytes)\n" + name + ": " + n + " of " + n + " bytes sent\n";
}

// One run of the program. The expected text is a function because it may quote paths of the bench,
// which exists only once the test runs. prepare changes the store before it is written;
// environment changes the variables just before the start.
struct Case {
    const char* name;
    QStringList arguments;
    std::optional<std::string> input;  // nothing: standard input is /dev/null
    int code;
    std::function<std::string(const Bench&)> err;
    std::function<void(Bench&)> prepare = {};
    std::function<void(QProcessEnvironment&)> environment = {};
};

const std::string ThinSheet = "Place a 4-mil sheet in the input hopper.";
const std::string Thickness = "Calibrate Thickness Sensor";
// Uses Thickness, so it must stay below it: constants in one file are initialized in the order
// they are defined.
const std::string Calibrated = "Sheet 1 of 1 read\ninformation: " + Thickness + "\nCalibration complete.\n";

std::vector<Case> Cases() {
    return {
        {"Help",
         {"/Help"},
         std::nullopt,
         0,
         [](const Bench&) {
             return "information: " + Title +
                    "\nValid command-line options are:\n\n/CalibrateThicknessSensor\n/CalibrateTopReadHead\n"
                    "/CalibrateBottomReadHead\n/Download\n/DownloadSoftware\n/DownloadCalibrationTables\n"
                    "/EnableFoldedSheet\n/DisableFoldedSheet\n/Help\n";
         }},
        {"Bogus",
         {"/Bogus"},
         std::nullopt,
         1,
         [](const Bench&) { return "error: " + Title + "\nInvalid command-line option '/Bogus'.\n"; }},
        {"TwoWordsAreOneOption",
         {"/Help", "me"},
         std::nullopt,
         1,
         [](const Bench&) { return "error: " + Title + "\nInvalid command-line option '/Help me'.\n"; }},
        {"DownloadSoftware",
         {"/DownloadSoftware"},
         std::nullopt,
         0,
         [](const Bench& b) {
             return Sent(b, "Bed", "Bed", 768) + Sent(b, "Top Head", "TopReadHead", 512) +
                    Sent(b, "Bottom Head", "BottomReadHead", 512) + Sent(b, "Printer", "Printer", 256) +
                    "Controllers starting their firmware: 10 s left\nBed firmware answers.\n";
         }},
        {"DownloadSoftwareDamagedFile",
         {"/DownloadSoftware"},
         std::nullopt,
         1,
         [](const Bench& b) {
             // No "sending" line is expected, not even for the intact bed file: the files are all
             // checked before the first one is sent.
             return "error: Download Software\nChecksum error in file '" + b.dir.File("Firmware/Damaged.NZEB_HEX") +
                    "' line 3.\n";
         },
         [](Bench& b) {
             b.store.keys["Files\\Software"]["TopReadHead"] = StoreContents::Text(b.dir.File("Firmware/Damaged.hex"));
         }},
        {"CalibrateAnsweredOK",
         {"/CalibrateThicknessSensor"},
         "OK\n",
         0,
         [](const Bench&) { return Prompt(Thickness, ThinSheet, "OK") + Calibrated; }},
        {"CalibrateAnsweredCancel",
         {"/calibratethicknesssensor"},
         "cancel\n",
         1,
         [](const Bench&) { return Prompt(Thickness, ThinSheet, "Cancel"); }},
        {"CalibrateAnsweredC",
         {"/CalibrateThicknessSensor"},
         "c\n",
         1,
         [](const Bench&) { return Prompt(Thickness, ThinSheet, "Cancel"); }},
        {"CalibrateEmptyLineTakesTheDefault",
         {"/CalibrateThicknessSensor"},
         "\n",
         0,
         [](const Bench&) { return Prompt(Thickness, ThinSheet, "OK") + Calibrated; }},
        {"CalibrateUnknownAnswerAsksAgain",
         {"/CalibrateThicknessSensor"},
         "maybe\no\n",
         0,
         [](const Bench&) {
             // Written out because Prompt() holds a single question. After an unknown answer only
             // the question is repeated, without caption and text; "o" is then enough for OK.
             return "warning: " + Thickness + "\n" + ThinSheet +
                    "\nAnswer OK or Cancel (empty line: OK): maybe\n'maybe' is none of the answers.\n"
                    "Answer OK or Cancel (empty line: OK): OK\n" +
                    Calibrated;
         }},
        {"CalibrateAtEndOfInput",
         {"/CalibrateThicknessSensor"},
         std::nullopt,
         1,
         [](const Bench&) { return Prompt(Thickness, ThinSheet, "Cancel (end of input)"); }},
        {"EnableFoldedSheet",
         {"/EnableFoldedSheet"},
         std::nullopt,
         0,
         [](const Bench&) {
             return "information: Folded Sheet Operation\nFolded sheet operation has been enabled.\n";
         }},
        {"StoreWithABadLine",
         {"/Help"},
         std::nullopt,
         1,
         [](const Bench& b) {
             // The line number counts what Body() writes for one key with one value, plus the line
             // the test appends. Changing the store below moves it.
             return "CorvanUtilities: " + b.StoreFile() +
                    " line 4: expected a [key], a \"name\"=value line or a ; comment\nerror: Corvan\u00AE "
                    "Utilities\nConfiguration information is missing or invalid.\nPlease re-run Setup.\n";
         },
         [](Bench& b) {
             b.store.keys.clear();
             b.store.keys[""] = {{"Model", StoreContents::Text("15USB")}};
         }},
        {"StoreWithAnInvalidPort",
         {"/Help"},
         std::nullopt,
         1,
         [](const Bench& b) {
             // Even /Help fails here, because the settings are checked before the option is
             // carried out.
             return "CorvanUtilities: " + b.StoreFile() +
                    ": [HKEY_LOCAL_MACHINE\\Software\\Pellam\\Corvan System Files] \"Port\"=\"COM6\" is not one of "
                    "\"COM1\", \"COM2\", \"COM3\", \"COM4\", \"COM5\"\nerror: Corvan\u00AE Utilities\n"
                    "Configuration information is missing or invalid.\nPlease re-run Setup.\n";
         },
         [](Bench& b) { b.store.keys[""]["Port"] = StoreContents::Text("COM6"); }},
        // A silent controller chosen without a desktop; a name that is no controller is said and skipped.
        {"CalibrateWithASilentTopHead",
         {"/CalibrateTopReadHead"},
         "OK\n",
         1,
         [](const Bench&) {
             // The silent head is noticed only after the prompt has been answered, so this row
             // needs its "OK" to reach the error.
             return "CORVAN_SIMULATOR_SILENT: no controller \"valve\" (bed, top, bottom or printer)\n" +
                    Prompt("Calibrate Top Read Head", "Place the calibration deck face up in the input hopper.", "OK") +
                    "error: Calibrate Top Read Head\nError communicating with the scanner.  Make sure that the "
                    "firmware has been properly downloaded to the scanner.\nThe top read head controller (COM4) does "
                    "not answer: command 2Ah not acknowledged within 200 ms.\n";
         },
         {},
         [](QProcessEnvironment& env) { env.insert("CORVAN_SIMULATOR_SILENT", "valve,top"); }},
        {"NoOptionNeedsADesktop",
         {},
         std::nullopt,
         1,
         [](const Bench&) {
             return "CorvanUtilities: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): the main window needs "
                    "a desktop.\nWithout one, give an option, for example: CorvanUtilities /Help\n";
         }},
    };
}

class HeadlessRuns : public ::testing::TestWithParam<Case> {};

// Every row gets a fresh bench. The order matters: prepare must run before Body() is taken, and
// the text must be written before the program starts. On a failure the unfiltered output is shown.
TEST_P(HeadlessRuns, ExitCodeAndTheExactTextsOnStandardError) {
    const Case& c = GetParam();
    Bench bench;
    if (c.prepare) c.prepare(bench);
    std::string body = bench.store.Body();
    // A line the store cannot read, after the key line and one good value.
    if (std::string(c.name) == "StoreWithABadLine") body += "Model=15USB\r\n";
    bench.WriteStore(body);
    const Outcome run = RunProgram(bench, c.arguments, c.input, c.environment);
    EXPECT_EQ(run.code, c.code) << run.err;
    EXPECT_EQ(WithoutRunningLines(run.err), c.err(bench)) << run.err;
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(WithoutADisplay, HeadlessRuns, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// While one instance holds the lock a second exits 1 and says which one; a lock folder another
// user planted lets the program run without the check, and says so.
TEST(HeadlessInstances, ASecondExitsOneNamingTheFirstAndAPlantedFolderIsNotObeyed) {
    Bench bench;
    bench.WriteStore(bench.store.Body());
    {
        // Optional, so that it can be constructed inside the sandbox block below and still live on
        // while the second instance runs.
        std::optional<SingleInstance> first;
        {
            ProgramSandbox sandbox(bench.dir.Path());
            sandbox.Enter();
            first.emplace(QStringLiteral("corvan-utilities"));
        }
        // The lock is held by this test process, which is why the message below must name its own
        // process number.
        ASSERT_TRUE(first->Acquire());
        const Outcome run = RunProgram(bench, {"/Help"}, std::nullopt);
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, "CorvanUtilities: another instance (process " + std::to_string(::getpid()) + ") holds " +
                               bench.dir.File("corvan-utilities.lock") + "; this start exits with code 1.\n");
    }
    // No runtime folder: the private folder in the temporary folder, here a link planted first.
    const std::string tmp = bench.dir.File("tmp");
    fs::create_directories(tmp);
    const std::string folder = tmp + "/corvan-" + std::to_string(::getuid());
    // The link leads to a folder that exists, so the refusal comes from its being a link and not
    // from a missing target.
    fs::create_directory_symlink(bench.dir.Path(), folder);
    const Outcome run = RunProgram(bench, {"/Help"}, std::nullopt, [&](QProcessEnvironment& env) {
        // Without the runtime folder the program falls back to the temporary one, which TMPDIR
        // moves into the bench, where the link waits.
        env.remove("XDG_RUNTIME_DIR");
        env.insert("TMPDIR", QString::fromStdString(tmp));
    });
    EXPECT_EQ(run.code, 0);
    // rfind from position 0 tests only the beginning: the help text follows, and the Help row
    // already checks it in full.
    EXPECT_EQ(run.err.rfind("CorvanUtilities: runs without the one-instance check: " + folder + " is a link.\n", 0), 0u)
        << run.err;
}

}  // namespace
