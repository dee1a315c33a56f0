// Vetra's main window: a menu and a status bar, both built from the command table. Every
// procedure is a menu command that runs its own dialogs and returns here.
#pragma once

#include <QMainWindow>

#include <functional>
#include <map>

#include "vetra/app/CommandTable.h"
#include "vetra/app/MainWindowWing.h"
#include "vetra/core/Configuration.h"
#include "vetra/core/ProcedureContext.h"

class QAction;
class QMenu;

// The status-bar help of a menu command ("Ready" for anything else).
const char* CommandHelpText(int command);
// Whether the menu offers the command for the configured model (the "Advanced" popup aside).
bool IsCommandEnabled(int command, const Configuration& configuration);
// "%s - %s" with the configured model's text and the program title.
QString MainWindowTitle(const Configuration& configuration);

class MainWindow : public QMainWindow {
public:
    MainWindow(ProcedureContext& context, MainWindowWing* wing = nullptr);

    void RunCommand(int command);
    void UpdateTitle();
    // What opening any popup of the menu does: enable or grey the items by the configuration.
    void UpdateMenuEnabling();
    QAction* Action(int command) const;
    QMenu* AdvancedMenu() const { return advanced; }

    // Shown in the status bar while an item is highlighted.
    void ShowHelpFor(QAction* action);
    // The window's own commands (the table's other commands run procedures).
    void ConfigureScanner();
    void Exit();
    void ShowAbout();
    // A file dialog, then the diagnostic report archive for support.
    void SaveDiagnosticReport();

    // Where the Shift key state comes from, and how the message loop is ended (tests replace
    // both: ending the loop of a test program would end every later dialog at once).
    std::function<bool()> shiftHeld;
    std::function<void()> quit;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QAction* AddCommand(QMenu* menu, const CommandEntry& entry);
    void NotYetAvailable();

    ProcedureContext& context;
    MainWindowWing* wing;
    QMenu* advanced = nullptr;
    std::map<int, QAction*> actions;
};

// Loaded: sets the title. Otherwise shows the status message (warning icon) and posts
// "&Configure..." so the sheet opens as soon as the message loop runs.
void ReportConfigurationStatus(MainWindow& window, const Configuration& configuration);
