// Vetra's commands, listed once: the main window builds its menu, status-bar help, enabling
// and dispatch from this table. A new procedure brings its own folder (its library and commands
// header) and adds one entry here.
#pragma once

#include <span>

#include "vetra/app/FolderCommands.h"

class Configuration;
class MainWindow;
class ProcedureContext;

// The frame's own commands; each procedure folder's commands header (FolderCommands.h, written
// by the build) gives the numbers and entry points of its own.
namespace Command {
inline constexpr int Configure = 40000;
inline constexpr int Exit = 40001;
inline constexpr int About = 42000;
inline constexpr int SaveDiagnosticReport = 42001;
}  // namespace Command

// The popup a command sits in. "Advanced" is a submenu of "&Diagnostic", enabled only in
// maintenance mode (which manufacturing mode implies).
enum class MenuPlace { File, Diagnostic, Advanced, Help };

struct CommandEntry {
    int number;
    MenuPlace place;
    bool separatorBefore;  // a separator line above the item in its popup
    const char* menuText;
    const char* helpText;  // shown in the status bar while the item is highlighted
    // Whether the configured model offers the command; null: always enabled.
    bool (*enabled)(const Configuration& configuration);
    // The procedure that runs it, or the main window's own handler; neither: the command is
    // not yet available in this version.
    void (*run)(ProcedureContext& context);
    void (MainWindow::*frame)();
};

// In menu order.
std::span<const CommandEntry> VetraCommands();
// Null for a number the table does not list.
const CommandEntry* FindCommand(int number);
