/*
 * Drives the Vetra main window under a real QApplication and compares what an operator would see:
 * titles, menus, enabled items, status-bar help, message boxes and saved frames. The fixture keeps
 * a Configuration and a ProcedureContext pointing to it, so a test changes the configuration or
 * the modes and then looks at how the window responds. Commands go in through RunCommand, actions
 * or simulated keys, while a ScriptedOperator is told beforehand which dialogs to expect and is
 * checked with Verify afterwards. Two plain tests at the start cover command-line modes and
 * rectangle fitting, which need no window.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

#include <cstdint>

#include "vetra/core/ConfigureRules.h"
#include "vetra/app/MainWindow.h"
#include "winkit/ui/ProgramIcons.h"
#include "vetra/core/ProgramTitle.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "connection/SheetReading.h"
#include "vetra/app/Startup.h"
#include "testsupport/ScratchDirectory.h"
#include "drivers/module/ModuleVersion.h"

namespace {

// googletest builds a new fixture object for each test, so changes to the configuration or modes
// do not carry over. config is declared before context and so outlives it, which keeps the pointer
// set in SetUp valid while context exists.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs an application object before the first widget is created, so this comes before
        // a test can build its MainWindow.
        EnsureTestApplication();
        context.configuration = &config;
    }
    Configuration config;
    ProcedureContext context;
};

// Decoded as UTF-8 because the title holds the ® sign; a Latin-1 conversion would turn its two
// bytes into two characters.
const QString Title = QString::fromUtf8(ProgramTitle);

}  // namespace

// A switch counts even inside a longer word, as " x/maintx" shows, but the slash must stand
// directly before it: " /M /FG MFG" sets neither mode. /MFG also turns maintenance on, whereas
// /MAINT leaves manufacturing off.
TEST(ProgramModes, SubstringsOfTheCommandLineInAnyCase) {
    const struct {
        const char* line;
        bool manufacturing, maintenance;
    } cases[] = {
        {"", false, false},           {" /MFG", true, true},          {" /mfg", true, true},
        {" /MAINT", false, true},     {" /Maintenance", false, true}, {" x/maintx", false, true},
        {" /MAINT /MFG", true, true}, {" /M /FG MFG", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ProgramModes m = ProgramModes::FromCommandLine(c.line);
        EXPECT_EQ(c.manufacturing, m.manufacturing);
        EXPECT_EQ(c.maintenance, m.maintenance);
    }
}

// An empty or inverted stored rectangle gives the default 600 x 400 at (100, 100). Others keep
// their size, cut to the work area if larger, and are shifted inside: {1500, 800, 2100, 1200} is
// 600 x 400, so its right edge goes to 1920 and its bottom to 1040, giving left 1320 and top 640.
TEST(MainWindowRect, FittedIntoTheWorkArea) {
    const ConfigRect area{0, 0, 1920, 1040};
    const struct {
        ConfigRect stored, expected;
    } cases[] = {
        {{0, 0, 0, 0}, {100, 100, 700, 500}},
        {{300, 300, 300, 500}, {100, 100, 700, 500}},    // no width
        {{-100, -100, 1900, 1400}, {0, 0, 1920, 1040}},  // 2000 x 1500: the work area's edges
        {{-50, 200, 550, 600}, {0, 200, 600, 600}},      // moved right by 50
        {{1500, 800, 2100, 1200}, {1320, 640, 1920, 1040}},
        {{200, 100, 800, 500}, {200, 100, 800, 500}},
        // Edges a damaged file may hold: sizes beyond 32 bits are still sizes, never negative.
        {{INT32_MIN, 0, INT32_MAX, 600}, {0, 0, 1920, 600}},
        {{INT32_MAX, 0, INT32_MIN, 600}, {100, 100, 700, 500}},
        {{INT32_MIN, INT32_MIN + 400, INT32_MIN + 600, INT32_MIN + 800}, {0, 0, 600, 400}},
        {{INT32_MAX - 600, INT32_MAX - 400, INT32_MAX, INT32_MAX}, {1320, 640, 1920, 1040}},
    };
    // The extreme rows need arithmetic wider than 32 bits: INT32_MAX - INT32_MIN is 4294967295,
    // which would wrap to -1 and look empty, while the reversed row is -4294967295 and would wrap
    // to 1, a seemingly valid width.
    for (const auto& c : cases) EXPECT_EQ(c.expected, MainWindowRectangle(c.stored, area));
}

// Construction alone gives the bare program title; the model's name is put before it when
// UpdateTitle() runs. UpdateTitle() reads the model afresh, so it is called again after the model
// changes.
TEST_F(MainWindowTest, TitleNamesTheConfiguredModel) {
    MainWindow window(context);
    EXPECT_EQ(Title, window.windowTitle());
    window.UpdateTitle();
    EXPECT_EQ(QString::fromUtf8("Corvan Lucen 4 (RS-232) - Vetra\u00AE II"), window.windowTitle());
    config.Record().model = 6;
    window.UpdateTitle();
    EXPECT_EQ("Corvan 15/16 (USB) - " + Title, window.windowTitle());
}

TEST_F(MainWindowTest, EnablingRulesFollowTheConfiguredModel) {
    // Commands whose state varies with the configuration. Each case lists the ones expected
    // enabled and the rest must be greyed, so a command added here needs a decision for all four
    // cases.
    const int optional[] = {Command::PrintTest,         Command::SelectStackerTest,
                            Command::DisplayTest,       Command::LineReadHeadAlignment,
                            Command::BarCodeReaderTest, Command::OpticalCharacterReaderTest,
                            Command::BarCodeReaderQA};
    // In these rows the print test follows the printer flag; reader 1 brings both bar-code
    // commands and reader 2 the character-reader test. Line read head alignment appears in the two
    // maintenance rows, and the display test is absent for model 7 alone.
    const struct {
        const char* name;
        int model, readHead, reader;
        bool printer;
        bool maintenance;
        std::vector<int> enabled;  // of the optional ones
    } cases[] = {
        {"Lucen4Default", 9, 5, 0, true, false, {Command::PrintTest, Command::DisplayTest}},
        {"BarCode",
         9,
         5,
         1,
         true,
         false,
         {Command::PrintTest, Command::DisplayTest, Command::BarCodeReaderTest, Command::BarCodeReaderQA}},
        {"OpticalCharacter",
         4,
         7,
         2,
         false,
         true,
         {Command::SelectStackerTest, Command::DisplayTest, Command::LineReadHeadAlignment,
          Command::OpticalCharacterReaderTest}},
        {"USB", 7, 2, 0, true, true, {Command::PrintTest, Command::SelectStackerTest, Command::LineReadHeadAlignment}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        config.Record().model = c.model;
        config.CurrentModelSettings().readHeadType = c.readHead;
        config.CurrentModelSettings().optionalReader = c.reader;
        config.CurrentModelSettings().transportPrinter = c.printer;
        context.modes.maintenance = c.maintenance;
        // Built after the case's settings are in place. A fresh window per case keeps the enabled
        // states of one case out of the next.
        MainWindow window(context);
        // Opening a popup applies the rules.
        QMenu* diagnostic = window.findChild<QMenu*>("diagnostic");
        ASSERT_NE(nullptr, diagnostic);
        // The signal is emitted by hand, so the rules run without a popup appearing on the screen.
        Q_EMIT diagnostic->aboutToShow();
        for (int command : optional) {
            const bool expected = std::find(c.enabled.begin(), c.enabled.end(), command) != c.enabled.end();
            EXPECT_EQ(expected, window.Action(command)->isEnabled()) << command;
        }
        for (int always : {Command::Configure, Command::Exit, Command::SheetImage, Command::ThicknessTest,
                           Command::Analyze, Command::ReadQA, Command::ReadVerification, Command::About})
            EXPECT_TRUE(window.Action(always)->isEnabled()) << always;
        EXPECT_EQ(c.maintenance, window.AdvancedMenu()->menuAction()->isEnabled());
        // "Advanced" is the sixteenth entry of "&Diagnostic", separators counted.
        EXPECT_EQ(window.AdvancedMenu()->menuAction(), diagnostic->actions().value(15));
    }
}

TEST_F(MainWindowTest, AMissingReaderGreysItsItemsAtTheNextPopup) {
    config.CurrentModelSettings().optionalReader = 1;
    MainWindow window(context);
    QMenu* diagnostic = window.findChild<QMenu*>("diagnostic");
    Q_EMIT diagnostic->aboutToShow();
    EXPECT_TRUE(window.Action(Command::BarCodeReaderTest)->isEnabled());
    // The window is kept while the configuration changes under it: the second aboutToShow must
    // read the reader setting again and not reuse what the first one found. Both bar-code commands
    // depend on that one setting.
    config.DisableOptionalReader();
    Q_EMIT diagnostic->aboutToShow();
    EXPECT_FALSE(window.Action(Command::BarCodeReaderTest)->isEnabled());
    EXPECT_FALSE(window.Action(Command::BarCodeReaderQA)->isEnabled());
}

TEST_F(MainWindowTest, StatusBarHelp) {
    MainWindow window(context);
    EXPECT_EQ("Ready", window.statusBar()->currentMessage());
    const struct {
        int command;
        const char* text;
    } cases[] = {
        {Command::Configure,
         "Configure scanner model and options, scanning options, and I/O settings (hold down Shift key for defaults)"},
        {Command::ReadVerification,
         "Scan sheets and verify marks are sufficiently light or dark based on a template (.tpl) file"},
        {Command::ThroughputTest, "Scan sheets and display throughput in sheets per hour"},
        {Command::About, "Display program information and copyright"},
        {Command::SaveDiagnosticReport,
         "Save the versions, ports, settings, configuration and recent sessions in one file for support"},
    };
    for (const auto& c : cases) {
        window.ShowHelpFor(window.Action(c.command));
        EXPECT_EQ(c.text, window.statusBar()->currentMessage());
    }
    // The Advanced entry opens a popup and is not a command, so asking for its help must bring
    // back "Ready" and not leave the text of the last command standing.
    window.ShowHelpFor(window.AdvancedMenu()->menuAction());
    EXPECT_EQ("Ready", window.statusBar()->currentMessage());
    // Every command has its own text.
    int withText = 0;
    // Actions without data, and those whose help is the fallback "Ready", are not counted.
    for (QAction* a : window.findChildren<QAction*>())
        if (a->data().isValid() && std::string(CommandHelpText(a->data().toInt())) != "Ready") ++withText;
    EXPECT_EQ(19, withText);
}

// Through the real menu bar: the keyboard opens and walks a popup, the mouse hovers items.
TEST_F(MainWindowTest, StatusBarHelpFollowsTheHighlightedMenuItem) {
    // Maintenance mode enables the Advanced entry. If it were greyed, the count further down would
    // reach 12 instead of 11, because greyed items are added to the shown ones.
    context.modes.maintenance = true;
    MainWindow window(context);
    window.resize(600, 400);
    window.show();
    // Alt shortcuts reach the menu bar of the active window, so the test stops here if activation
    // fails.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QStatusBar* bar = window.statusBar();
    EXPECT_EQ("Ready", bar->currentMessage());
    const QString configureHelp = QString::fromUtf8(CommandHelpText(Command::Configure));
    // Twice: the help comes back after the menu closed once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        QTest::keyClick(&window, Qt::Key_F, Qt::AltModifier);
        QApplication::processEvents();
        // activePopupWidget() tells what the keystroke actually opened; a null result ends the
        // test before further keys are sent to it.
        auto* file = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(nullptr, file);
        EXPECT_EQ("&File", file->title());
        EXPECT_EQ(configureHelp, bar->currentMessage()) << "first item highlighted";
        QTest::keyClick(file, Qt::Key_Down);  // past the separator to "E&xit"
        EXPECT_EQ("Exit program", bar->currentMessage());
        // Escape closes the popup but can leave the menu bar in keyboard mode. A second Escape,
        // sent to the bar, ends that too, and the help has to read "Ready" after both steps.
        QTest::keyClick(file, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_FALSE(file->isVisible());
        EXPECT_EQ("Ready", bar->currentMessage()) << "after the popup closed";
        QTest::keyClick(window.menuBar(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ("Ready", bar->currentMessage()) << "after the menu bar let go";
    }
    // The mouse: every command of "&Diagnostic" the model offers shows its own help while
    // hovered; a greyed one is not highlighted and the "Advanced" item has no help: "Ready".
    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    QApplication::processEvents();
    auto* diagnostic = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(nullptr, diagnostic);
    ASSERT_EQ("diagnostic", diagnostic->objectName());
    int shown = 0, greyed = 0;
    for (QAction* a : diagnostic->actions()) {
        if (a->isSeparator()) continue;
        // Hovers over the centre of the item, in the menu's own coordinates. Events are then
        // processed so that highlight and help have changed before the comparison.
        QTest::mouseMove(diagnostic, diagnostic->actionGeometry(a).center());
        QApplication::processEvents();
        SCOPED_TRACE(a->text().toStdString());
        if (a == window.AdvancedMenu()->menuAction() || !a->isEnabled()) {
            EXPECT_EQ("Ready", bar->currentMessage());
            greyed += a->isEnabled() ? 0 : 1;
            continue;
        }
        EXPECT_EQ(QString::fromUtf8(CommandHelpText(a->data().toInt())), bar->currentMessage());
        ++shown;
    }
    // Advanced is enabled here and so adds to neither counter; the 11 are the popup's commands.
    // The lower bound of 6 proves that the hover comparison really ran, without fixing which
    // commands the model offers.
    EXPECT_EQ(11, shown + greyed);
    EXPECT_GE(shown, 6);
    QTest::keyClick(diagnostic, Qt::Key_Escape);
    QTest::keyClick(window.menuBar(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ("Ready", bar->currentMessage());
}

TEST_F(MainWindowTest, MenuTextsAndNumbers) {
    MainWindow window(context);
    // Literal numbers and not the Command names, so that renumbering a command or moving a text to
    // another one is noticed.
    const struct {
        int command;
        const char* text;
    } cases[] = {{40000, "&Configure..."},
                 {40001, "E&xit"},
                 {41000, "Sheet &Image"},
                 {41003, "Select &Stacker Test..."},
                 {41007, "Read &Verification..."},
                 {41010, "&Optical Character Reader Test..."},
                 {41102, "Create T&emplate..."},
                 {42000, "&About..."},
                 {42001, "Save &Diagnostic Report..."}};
    for (const auto& c : cases) {
        ASSERT_NE(nullptr, window.Action(c.command));
        EXPECT_EQ(c.text, window.Action(c.command)->text());
    }
}

TEST_F(MainWindowTest, StartUpReportsEachConfigurationStatus) {
    const struct {
        ConfigurationStatus status;
        const char* message;
    } cases[] = {
        {ConfigurationStatus::Loaded, nullptr},
        {ConfigurationStatus::NotFound, ConfigurationStatusMessage(ConfigurationStatus::NotFound)},
        {ConfigurationStatus::Invalid, ConfigurationStatusMessage(ConfigurationStatus::Invalid)},
        {ConfigurationStatus::Incompatible, ConfigurationStatusMessage(ConfigurationStatus::Incompatible)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        // A file of each kind in a scratch root.
        const QString root = QDir::tempPath() + "/vetra-startup-" + QString::number(static_cast<int>(c.status)) + "/";
        // A failed ASSERT returns before the removal at the end of the loop, so leftovers of such
        // a run are cleared here. An old Vetra.cfg would spoil the NotFound case.
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        Configuration good;
        good.SetPath((root + "Vetra.cfg").toStdString());
        // One spoiled field per unusable file: a wrong signature byte gives Invalid, version 4
        // gives Incompatible, and for NotFound nothing is saved. Save() writes to the path set
        // above, while Load() is given the folder and finds Vetra.cfg in it.
        if (c.status == ConfigurationStatus::Invalid) good.Record().signature[0] = 'X';
        if (c.status == ConfigurationStatus::Incompatible) good.Record().version = 4;
        if (c.status != ConfigurationStatus::NotFound) good.Save();
        Configuration loaded;
        loaded.Load(root.toStdString());
        ASSERT_EQ(c.status, loaded.Status());
        // Set before the window is built, because the window gets its configuration through the
        // context. window is declared after loaded and is therefore destroyed before it at the end
        // of each pass.
        context.configuration = &loaded;

        ScriptedOperator op;
        // For a status other than Loaded the operator gets a warning and then the Configure
        // dialog. Loaded has no message, so nothing is scripted and nothing may be shown.
        if (c.message) {
            op.ExpectMessage(c.message).Icon(MessageIcon::Warning).Caption(Title).Buttons(MessageButtons::Ok);
            op.ExpectDialog("Configure").Result(QDialog::Rejected);
        }
        MainWindow window(context);
        // Stands in for the real Shift key, so the result does not depend on the keyboard during
        // the run.
        window.shiftHeld = [] { return false; };
        ReportConfigurationStatus(window, loaded);
        QApplication::processEvents();
        op.Verify();
        // Even a file that could not be used leaves the default model in place, so the title is
        // the same for all four statuses.
        EXPECT_EQ("Corvan Lucen 4 (RS-232) - " + Title, window.windowTitle());
        QDir(root).removeRecursively();
    }
}

TEST_F(MainWindowTest, ClosingStoresTheRectangleAndExitDoesNot) {
    MainWindow window(context);
    int quits = 0;
    // A counter replaces the real quit, so the test application keeps running. Exit and close()
    // both call it; the count cannot tell them apart, which is why the stored rectangle is
    // examined after each.
    window.quit = [&] { ++quits; };
    window.setGeometry(150, 120, 640, 420);
    window.show();
    QApplication::processEvents();
    window.RunCommand(Command::Exit);
    EXPECT_EQ(1, quits);
    EXPECT_TRUE(config.Record().mainWindow.IsEmpty());
    window.close();
    EXPECT_EQ(2, quits);
    const ConfigRect r = config.Record().mainWindow;
    EXPECT_FALSE(r.IsEmpty());
    // The outer frame is stored, with its borders, and not the inner 640 x 420 set above.
    // Restoring relies on this.
    EXPECT_EQ(window.frameGeometry().width(), r.Width());
    EXPECT_EQ(window.frameGeometry().left(), r.left);
}

TEST_F(MainWindowTest, TheStoredFrameComesBackAsTheFrameAtEveryStart) {
    const QRect area(0, 0, 1920, 1040);
    const struct {
        const char* name;
        ConfigRect stored;
        QRect frame;
    } cases[] = {
        {"first start", {0, 0, 0, 0}, QRect(100, 100, 600, 400)},
        {"stored", {150, 120, 790, 540}, QRect(150, 120, 640, 420)},
        {"moved into the work area", {-50, 200, 550, 600}, QRect(0, 200, 600, 400)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set once per case, before the three starts. Storing the inner size and restoring it as
        // the frame would make the window shrink from start to start.
        config.Record().mainWindow = c.stored;
        // Three starts in a row: each restores what the close before it stored.
        for (int start = 0; start < 3; ++start) {
            MainWindow window(context);
            window.quit = [] {};
            RestoreWindowFrame(window, InitialMainWindowRect(config, area));
            window.show();
            // The size of the decorations is known once the window system has shown the window, so
            // the frame is compared after exposure.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            QApplication::processEvents();
            EXPECT_EQ(c.frame, window.frameGeometry()) << "start " << start;
            // Decorated: the inner rectangle is smaller than the frame.
            EXPECT_LT(window.geometry().width(), c.frame.width());
            window.close();
            const ConfigRect saved = config.Record().mainWindow;
            // ConfigRect keeps right and bottom as exclusive edges while QRect takes a size: {150,
            // 120, 790, 540} is 640 x 420. QRect::right() would give 789, so the rectangle is
            // rebuilt from its width and height.
            EXPECT_EQ(c.frame, QRect(saved.left, saved.top, saved.Width(), saved.Height())) << "start " << start;
        }
    }
}

TEST_F(MainWindowTest, AboutBoxAndCommandsNotYetAvailable) {
    MainWindow window(context);
    ScriptedOperator op;
    // The checks run while the dialog is open, and accept() at their end lets RunCommand return.
    op.ExpectDialog("ABOUT").Do([](QDialog& d) {
        EXPECT_EQ("About", d.windowTitle());
        EXPECT_EQ(QString::fromUtf8(ProgramTitle), d.findChild<QLabel*>("title")->text());
        EXPECT_TRUE(d.findChild<QLabel*>("version")->text().startsWith("Version"));
        // One release: the version the driver modules the program loads carry.
        std::string moduleVersion;
        // The expected version is read from the RS-232 driver module and not written in the test,
        // so a new release needs no change here. The module file must be present when the test
        // runs.
        ASSERT_TRUE(corvan::ReadModuleVersion(CORVAN_RS232_MODULE_FILE, moduleVersion));
        EXPECT_EQ("Version " + moduleVersion, d.findChild<QLabel*>("version")->text().toStdString());
        d.accept();
    });
    window.RunCommand(Command::About);
    op.Verify();
    // Every command of the table without a procedure yet says so, and nothing else.
    for (const CommandEntry& entry : VetraCommands()) {
        // An entry with run or frame set has something to execute and is skipped, so a command
        // drops out of this loop by itself once it gets either.
        if (entry.run || entry.frame) continue;
        SCOPED_TRACE(entry.number);
        op.ExpectMessage().TextContains("not yet available").Caption(Title);
        window.RunCommand(entry.number);
        op.Verify();
    }
}

// Help > "Save Diagnostic Report...": the file dialog through the operator, then the archive there;
// cancelling writes nothing, and a folder that cannot be written says so.
TEST_F(MainWindowTest, SaveDiagnosticReportAsksWhereThenWritesTheArchive) {
    ScratchDirectory dir;
    MainWindow window(context);
    ScriptedOperator op;
    const std::string path = dir.File("support.tar");
    op.ExpectSaveFile().AnswerFile(QString::fromStdString(path));
    window.RunCommand(Command::SaveDiagnosticReport);
    op.Verify();
    ASSERT_TRUE(std::filesystem::exists(path));
    std::ifstream in(path, std::ios::binary);
    char header[512] = {};
    // A tar archive starts with a 512-byte header: the first member's name at offset 0 and "ustar"
    // at 257. The buffer is zeroed, so a short file gives a failed comparison and not stray bytes.
    in.read(header, sizeof header);
    EXPECT_STREQ(header, "README.txt");
    EXPECT_EQ(std::string(header + 257, 5), "ustar");
    EXPECT_EQ(op.Record().front().caption, "Save Diagnostic Report");
    EXPECT_TRUE(op.Record().front().fileName.startsWith("corvan-report-"))
        << op.Record().front().fileName.toStdString();

    // Removed so that a file found after the cancelled dialog can come only from the second
    // command.
    std::filesystem::remove(path);
    op.ExpectSaveFile().Cancel();
    window.RunCommand(Command::SaveDiagnosticReport);
    op.Verify();
    EXPECT_FALSE(std::filesystem::exists(path));

    // The folder "missing" was not created, so the file cannot be opened and an error box must
    // follow the file dialog.
    op.ExpectSaveFile().AnswerFile(QString::fromStdString(dir.File("missing/support.tar")));
    op.ExpectMessage().TextContains("Cannot write").Icon(MessageIcon::Error).Caption("Save Diagnostic Report");
    window.RunCommand(Command::SaveDiagnosticReport);
    op.Verify();
}

// The "Scanning..." window is application-modal, but a shortcut or a queued activation can still
// reach the menu while a read processes events: nothing starts until the read is over.
TEST_F(MainWindowTest, CommandsAreIgnoredWhileAReadIsInProgress) {
    MainWindow window(context);
    // Counts attempts to create a driver. Staying at 0 shows that a refused command stops before
    // it asks for a scanner.
    int drivers = 0;
    context.createDriver = [&](Model) -> OMRScanner* {
        ++drivers;
        return nullptr;
    };
    ScriptedOperator op;
    {
        // Holds the read state for this block; leaving the block releases it, after which About
        // must open again.
        ReadInProgress read;
        ASSERT_TRUE(read.Acquired());
        for (int command : {Command::About, Command::Configure, Command::SheetImage, Command::ThicknessTest}) {
            SCOPED_TRACE(command);
            // Both ways in are tried, the direct call and the menu action, because a guard on one
            // of them alone would leave the other open.
            window.RunCommand(command);
            window.Action(command)->trigger();
            op.Verify();  // nothing shown
        }
    }
    EXPECT_EQ(drivers, 0);
    op.ExpectDialog("ABOUT").Result(QDialog::Accepted);
    window.RunCommand(Command::About);
    op.Verify();
}

TEST_F(MainWindowTest, MenuLayoutComesFromTheTable) {
    context.modes.maintenance = true;
    MainWindow window(context);
    // Each popup's items in order: command numbers, 0 for a separator, -1 for the "Advanced" popup.
    const std::vector<std::pair<QString, std::vector<int>>> expected = {
        {"&File", {40000, 0, 40001}},
        {"&Diagnostic", {41000, 0, 41001, 41002, 41003, 41004, 0, 41005, 41006, 41007, 41008, 0, 41009, 41010, 0, -1}},
        {"&Help", {42000, 42001}},
    };
    // Turns a popup into a list of numbers. Separators and the Advanced popup are sorted out
    // first, since they have no command number to read.
    const auto items = [&](QMenu* menu) {
        std::vector<int> out;
        for (QAction* a : menu->actions())
            out.push_back(a->isSeparator() ? 0 : a->menu() == window.AdvancedMenu() ? -1 : a->data().toInt());
        return out;
    };
    const QList<QAction*> bar = window.menuBar()->actions();
    // Ends the test on a different number of popups, so the loop does not index past the end of a
    // shorter bar.
    ASSERT_EQ(expected.size(), static_cast<size_t>(bar.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, bar[static_cast<int>(i)]->text());
        EXPECT_EQ(expected[i].second, items(bar[static_cast<int>(i)]->menu())) << i;
    }
    EXPECT_EQ((std::vector<int>{41100, 41101, 41102, 41103}), items(window.AdvancedMenu()));
    // Every entry of the table is in the menu once, with its text and help.
    for (const CommandEntry& entry : VetraCommands()) {
        QAction* action = window.Action(entry.number);
        ASSERT_NE(nullptr, action) << entry.number;
        EXPECT_EQ(QString::fromUtf8(entry.menuText), action->text());
        EXPECT_STREQ(entry.helpText, CommandHelpText(entry.number));
    }
    // 2 in File, 11 in Diagnostic, 4 in Advanced and 2 in Help. A new command has to be added to
    // the expected lists above as well as to this number.
    EXPECT_EQ(19u, VetraCommands().size());
}

TEST_F(MainWindowTest, TheProgramsOwnIconInTheWindowAndTheAboutBox) {
    // Both sides of each comparison are converted to one pixel format, since images with equal
    // pixels but different formats may compare unequal.
    const QImage own = ProgramIconImage(ProgramIconKind::Vetra, 32).convertToFormat(QImage::Format_ARGB32);
    // Guards the checks that follow: if both kinds drew the same picture, they would pass with the
    // wrong icon.
    EXPECT_NE(own, ProgramIconImage(ProgramIconKind::CorvanUtilities, 32).convertToFormat(QImage::Format_ARGB32));
    MainWindow window(context);
    EXPECT_EQ(own, window.windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32));
    ScriptedOperator op;
    op.ExpectDialog("ABOUT").Do([&](QDialog& d) {
        auto* icon = d.findChild<QLabel*>("icon");
        auto* title = d.findChild<QLabel*>("title");
        ASSERT_NE(nullptr, icon);
        EXPECT_EQ(own, icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32));
        // The texts start right after the icon, not after a gap as wide as the notices.
        const int gap = title->geometry().left() - icon->geometry().right();
        // QRect::right() is the last column inside the icon, so a gap of 1 means touching. With
        // the icon ending at column 41 and the title starting at 54, the gap is 13, or 12 empty
        // columns.
        EXPECT_GT(gap, 0);
        EXPECT_LE(gap, 24);
        const QString shots = QString(VETRA_SCREENSHOT_DIR);
        QDir().mkpath(shots);
        // Grabbed before accept() closes the dialog.
        d.grab().save(shots + "/about.png");
        d.accept();
    });
    window.RunCommand(Command::About);
    op.Verify();
}

// Writes two pictures for people to look at and checks that they were saved, not how they look.
TEST_F(MainWindowTest, Screenshot) {
    context.modes.maintenance = true;
    MainWindow window(context);
    window.UpdateTitle();
    window.resize(600, 400);
    window.show();
    QApplication::processEvents();
    window.ShowHelpFor(window.Action(Command::ReadVerification));
    const QString dir = QString(VETRA_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(window.grab().save(dir + "/main-window.png"));
    QMenu* diagnostic = window.findChild<QMenu*>("diagnostic");
    // popup() returns at once, unlike exec(), so the menu can be grabbed while it is open. It
    // expects screen coordinates, hence the conversion from a point in the window.
    diagnostic->popup(window.mapToGlobal(QPoint(60, 24)));
    QApplication::processEvents();
    EXPECT_TRUE(diagnostic->grab().save(dir + "/main-window-diagnostic-menu.png"));
    diagnostic->hide();
}
