// Vetra's main window: a menu and a status bar. Every procedure is a menu command that runs its
// own dialogs and returns here.
#pragma once

#include <QMainWindow>

#include <functional>
#include <map>

#include "Configuration.h"
#include "VetraContext.h"

class QAction;
class QMenu;
class DemoSimulator;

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
};
}

// The status-bar help of a menu command ("Ready" for anything else).
const char* CommandHelpText(int command);
// Whether the menu offers the command for the configured model (the "Advanced" popup aside).
bool IsCommandEnabled(int command, const Configuration& configuration);
// "%s - %s" with the configured model's text and the program title.
QString MainWindowTitle(const Configuration& configuration);

class MainWindow : public QMainWindow {
public:
    MainWindow(VetraContext& context, DemoSimulator* demo = nullptr);

    void RunCommand(int command);
    void UpdateTitle();
    // What opening any popup of the menu does: enable or grey the items by the configuration.
    void UpdateMenuEnabling();
    QAction* Action(int command) const;
    QMenu* AdvancedMenu() const { return advanced; }
    // Shown in the status bar while an item is highlighted.
    void ShowHelpFor(QAction* action);

    // Where the Shift key state comes from, and how the message loop is ended (tests replace
    // both: ending the loop of a test program would end every later dialog at once).
    std::function<bool()> shiftHeld;
    std::function<void()> quit;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* AddCommand(QMenu* menu, int command, const char* text);
    void NotYetAvailable();
    void ShowAbout();

    VetraContext& context;
    DemoSimulator* demo;
    QMenu* advanced = nullptr;
    std::map<int, QAction*> actions;
};
