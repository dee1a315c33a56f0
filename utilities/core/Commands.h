// The program's operations: each is one record (app/ServiceCommandTable.cpp) that both the main
// menu and the command line read. A new operation brings its own folder (a library made with
// utilities_operation) and adds its one record there; nothing else changes.
#pragma once

#include <string>
#include <vector>

#include "utilities/core/FailureReport.h"
#include "utilities/core/UtilitySettings.h"

struct UtilityContext;

// An operation: argument is the entry's own (top or bottom head, loopback mode, on or off);
// fromCommandLine skips input dialogs and the final completion message. True on success.
// Each operation reports its own failures.
using OperationFn = bool (*)(UtilityContext& context, int argument, bool fromCommandLine);

// When an entry is offered.
enum class Gate { Always, ThicknessCapable };
bool GateOpen(Gate gate, const UtilitySettings& settings);

// One operation of the program: its command-line option and its condition, the run function and
// its failure table, and its menu item. A record without an option is offered by the menu alone,
// one without a menu text by the command line alone.
struct ServiceOperation {
    enum Kind { Run, Help };
    const char* option = nullptr;  // compared without regard to case, whole text
    Gate gate = Gate::Always;      // menu: greyed when closed; command line: falls through
    Kind kind = Run;
    const char* title = "";     // caption of the operation's messages
    OperationFn run = nullptr;  // nullptr: not built yet (greyed, and falls through)
    int argument = 0;           // the record's own: top or bottom head, loopback mode, on or off
    // What escapes the operation is reported with this table (the standard one when empty).
    const FailureTable& (*failures)() = nullptr;
    int id = 0;                     // menu command number
    const char* menu = nullptr;     // top-level menu caption
    const char* subMenu = nullptr;  // sub-menu caption or nullptr
    const char* text = nullptr;     // item caption; nullptr: not in the menu
    unsigned help = 0;              // string id shown in the status bar while highlighted
    bool separatorBefore = false;
};

// The same record as the menu and the command line each read it.
using MenuCommand = ServiceOperation;
using CommandLineOption = ServiceOperation;

// What running a command line comes to, before anything is shown.
struct CommandLineMatch {
    const CommandLineOption* option = nullptr;  // nullptr: message 701
};
CommandLineMatch MatchCommandLine(const std::vector<CommandLineOption>& table, const std::string& text,
                                  const UtilitySettings& settings);

// The command-line text: the arguments after the program name joined with single blanks.
std::string JoinArguments(int argc, char** argv);

// Runs the command line: the matched operation (exit 0 when it returned true, else 1), message
// 702 for help (0), or message 701 with the text (1). Messages are owned by context.parent.
int RunCommandLine(UtilityContext& context, const std::vector<CommandLineOption>& table, const std::string& text);

// Runs an operation so that nothing escapes it: what its own handling let through is reported
// with `table` (message 1 at the least) and counts as a failure.
bool RunGuarded(UtilityContext& context, const std::string& title, const FailureTable& table, OperationFn run,
                int argument, bool fromCommandLine);
