// The program's commands: the menu and the command line are each one table (app/CommandTable.cpp).
// A new operation adds its own files and fills its entries there; nothing else changes.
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

struct MenuCommand {
    int id;               // command number
    const char* menu;     // top-level menu caption
    const char* subMenu;  // sub-menu caption or nullptr
    const char* text;     // item caption
    unsigned help;        // string id shown in the status bar while highlighted
    Gate gate;            // greyed when closed
    bool separatorBefore;
    const char* title;  // caption of the operation's messages
    OperationFn run;    // nullptr: not built yet (shown greyed)
    int argument;
    // What escapes the operation is reported with this table (the standard one when empty).
    const FailureTable& (*failures)() = nullptr;
};

struct CommandLineOption {
    enum Kind { Run, Help };
    const char* option;  // compared without regard to case, whole text
    Gate gate;
    Kind kind;
    const char* title;
    OperationFn run;  // nullptr: not built yet (falls through, like a closed gate)
    int argument;
    const FailureTable& (*failures)() = nullptr;
};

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
