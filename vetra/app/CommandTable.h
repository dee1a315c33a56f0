// Vetra's commands, listed once: the main window builds its menu, status-bar help, enabling
// and dispatch from this table. A new procedure adds its own library and one entry here.
#pragma once

#include <span>

class Configuration;
class MainWindow;
class ProcedureContext;

namespace Command {
enum : int {
    Configure = 40000,
    Exit = 40001,
    SheetImage = 41000,
    ThicknessTest = 41001,
    PrintTest = 41002,
    SelectStackerTest = 41003,
    DisplayTest = 41004,
    Analyze = 41005,
    ReadQA = 41006,
    ReadVerification = 41007,
    LineReadHeadAlignment = 41008,
    BarCodeReaderTest = 41009,
    OpticalCharacterReaderTest = 41010,
    BarCodeReaderQA = 41100,
    CalibrationSheetAverage = 41101,
    CreateTemplate = 41102,
    ThroughputTest = 41103,
    About = 42000,
    SaveDiagnosticReport = 42001,
};
}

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
