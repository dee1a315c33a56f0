/*
 * Holds the main window to fixed expectations for its menus, status line, greyed commands and
 * command handling, and checks the table of operations that the menu and the command line share.
 * Window tests build a UtilitiesMainWindow from the fixture's context once the strings are
 * registered, then reach its actions by command number. Commands go in through trigger() or
 * RunCommand(); a counter in place of the quit callback and a ScriptedOperator in place of a user
 * show what came of them. The table test needs no window and compares the record found by option
 * with the one found by number.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStatusTipEvent>
#include <QApplication>
#include <QDialog>

#include <cctype>
#include <iterator>
#include <set>
#include <string>

#include "utilities/app/ServiceCommandTable.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "connection/SheetReading.h"
#include "utilities/app/UtilitiesMainWindow.h"
#include "utilities/core/UtilityStrings.h"

namespace {

// One expected menu entry, looked up by id. The ampersands belong to the compared text, so a moved
// keyboard mnemonic fails the test as well.
struct MenuRow {
    int id;
    const char* path;  // "menu|item" or "menu|sub|item"
    const char* help;
};

// Written out here instead of being taken from MenuCommands(), so a change to the program's own
// table shows up as a failure. The loopback rows expect the idle text as their help.
const MenuRow Rows[] = {
    {40001, "&File|E&xit", "Exit program"},
    {40101, "&Download|&Software...", "Download operating software to the scanner controllers"},
    {40102, "&Download|Calibration &Tables...", "Download calibration tables to the scanner controllers"},
    {40103, "&Download|&All", "Download operating software and calibration tables to the scanner controllers"},
    {40201, "&Calibrate|Thic&kness Sensor...", "Calibrate the scanner thickness (double-sheet) sensor"},
    {40202, "&Calibrate|&Top Read Head...", "Calibrate the scanner top read head"},
    {40203, "&Calibrate|&Bottom Read Head...", "Calibrate the scanner bottom read head"},
    {40301, "H&elper|&Bed...", "Transport bed maintenance functions"},
    {40302, "H&elper|Read &Head...", "Read head maintenance functions"},
    {40303, "H&elper|&Edit Controller Registers/Memory...", "Inspect or modify scanner controller registers or memory"},
    {41001, "H&elper|Loopback Tests|Fiber-optic Loopback Test", "Ready"},
    {41002, "H&elper|Loopback Tests|Controller Loopback Test (Firmware Downloaded)", "Ready"},
    {41003, "H&elper|Loopback Tests|Controller Loopback Test (Bootloader/No Firmware)", "Ready"},
    {40901, "&Help|&About...", "Display program information and copyright"},
};

// Climbs from the action through its QObject parents and puts each menu title in front. For 41001
// it starts with the item text, then prepends "Loopback Tests" and "H&elper". This relies on each
// action and submenu being parented to the menu that holds it.
QString PathOf(QAction* action, QWidget* bar) {
    QStringList parts{action->text()};
    // Parents that are not menus add nothing, and an action outside the bar ends the walk at its
    // topmost parent.
    for (QObject* p = action->parent(); p && p != bar; p = p->parent())
        if (auto* menu = qobject_cast<QMenu*>(p)) parts.prepend(menu->title());
    return parts.join('|');
}

class UtilitiesWindow : public ::testing::Test {
protected:
    void SetUp() override { RegisterUtilityStrings(); }
    // A member, so it outlives the windows that the test bodies build from it.
    UtilityContext context;
};

TEST_F(UtilitiesWindow, MenuHelpAndClassAsTheTableSays) {
    UtilitiesMainWindow window(context);
    EXPECT_EQ(window.objectName(), "ClassCorvanUtilities");
    EXPECT_EQ(window.size(), QSize(600, 400));
    EXPECT_EQ(window.StatusText(), "Ready");
    QStringList tops;
    for (QAction* a : window.menuBar()->actions()) tops << a->text();
    EXPECT_EQ(tops, (QStringList{"&File", "&Download", "&Calibrate", "H&elper", "&Help"}));
    for (const MenuRow& row : Rows) {
        QAction* action = window.Action(row.id);
        // Fatal, because the action is dereferenced below.
        ASSERT_NE(action, nullptr) << row.id;
        EXPECT_EQ(PathOf(action, window.menuBar()), row.path) << row.id;
        window.ShowHelpFor(action);
        EXPECT_EQ(window.StatusText(), row.help) << row.id;
        // The menu's own status tips say the same, and an empty one (closing) says "Ready".
        action->showStatusText(&window);
        EXPECT_EQ(window.StatusText(), row.help) << row.id;
        QStatusTipEvent closing{QString()};
        // sendEvent() delivers before it returns and does not take ownership, so an event on the
        // stack will do and the text can be checked at once.
        QApplication::sendEvent(&window, &closing);
        EXPECT_EQ(window.StatusText(), "Ready");
    }
    // The loop leaves "Ready" behind, so another help text is shown first; otherwise the null
    // action would have nothing to reset.
    window.ShowHelpFor(window.Action(40303));
    window.ShowHelpFor(nullptr);
    EXPECT_EQ(window.StatusText(), "Ready");
}

TEST_F(UtilitiesWindow, ThicknessSensorGreyedOnTheTenAndUnbuiltCommandsGreyed) {
    for (Model model : {ModelCorvan10, ModelCorvan15USB, ModelCorvan21USB}) {
        context.settings.model = model;
        UtilitiesMainWindow window(context);
        window.UpdateMenuEnabling();
        for (const MenuCommand& c : MenuCommands()) {
            // Exit is always offered. Another command needs a function to run and, on
            // ModelCorvan10, also Gate::Always: one with a different gate is grey there but
            // enabled on the two USB models.
            const bool offered = c.id == Command::Exit || (c.run && (c.gate == Gate::Always || model != ModelCorvan10));
            EXPECT_EQ(window.Action(c.id)->isEnabled(), offered) << c.id << " model " << model;
        }
        // Fixed independently of the formula above: this command is enabled on all three models.
        EXPECT_TRUE(window.Action(Command::DownloadSoftware)->isEnabled());
    }
}

TEST_F(UtilitiesWindow, ExitEndsThroughQuit) {
    UtilitiesMainWindow window(context);
    int quits = 0;
    window.quit = [&] { ++quits; };
    window.Action(Command::Exit)->trigger();
    // No event loop runs in between, so quit must have been called, exactly once, before trigger()
    // returned.
    EXPECT_EQ(quits, 1);
}

// An operation processes events while it runs; a command arriving then (a shortcut, a queued
// activation) is ignored, and so is every command while a sheet read is in progress.
TEST_F(UtilitiesWindow, CommandsAreIgnoredWhileAnOperationOrAReadIsInProgress) {
    UtilitiesMainWindow window(context);
    int quits = 0;
    window.quit = [&] { ++quits; };
    ScriptedOperator op;
    // Runs while the outer RunCommand() below is still waiting for this dialog, so both commands
    // inside it arrive in the middle of an operation.
    op.ExpectDialog("DOWNLOADSOFTWARE").Do([&](QDialog& d) {
        window.RunCommand(Command::Exit);
        window.Action(Command::DownloadSoftware)->trigger();  // a second dialog would be unexpected
        d.reject();
    });
    window.RunCommand(Command::DownloadSoftware);
    op.Verify();
    EXPECT_EQ(quits, 0);
    {
        ReadInProgress read;
        // Fatal, because without the read being held the next command would open a dialog that
        // nobody scripted. The end of the block gives it up again.
        ASSERT_TRUE(read.Acquired());
        window.RunCommand(Command::DownloadSoftware);
        window.RunCommand(Command::Exit);
        op.Verify();
        EXPECT_EQ(quits, 0);
    }
    // Once the operation and the read are over, commands run again.
    op.ExpectDialog("DOWNLOADSOFTWARE").Result(QDialog::Rejected);
    window.RunCommand(Command::DownloadSoftware);
    op.Verify();
    window.RunCommand(Command::Exit);
    // Going from 0 to 1 shows that the earlier zeros came from commands being ignored, not from a
    // callback that is never reached.
    EXPECT_EQ(quits, 1);
}

}  // namespace

// One record per operation: the menu and the command line read the same one, so a menu item and
// its option run the same function with the same argument, title and failure table; no option
// or command number belongs to two records; every record is offered somewhere.
TEST(ServiceOperationTable, MenuAndCommandLineReadTheSameRecords) {
    std::set<std::string> options;
    std::set<int> ids;
    for (const ServiceOperation& o : ServiceOperations()) {
        EXPECT_TRUE(o.option || o.text) << o.title;
        if (o.option) {
            std::string lower = o.option;
            // Options that differ only in case count as duplicates. The cast to unsigned char is
            // needed because std::tolower() is undefined for negative characters.
            for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            EXPECT_TRUE(options.insert(lower).second) << o.option;
        }
        if (o.text) {
            EXPECT_TRUE(ids.insert(o.id).second) << o.text;
        }
    }
    // The operations offered in both places. The list has to be complete, since its length enters
    // the sum at the end.
    const struct {
        const char* option;
        int id;
    } pairs[] = {
        {"/DownloadSoftware", Command::DownloadSoftware},
        {"/DownloadCalibrationTables", Command::DownloadCalibrationTables},
        {"/Download", Command::DownloadAll},
        {"/CalibrateThicknessSensor", Command::CalibrateThicknessSensor},
        {"/CalibrateTopReadHead", Command::CalibrateTopReadHead},
        {"/CalibrateBottomReadHead", Command::CalibrateBottomReadHead},
    };
    UtilitySettings settings;
    settings.model = ModelCorvan21USB;
    for (const auto& p : pairs) {
        const CommandLineOption* line = MatchCommandLine(CommandLineOptions(), p.option, settings).option;
        const MenuCommand* menu = FindMenuCommand(p.id);
        ASSERT_TRUE(line && menu) << p.option;
        EXPECT_EQ(line->run, menu->run) << p.option;
        EXPECT_EQ(line->argument, menu->argument) << p.option;
        EXPECT_STREQ(line->title, menu->title) << p.option;
        EXPECT_EQ(line->failures, menu->failures) << p.option;
        EXPECT_EQ(line->gate, menu->gate) << p.option;
        EXPECT_EQ(line->id, p.id) << p.option;
    }
    // A record offered in both places is counted twice, so the pairs are taken off once: 10 menu
    // commands and 8 options with 6 shared would make 12 records. A shared record missing from the
    // pairs makes the sum one too high.
    EXPECT_EQ(MenuCommands().size() + CommandLineOptions().size() - std::size(pairs), ServiceOperations().size());
}
