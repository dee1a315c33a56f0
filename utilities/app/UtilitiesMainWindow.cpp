/*
 * Turns the command list into menus and runs the chosen command on the window's own thread. The
 * constructor makes one action per record and files it under its number; a triggered action passes
 * only that number to RunCommand, which looks the record up again and checks it before running it.
 * Opening a top menu refreshes which actions are enabled, from the settings in the shared context,
 * and highlighting an entry puts its help text in the status bar.
 */
#include "utilities/app/UtilitiesMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QStatusTipEvent>

#include "utilities/app/ServiceCommandTable.h"
#include "connection/SheetReading.h"
#include "winkit/ui/StringTable.h"
#include "utilities/core/UtilityStrings.h"

UtilitiesMainWindow::UtilitiesMainWindow(UtilityContext& context) : context(context) {
    setObjectName(QStringLiteral("ClassCorvanUtilities"));
    setWindowTitle(QString::fromStdString(context.programTitle));
    resize(600, 400);
    setBackgroundRole(QPalette::Button);
    statusBar()->showMessage(QString::fromStdString(StringTable::Load(Msg::Ready)));
    quit = [this] { close(); };

    for (const MenuCommand& c : MenuCommands()) {
        QMenu* menu = MenuFor(c.menu, c.subMenu);
        if (c.separatorBefore) menu->addSeparator();
        QAction* action = menu->addAction(QString::fromUtf8(c.text));
        action->setData(c.id);
        action->setStatusTip(QString::fromStdString(StringTable::Load(c.help)));
        // Exit has no run function but must stay usable, and the later enabling pass skips it.
        action->setEnabled(c.id == Command::Exit || c.run != nullptr);
        const int id = c.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        actions[c.id] = action;
    }
    UpdateMenuEnabling();
}

QMenu* UtilitiesMainWindow::MenuFor(const char* menu, const char* subMenu) {
    // A reference to the map entry, so assigning top also stores the menu. std::map keeps it valid
    // when the sub-menu's entry is added.
    QMenu*& top = menus[menu];
    if (!top) {
        top = menuBar()->addMenu(QString::fromUtf8(menu));
        connect(top, &QMenu::aboutToShow, this, &UtilitiesMainWindow::UpdateMenuEnabling);
        connect(top, &QMenu::hovered, this, &UtilitiesMainWindow::ShowHelpFor);
        connect(top, &QMenu::aboutToHide, this, [this] { ShowHelpFor(nullptr); });
    }
    if (!subMenu) return top;
    // The newline keeps sub-menu keys apart from the top ones, which are the bare menu text.
    QMenu*& sub = menus[std::string(menu) + "\n" + subMenu];
    if (!sub) {
        sub = top->addMenu(QString::fromUtf8(subMenu));
        connect(sub, &QMenu::hovered, this, &UtilitiesMainWindow::ShowHelpFor);
    }
    return sub;
}

// at() throws for a number without an action, so the constructor calls this only after its loop
// has made them all.
void UtilitiesMainWindow::UpdateMenuEnabling() {
    for (const MenuCommand& c : MenuCommands()) {
        if (c.id == Command::Exit) continue;
        actions.at(c.id)->setEnabled(c.run != nullptr && GateOpen(c.gate, context.settings));
    }
}

void UtilitiesMainWindow::ShowHelpFor(QAction* action) {
    unsigned help = Msg::Ready;
    // The entry that opens a sub-menu stands for no command, so it shows Ready.
    if (action && !action->menu()) {
        if (const MenuCommand* c = FindMenuCommand(action->data().toInt())) help = c->help;
    }
    statusBar()->showMessage(QString::fromStdString(StringTable::Load(help)));
}

QString UtilitiesMainWindow::StatusText() const { return statusBar()->currentMessage(); }

QAction* UtilitiesMainWindow::Action(int command) const {
    const auto it = actions.find(command);
    return it == actions.end() ? nullptr : it->second;
}

void UtilitiesMainWindow::RunCommand(int command) {
    // Operations process events while they run (the "Scanning..." window between sheets, the
    // workers' windows); a shortcut or a queued activation arriving then must not start a second
    // operation on the scanner in use, nor end the program under the first.
    if (operationRunning || ReadInProgress::Active()) return;
    if (command == Command::Exit) {
        quit();
        return;
    }
    const MenuCommand* c = FindMenuCommand(command);
    // The gate is asked again because this method is public and can be called without an enabled
    // menu entry.
    if (!c || !c->run || !GateOpen(c->gate, context.settings)) return;
    // The flag goes back to false on every way out, also when an exception passes through.
    const QScopedValueRollback<bool> running(operationRunning, true);
    RunGuarded(context, c->title, c->failures ? c->failures() : StandardFailureTable(), c->run, c->argument, false);
    ShowHelpFor(nullptr);
}

bool UtilitiesMainWindow::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        statusBar()->showMessage(tip.isEmpty() ? QString::fromStdString(StringTable::Load(Msg::Ready)) : tip);
        // Returning here keeps QMainWindow from handling the tip itself, which would blank the bar
        // for an empty one.
        return true;
    }
    return QMainWindow::event(event);
}
