/*
 * Runs the program's startup inside the test process and checks its exit code, its message boxes
 * and the order of its driver calls. A test fills the settings store, puts it in use and announces
 * the expected messages before it calls Run, which builds the argument list. The seams lead driver
 * creation, pauses and the main window back to the fixture, whose members then tell what happened.
 * A table covers help and refused options; single tests cover a download, bad settings and a model
 * without a driver.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include <cstdlib>

#include "testsupport/ServiceRecordingDriver.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "utilities/app/UtilitiesMainWindow.h"
#include "utilities/app/UtilitiesStartup.h"
#include "testsupport/ServiceSettingsStore.h"
#include "testsupport/ProgramSandbox.h"

namespace {

// The sign is written as UTF-8, so the text has to be read with fromUtf8.
const char* const Title15 = "Corvan\u00AE 15/16 Utilities";
const char* const Invalid = "Invalid command-line option '%1'.";

// Runs the program in this process with the store and the arguments given.
class InProcess : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox.Enter();
        ::unsetenv("CORVAN_SIMULATOR");
        // The program gets a plain pointer to the fixture's own driver, so the log can still be
        // read after Run has returned.
        seams.createDriver = [this](Model m) {
            asked = m;
            return &driver;
        };
        // Nothing waits here. The pause goes into the driver's log, which shows where it falls
        // among the driver calls.
        seams.pause = [this](int ms) { driver.log.push_back("pause " + std::to_string(ms)); };
        // The minimized state is read during the call, while the window surely exists; the pointer
        // itself is later only compared with null.
        seams.onWindow = [this](UtilitiesMainWindow& w) {
            window = &w;
            minimized = w.isMinimized();
        };
    }

    // The pointers are taken after the program's name has been inserted, because an insertion can
    // move the strings. The closing null is not counted: {"/help"} gives a count of 2.
    int Run(const std::vector<std::string>& args) {
        std::vector<std::string> copy = args;
        copy.insert(copy.begin(), "CorvanUtilities");
        std::vector<char*> argv;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        return RunCorvanUtilities(static_cast<int>(copy.size()), argv.data(), seams);
    }

    Scratch dir;
    ProgramSandbox sandbox{dir.Path()};
    StoreContents store = StoreContents::Valid();
    ServiceRecordingDriver driver;
    UtilitiesSeams seams;
    ScriptedOperator op;
    // No test here configures this model, so a factory that was not called cannot pass for one
    // asked for the right model.
    Model asked = ModelCorvan2;
    UtilitiesMainWindow* window = nullptr;
    bool minimized = false;
};

// A null message stands for a run that must show no box at all.
struct LineCase {
    const char* name;
    const char* model;
    std::vector<std::string> args;
    int exitCode;
    const char* message;  // exact text; "%1" stands for the joined arguments
    MessageIcon icon;
};

// Lets a failed row be reported by its name instead of its raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class CommandLineRows : public InProcess, public ::testing::WithParamInterface<LineCase> {};

const char* const Help =
    "Valid command-line options are:\n\n/CalibrateThicknessSensor\n/CalibrateTopReadHead\n/CalibrateBottomReadHead\n"
    "/Download\n/DownloadSoftware\n/DownloadCalibrationTables\n/EnableFoldedSheet\n/DisableFoldedSheet\n/Help";

TEST_P(CommandLineRows, ExitCodeAndTheOneMessage) {
    const LineCase& c = GetParam();
    store.keys[""]["Model"] = StoreContents::Text(c.model);
    store.keys[""]["SubModel"] = StoreContents::Text("40");
    store.Use(dir);
    std::string joined;
    // The arguments are joined with one blank, as the message shows them: {"/DownloadSoftware",
    // "now"} gives "/DownloadSoftware now", and " /Help" keeps its leading blank.
    for (const auto& a : c.args) joined += (joined.empty() ? "" : " ") + a;
    if (c.message) {
        op.ExpectMessage(QString::fromUtf8(c.message).replace("%1", QString::fromStdString(joined)))
            .Icon(c.icon)
            .Caption(QString::fromUtf8(std::string(c.model) == "10USB" ? "Corvan\u00AE 10 Utilities" : Title15));
    }
    EXPECT_EQ(Run(c.args), c.exitCode);
    op.Verify();
    EXPECT_TRUE(minimized) << "the command line runs with the window minimized";
    if (c.message) {
        // The assertion ends the test when there is no message, so the index below stays in range.
        ASSERT_EQ(op.Messages().size(), 1u);
        // Shown on its own while the main window is minimized, so it cannot stay hidden with it.
        EXPECT_EQ(op.Messages()[0].owner, nullptr);
    }
}

// Upper and lower case are treated alike, but a leading blank or a further word makes the option
// invalid. The last three rows are options that the 10USB refuses.
INSTANTIATE_TEST_SUITE_P(
    Rows, CommandLineRows,
    ::testing::Values(LineCase{"HelpLowerCase", "15USB", {"/help"}, 0, Help, MessageIcon::Information},
                      LineCase{"QuestionMark", "15USB", {"/?"}, 0, Help, MessageIcon::Information},
                      LineCase{"LeadingBlank", "15USB", {" /Help"}, 1, Invalid, MessageIcon::Error},
                      LineCase{"ExtraWord", "15USB", {"/DownloadSoftware", "now"}, 1, Invalid, MessageIcon::Error},
                      LineCase{"Unknown", "15USB", {"/Format"}, 1, Invalid, MessageIcon::Error},
                      LineCase{
                          "ThicknessOnTheTen", "10USB", {"/CalibrateThicknessSensor"}, 1, Invalid, MessageIcon::Error},
                      LineCase{"FoldedOnTheTen", "10USB", {"/EnableFoldedSheet"}, 1, Invalid, MessageIcon::Error},
                      LineCase{"UnfoldOnTheTen", "10USB", {"/disablefoldedsheet"}, 1, Invalid, MessageIcon::Error}),
    [](const auto& info) { return std::string(info.param.name); });

// With all four paths empty no image is sent. The log shows one entry for each controller, and the
// bed's status is asked for only after the pause.
TEST_F(InProcess, DownloadSoftwareFromTheCommandLineUsesTheConfiguredModelAndPort) {
    store.keys["Files\\Software"] = {{"Bed", StoreContents::Text("")},
                                     {"TopReadHead", StoreContents::Text("")},
                                     {"BottomReadHead", StoreContents::Text("")},
                                     {"Printer", StoreContents::Text("")}};
    store.keys[""]["Model"] = StoreContents::Text("21USB");
    store.Use(dir);
    EXPECT_EQ(Run({"/downloadSOFTWARE"}), 0);
    EXPECT_EQ(asked, ModelCorvan21USB);
    EXPECT_EQ(driver.log, (std::vector<std::string>{"OpenUSB 2", "0:B0", "1:B0", "2:B0", "3:B0", "pause 10000",
                                                    "BedStatus21", "Close"}));
    EXPECT_EQ(op.Count(DialogKind::Message), 0);
}

TEST_F(InProcess, MissingOrInvalidSettingsEndWithMessage21) {
    for (const auto& change : std::vector<std::function<void(StoreContents&)>>{
             [](StoreContents& s) { s.keys[""]["Model"] = StoreContents::Text("10USB"); },
             [](StoreContents& s) { s.keys[""]["Port"] = StoreContents::Text("COM6"); },
             [](StoreContents& s) { s.keys.clear(); }}) {
        // Every round starts from a valid store, so the changes do not add up. Even "/Help" fails,
        // because the settings are loaded before the option is carried out.
        StoreContents broken = StoreContents::Valid();
        change(broken);
        broken.Use(dir);
        op.ExpectMessage("Configuration information is missing or invalid.\nPlease re-run Setup.")
            .Caption("Corvan\u00AE Utilities")
            .Icon(MessageIcon::Error)
            .Owner(nullptr);
        EXPECT_EQ(Run({"/Help"}), 1);
        EXPECT_EQ(window, nullptr) << "no window before the settings are loaded";
    }
}

TEST_F(InProcess, TheTenHasNoDriverModule) {
    // The lower-case model name passes the settings check: the run gets as far as the driver
    // module and fails there, not with the message about missing settings.
    store.keys[""]["Model"] = StoreContents::Text("10usb");
    store.keys[""]["SubModel"] = StoreContents::Text("30");
    store.Use(dir);
    seams.createDriver = nullptr;  // the real factory
    op.ExpectMessage("The scanner interface module could not be found or is corrupt.")
        .Caption("Download Software")
        .Icon(MessageIcon::Error);
    EXPECT_EQ(Run({"/DownloadSoftware"}), 1);
}

}  // namespace
