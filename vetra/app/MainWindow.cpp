/*
 * Builds the menu bar from the command table and turns each picked item into a call. A triggered
 * action carries its command number to RunCommand, which calls either a method of the window or a
 * procedure that works on the shared ProcedureContext. The configuration in that context decides
 * the title and which items are enabled, so both are refreshed from it rather than kept in the
 * window. Help texts reach the status bar as status tip events. The context, its configuration and
 * the wing are not owned here and must outlive the window.
 */
#include "vetra/app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTimer>

#include <unistd.h>

#include "vetra/app/CommandTable.h"
#include "vetra/app/ConfigureSheet.h"
#include "drivers/interface/ReleaseVersion.h"
#include "winkit/ui/OperatorInteraction.h"
#include "winkit/ui/ProgramIcons.h"
#include "vetra/core/ProgramTitle.h"
#include "connection/SheetReading.h"
#include "vetra/report/DiagnosticReport.h"

namespace {}  // namespace

const char* CommandHelpText(int command) {
    const CommandEntry* entry = FindCommand(command);
    return entry ? entry->helpText : "Ready";
}

// Enabled is the default: a number the table does not know and an entry without a rule of its own
// both give true. Only an entry's own rule can grey an item.
bool IsCommandEnabled(int command, const Configuration& c) {
    const CommandEntry* entry = FindCommand(command);
    return !entry || !entry->enabled || entry->enabled(c);
}

QString MainWindowTitle(const Configuration& c) {
    return QStringLiteral("%1 - %2").arg(QString::fromUtf8(ModelEntryOf(c.ModelIndex()).text),
                                         QString::fromUtf8(ProgramTitle));
}

// The order of the menus is fixed by the order of the steps: the table's popups, then the wing's,
// then "&Help". The popups are connected to UpdateMenuEnabling after that, because findChildren
// sees only those that exist by then. The wing may be null.
MainWindow::MainWindow(ProcedureContext& context, MainWindowWing* wing) : context(context), wing(wing) {
    setObjectName("ClassVetra");
    setWindowTitle(QString::fromUtf8(ProgramTitle));
    setWindowIcon(ProgramIcon(ProgramIconKind::Vetra));
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Dark));
    setPalette(p);
    setAutoFillBackground(true);
    // Asks for the keys held down at the moment of the call, not those known from the last event
    // processed.
    shiftHeld = [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); };
    quit = [] { QApplication::exit(0); };

    QMenu* file = menuBar()->addMenu("&File");
    QMenu* diagnostic = menuBar()->addMenu("&Diagnostic");
    diagnostic->setObjectName("diagnostic");
    // Added to the bar last, after a wing's menu (the demo's "&Simulator"): "&Help" closes the menu bar.
    auto* help = new QMenu("&Help", this);
    advanced = new QMenu("Advanced", diagnostic);
    advanced->setObjectName("advanced");
    const auto popup = [&](MenuPlace place) {
        switch (place) {
        case MenuPlace::File: return file;
        case MenuPlace::Diagnostic: return diagnostic;
        case MenuPlace::Advanced: return advanced;
        case MenuPlace::Help: break;
        }
        return help;
    };
    for (const CommandEntry& entry : VetraCommands()) {
        QMenu* menu = popup(entry.place);
        // "Advanced" closes "&Diagnostic", after a separator of its own.
        if (entry.place == MenuPlace::Advanced && advanced->isEmpty()) {
            // Runs for the first "Advanced" entry only, since AddCommand below then fills the
            // popup. If the table had no such entry, the popup would stay out of the menu.
            diagnostic->addSeparator();
            diagnostic->addMenu(advanced);
        }
        if (entry.separatorBefore) menu->addSeparator();
        AddCommand(menu, entry);
    }

    if (wing) wing->AddMenu(menuBar(), this);
    menuBar()->addMenu(help);

    // The search goes through all levels, so the nested "Advanced" popup is connected as well.
    for (QMenu* menu : findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateMenuEnabling);
    statusBar()->setObjectName("msctls_statusbar32");
    statusBar()->showMessage("Ready");
    UpdateMenuEnabling();
}

// The number is kept in three places: in the action's data for ShowHelpFor, in the lambda for
// RunCommand, and as the key of the map that Action() and UpdateMenuEnabling use. A second entry
// with the same number would replace the first in the map, and the first item would no longer be
// enabled or greyed.
QAction* MainWindow::AddCommand(QMenu* menu, const CommandEntry& entry) {
    const int command = entry.number;
    QAction* action = menu->addAction(QString::fromUtf8(entry.menuText));
    action->setObjectName(QStringLiteral("command%1").arg(command));
    action->setData(command);
    // The menu sends this text to the window while the item is highlighted (see event()).
    action->setStatusTip(QString::fromUtf8(entry.helpText));
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    actions[command] = action;
    return action;
}

QAction* MainWindow::Action(int command) const {
    const auto it = actions.find(command);
    return it == actions.end() ? nullptr : it->second;
}

// A null action, or one without a command number in its data (a popup title, for example), is
// looked up as command 0.
void MainWindow::ShowHelpFor(QAction* action) {
    const int command = action && action->data().isValid() ? action->data().toInt() : 0;
    statusBar()->showMessage(QString::fromUtf8(CommandHelpText(command)));
}

bool MainWindow::event(QEvent* event) {
    // Menus send the highlighted item's status tip, and an empty one for a popup title, an item
    // without help and when they close: the bar then says "Ready", never nothing.
    if (event->type() == QEvent::StatusTip) {
        const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
        statusBar()->showMessage(tip.isEmpty() ? QStringLiteral("Ready") : tip);
        return true;
    }
    return QMainWindow::event(event);
}

// The items follow the configuration, but the "Advanced" popup as a whole follows the maintenance
// mode of the command line. The constructor calls this once so that the state is right before any
// popup has opened.
void MainWindow::UpdateMenuEnabling() {
    const Configuration& c = *context.configuration;
    for (auto& [command, action] : actions) action->setEnabled(IsCommandEnabled(command, c));
    advanced->menuAction()->setEnabled(context.modes.maintenance);
}

void MainWindow::UpdateTitle() { setWindowTitle(MainWindowTitle(*context.configuration)); }

void MainWindow::closeEvent(QCloseEvent* event) {
    // Only closing the window keeps its place for the next start; "E&xit" does not.
    const QRect r = frameGeometry();
    // The right and bottom edges are stored one past the last pixel, unlike QRect::right() and
    // bottom(). A frame at left 100 with width 800 gives right 900, where QRect::right() would be
    // 899. InitialMainWindowRect reads the record back the same way.
    context.configuration->Record().mainWindow =
        ConfigRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    event->accept();
    quit();
}

void MainWindow::NotYetAvailable() {
    ShowMessage(this, MessageKind::Ok | MessageKind::IconInformation, QString::fromUtf8(ProgramTitle),
                QStringLiteral("This command is not yet available in this version of the program."));
}

// An empty shiftHeld counts as Shift not held. The wing hears of the change only after the sheet
// was accepted, but the title is set in both cases: after a start with a bad configuration it
// holds the program title alone until this runs.
void MainWindow::ConfigureScanner() {
    if (RunConfigureSheet(this, *context.configuration, shiftHeld && shiftHeld()) && wing) wing->ConfigurationChanged();
    UpdateTitle();
}

// Ends the event loop without a close event, so closeEvent does not run and the stored rectangle
// stays as it was.
void MainWindow::Exit() { quit(); }

// The one way into a command, for menu items, shortcuts and the start-up code alike. It stores
// this window as the context's parent before the command runs. An entry's frame method is tried
// first, then its procedure; an unknown number, or an entry with neither, ends in NotYetAvailable.
void MainWindow::RunCommand(int command) {
    // The "Scanning..." window is application-modal, but a shortcut or a queued activation can
    // still arrive while a read processes events: no command may start in the middle of it.
    if (ReadInProgress::Active()) return;
    // Every command starts from the program's own directory.
    if (::chdir(ProgramDirectory().c_str()) != 0) {
        // Not fatal: the commands name their files in full.
    }
    context.parent = this;
    const CommandEntry* entry = FindCommand(command);
    if (entry && entry->frame)
        (this->*entry->frame)();
    else if (entry && entry->run)
        entry->run(context);
    else
        NotYetAvailable();
}

void MainWindow::SaveDiagnosticReport() {
    FileRequest request;
    request.owner = this;
    request.caption = "Save Diagnostic Report";
    request.fileName = QString::fromStdString(DiagnosticReportName());
    request.filter = "Report Archives (*.tar);;All Files (*)";
    request.defaultSuffix = "tar";
    const std::optional<QString> path = Operator().SaveFile(request);
    // No path means the operator cancelled: nothing is written and nothing is said.
    if (!path) return;
    DiagnosticReportOptions options;
    options.qtVersion = qVersion();
    const DiagnosticReportResult result = WriteDiagnosticReport(path->toStdString(), options);
    if (!result.ok)
        ShowMessage(this, MessageKind::Ok | MessageKind::IconError, "Save Diagnostic Report",
                    QString::fromStdString(result.error));
    else
        statusBar()->showMessage("Diagnostic report saved in " + *path);
}

void MainWindow::ShowAbout() {
    // The dialog lives on the stack and owns its labels and button as children, so they all go
    // when the method returns. Plain new is right for them, and nothing here needs a delete.
    QDialog about(this);
    about.setObjectName("ABOUT");
    about.setWindowTitle("About");
    auto* grid = new QGridLayout(&about);
    auto* icon = new QLabel(&about);
    icon->setObjectName("icon");
    icon->setPixmap(windowIcon().pixmap(32, 32));
    icon->setFixedSize(32, 32);
    // The icon spans rows 0 to 2 beside the title, version and build; the two notices below run
    // across both columns.
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    grid->setColumnStretch(1, 1);  // the texts take the width, not the icon's column
    auto* title = new QLabel(QString::fromUtf8(ProgramTitle), &about);
    title->setObjectName("title");
    grid->addWidget(title, 0, 1);
    auto* version = new QLabel(QString::fromStdString(ReleaseVersionText()), &about);
    version->setObjectName("version");
    grid->addWidget(version, 1, 1);
    auto* build = new QLabel(QString::fromStdString(ReleaseBuildText()), &about);
    build->setObjectName("build");
    grid->addWidget(build, 2, 1);
    auto* notice1 = new QLabel("Service and diagnostic software for Corvan optical mark reading scanners.", &about);
    auto* notice2 = new QLabel("Copyright \u00A9 Pellam. All rights reserved.", &about);
    notice1->setObjectName("notice1");
    notice2->setObjectName("notice2");
    grid->addWidget(notice1, 3, 0, 1, 2);
    grid->addWidget(notice2, 4, 0, 1, 2);
    auto* close = new QPushButton("&Close", &about);
    close->setDefault(true);
    connect(close, &QPushButton::clicked, &about, &QDialog::accept);
    grid->addWidget(close, 5, 1, Qt::AlignRight);
    RunDialog(about);
}

void ReportConfigurationStatus(MainWindow& window, const Configuration& configuration) {
    if (configuration.Status() == ConfigurationStatus::Loaded) {
        window.UpdateTitle();
        return;
    }
    ShowWarning(&window, ConfigurationStatusMessage(configuration.Status()));
    // Posted rather than called, because at start-up this function runs before app.exec(). With
    // the window as the timer's receiver, the call is dropped if the window is destroyed first.
    QTimer::singleShot(0, &window, [&window] { window.RunCommand(Command::Configure); });
}
