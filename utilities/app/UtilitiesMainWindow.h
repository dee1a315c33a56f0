// The service program's main window: the menu built from the command table, and a status bar
// with the highlighted command's help text. Commands run synchronously on this thread.
#pragma once

#include <QMainWindow>

#include <functional>
#include <map>

#include "utilities/core/UtilityContext.h"

class QAction;
class QMenu;

class UtilitiesMainWindow : public QMainWindow {
public:
    explicit UtilitiesMainWindow(UtilityContext& context);

    // Runs a menu command; what escapes it is reported with its table. Ignored while an
    // operation or a sheet read is in progress.
    void RunCommand(int command);
    QAction* Action(int command) const;
    // What opening any menu does: grey what the configured model does not offer.
    void UpdateMenuEnabling();
    void ShowHelpFor(QAction* action);
    QString StatusText() const;

    // How "E&xit" ends the message loop (tests replace it).
    std::function<void()> quit;

protected:
    // Status tips of the menu: an empty tip (a sub-menu, the menu closing) puts "Ready" back.
    bool event(QEvent* event) override;

private:
    QMenu* MenuFor(const char* menu, const char* subMenu);

    UtilityContext& context;
    std::map<int, QAction*> actions;
    std::map<std::string, QMenu*> menus;
    bool operationRunning = false;
};
