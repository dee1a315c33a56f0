// Both programs read their start mode the same way: one name for each variable, the older
// program-specific names still honoured, an empty value as unset; no display means headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "connection/ProgramStart.h"
#include "winkit/ui/TerminalOperator.h"

namespace {

// One row of the table: the environment and arguments a program is started with, and the StartMode
// that must come out of them.
struct Case {
    const char* what;
    // Applied by setenv after the variables in Touched are cleared, so a row needs to name only
    // what it sets.
    std::vector<std::pair<const char*, const char*>> env;
    std::vector<const char*> args;
    bool headless;
    // Compared with unattendedFolder, and its first character also gives the expected
    // Unattended(): "/srv/demo" means true, "" means false.
    const char* folder;  // "" : no unattended demo
    bool timer;
};

// Each variable that a table row in these tests sets has to be listed here. The list is cleared
// before each row, so a name left out would leak from one row into the next.
const char* const Touched[] = {
    "CORVAN_UNATTENDED_DEMO", "CORVAN_STARTUP_TIME", "VETRA_UNATTENDED_DEMO", "VETRA_STARTUP_TIME", "DISPLAY",
    "WAYLAND_DISPLAY",        "QT_QPA_PLATFORM"};

TEST(StartMode, OneNamingForBothProgramsWithTheOlderNamesKept) {
    const Case cases[] = {
        {"nothing set", {}, {}, true, "", false},
        {"a display", {{"DISPLAY", ":0"}}, {}, false, "", false},
        {"a Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, false, "", false},
        {"a chosen platform", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, false, "", false},
        {"a platform argument", {}, {"-platform", "offscreen"}, false, "", false},
        {"the shared names",
         {{"CORVAN_UNATTENDED_DEMO", "/srv/demo"}, {"CORVAN_STARTUP_TIME", "1"}},
         {},
         true,
         "/srv/demo",
         true},
        {"the older names", {{"VETRA_UNATTENDED_DEMO", "/old"}, {"VETRA_STARTUP_TIME", "1"}}, {}, true, "/old", true},
        {"the shared name wins",
         {{"CORVAN_UNATTENDED_DEMO", "/new"}, {"VETRA_UNATTENDED_DEMO", "/old"}},
         {},
         true,
         "/new",
         false},
        {"empty values are unset", {{"CORVAN_UNATTENDED_DEMO", ""}, {"VETRA_STARTUP_TIME", ""}}, {}, true, "", false},
    };
    for (const Case& c : cases) {
        // The shell that runs the tests may have a display of its own. Without this clearing, the
        // row "nothing set", which expects headless, would fail on a desktop.
        for (const char* name : Touched) ::unsetenv(name);
        for (const auto& [name, value] : c.env) ::setenv(name, value, 1);
        std::vector<std::string> storage = {"Vetra"};
        for (const char* a : c.args) storage.emplace_back(a);
        std::vector<char*> argv;
        // The pointers are taken only once storage is complete: a later emplace_back could
        // reallocate the vector and leave them dangling. The strings must also outlive both
        // ReadStartMode calls below.
        for (std::string& a : storage) argv.push_back(a.data());
        // As in main, argv ends with a null pointer that the count leaves out: with "-platform
        // offscreen" the count is 3 and argv holds 4 entries.
        argv.push_back(nullptr);
        const StartMode mode = ReadStartMode(static_cast<int>(storage.size()), argv.data(), VetraStartVariables);
        EXPECT_EQ(mode.headless, c.headless) << c.what;
        EXPECT_EQ(mode.unattendedFolder, c.folder) << c.what;
        EXPECT_EQ(mode.Unattended(), *c.folder != 0) << c.what;
        EXPECT_EQ(mode.reportStartupTime, c.timer) << c.what;
        // The service program's older names are not Vetra's.
        const StartMode other = ReadStartMode(static_cast<int>(storage.size()), argv.data(), UtilitiesStartVariables);
        // In this row only VETRA_ names are set, so the same environment that gives Vetra a demo
        // and a timer must give neither here.
        if (std::string(c.what) == "the older names") {
            EXPECT_FALSE(other.Unattended() || other.reportStartupTime);
        }
        // The operator a start begins with follows the mode.
        const auto op = StartOperator(mode);
        // Unattended is asked first because the rows with a demo folder are headless too. The
        // other way round, they would be expected to get a TerminalOperator.
        if (mode.Unattended())
            EXPECT_NE(dynamic_cast<EndOnAnyBoxOperator*>(op.get()), nullptr) << c.what;
        else if (mode.headless)
            EXPECT_NE(dynamic_cast<TerminalOperator*>(op.get()), nullptr) << c.what;
        else
            EXPECT_EQ(op, nullptr) << c.what;
    }
    // The environment belongs to the whole process, so the last row's values are removed and the
    // offscreen platform is set for whatever runs next.
    for (const char* name : Touched) ::unsetenv(name);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Both programs keep the offscreen platform's notes off the terminal whenever that platform is in
// use: chosen by the variable or the argument (with or without its options), or for want of a display.
TEST(StartMode, TheOffscreenPlatformIsKnownHoweverItWasChosen) {
    // Rows differ in where the platform comes from. Two of them fix the precedence and the match:
    // "-platform xcb" beats the variable's "offscreen", and "offscreen:configfile=/x.json" counts
    // as offscreen while "offscreenish" does not.
    const struct {
        const char* what;
        const char* platform;  // QT_QPA_PLATFORM; nullptr: unset
        // The value for DISPLAY; nullptr leaves it unset, which without a chosen platform must
        // give offscreen.
        const char* display;
        std::vector<const char*> args;
        bool offscreen;
    } cases[] = {
        {"no display", nullptr, nullptr, {}, true},
        {"the variable", "offscreen", ":0", {}, true},
        {"the variable with options", "offscreen:configfile=/x.json", nullptr, {}, true},
        {"the argument", nullptr, ":0", {"-platform", "offscreen"}, true},
        {"the argument over the variable", "offscreen", nullptr, {"-platform", "xcb"}, false},
        {"another platform", "xcb", ":0", {}, false},
        {"a display", nullptr, ":0", {}, false},
        {"a name that only begins alike", "offscreenish", ":0", {}, false},
    };
    for (const auto& c : cases) {
        for (const char* name : Touched) ::unsetenv(name);
        // A null value must not reach setenv, so an absent variable simply stays cleared.
        if (c.platform) ::setenv("QT_QPA_PLATFORM", c.platform, 1);
        if (c.display) ::setenv("DISPLAY", c.display, 1);
        std::vector<std::string> storage = {"CorvanUtilities"};
        for (const char* a : c.args) storage.emplace_back(a);
        std::vector<char*> argv;
        for (std::string& a : storage) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(ReadStartMode(static_cast<int>(storage.size()), argv.data(), UtilitiesStartVariables).offscreen,
                  c.offscreen)
            << c.what;
    }
    for (const char* name : Touched) ::unsetenv(name);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

}  // namespace
