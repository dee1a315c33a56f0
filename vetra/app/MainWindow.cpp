#include "MainWindow.h"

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
#include <QStyle>

#include <unistd.h>

#include "ConfigureSheet.h"
#include "DemoSimulator.h"
#include "OperatorInteraction.h"
#include "ProgramIcons.h"
#include "ProgramTitle.h"

namespace {

const std::map<int, const char*>& HelpTexts() {
    static const std::map<int, const char*> texts = {
        {Command::Configure,
         "Configure scanner model and options, scanning options, and I/O settings (hold down Shift key for defaults)"},
        {Command::Exit, "Exit program"},
        {Command::SheetImage, "Scan sheets and display read level images"},
        {Command::ThicknessTest, "Scan sheets and display thickness values"},
        {Command::PrintTest, "Scan sheets and print a user-defined string on them"},
        {Command::SelectStackerTest, "Scan sheets and stack them to a user-defined group of output hoppers"},
        {Command::DisplayTest, "Exercise scanner display panel and buttons"},
        {Command::Analyze, "Scan sheets and display a histogram of read levels in a user-defined rectangular area"},
        {Command::ReadQA, "Scan a calibration deck and validate calibrated read levels"},
        {Command::ReadVerification,
         "Scan sheets and verify marks are sufficiently light or dark based on a template (.tpl) file"},
        {Command::LineReadHeadAlignment, "Scan sheets and verify alignment of line read head"},
        {Command::BarCodeReaderTest, "Scan sheets and display bar code data"},
        {Command::OpticalCharacterReaderTest, "Scan sheets and display optical character data"},
        {Command::BarCodeReaderQA, "Scan bar code diagnostic sheets and report statistics"},
        {Command::CalibrationSheetAverage,
         "Compare the average of a group of sheets to the average of another group of sheets"},
        {Command::CreateTemplate, "Create a Read Verification template (.tpl) file"},
        {Command::ThroughputTest, "Scan sheets and display throughput in sheets per hour"},
        {Command::About, "Display program information and copyright"},
    };
    return texts;
}

const char* const VersionText = "Version 2.0.0";
const char* const BuildText = "Build 7";

}  // namespace

const char* CommandHelpText(int command) {
    const auto it = HelpTexts().find(command);
    return it == HelpTexts().end() ? "Ready" : it->second;
}

bool IsCommandEnabled(int command, const Configuration& c) {
    switch (command) {
    case Command::PrintTest:
        return c.HasTransportPrinter();
    case Command::SelectStackerTest:
        return c.HasSelectStacker();
    case Command::DisplayTest:
        return c.HasDisplayPanel();
    case Command::LineReadHeadAlignment:
        return c.IsLineReadHead();
    case Command::BarCodeReaderTest:
    case Command::BarCodeReaderQA:
        return c.HasBarCodeReader();
    case Command::OpticalCharacterReaderTest:
        return c.HasOpticalCharacterReader();
    default:
        return true;
    }
}

QString MainWindowTitle(const Configuration& c) {
    return QStringLiteral("%1 - %2").arg(QString::fromUtf8(ModelTexts[c.ModelIndex()]), QString::fromUtf8(ProgramTitle));
}

MainWindow::MainWindow(VetraContext& context, DemoSimulator* demo) : context(context), demo(demo) {
    setObjectName("ClassVetra");
    setWindowTitle(QString::fromUtf8(ProgramTitle));
    setWindowIcon(ProgramIcon(ProgramIconKind::Vetra));
    QPalette p = palette();
    p.setColor(QPalette::Window, p.color(QPalette::Dark));
    setPalette(p);
    setAutoFillBackground(true);
    shiftHeld = [] { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier); };
    quit = [] { QApplication::exit(0); };

    QMenu* file = menuBar()->addMenu("&File");
    AddCommand(file, Command::Configure, "&Configure...");
    file->addSeparator();
    AddCommand(file, Command::Exit, "E&xit");

    QMenu* diagnostic = menuBar()->addMenu("&Diagnostic");
    diagnostic->setObjectName("diagnostic");
    AddCommand(diagnostic, Command::SheetImage, "Sheet &Image");
    diagnostic->addSeparator();
    AddCommand(diagnostic, Command::ThicknessTest, "&Thickness Test...");
    AddCommand(diagnostic, Command::PrintTest, "&Print Test...");
    AddCommand(diagnostic, Command::SelectStackerTest, "Select &Stacker Test...");
    AddCommand(diagnostic, Command::DisplayTest, "&Display Test...");
    diagnostic->addSeparator();
    AddCommand(diagnostic, Command::Analyze, "&Analyze...");
    AddCommand(diagnostic, Command::ReadQA, "Read &QA...");
    AddCommand(diagnostic, Command::ReadVerification, "Read &Verification...");
    AddCommand(diagnostic, Command::LineReadHeadAlignment, "&Line Read Head Alignment...");
    diagnostic->addSeparator();
    AddCommand(diagnostic, Command::BarCodeReaderTest, "&Bar Code Reader Test...");
    AddCommand(diagnostic, Command::OpticalCharacterReaderTest, "&Optical Character Reader Test...");
    diagnostic->addSeparator();
    advanced = diagnostic->addMenu("Advanced");
    advanced->setObjectName("advanced");
    AddCommand(advanced, Command::BarCodeReaderQA, "&Bar Code Reader QA...");
    AddCommand(advanced, Command::CalibrationSheetAverage, "&Calibration Sheet Average...");
    AddCommand(advanced, Command::CreateTemplate, "Create T&emplate...");
    AddCommand(advanced, Command::ThroughputTest, "&Throughput Test...");

    QMenu* help = menuBar()->addMenu("&Help");
    AddCommand(help, Command::About, "&About...");

    if (demo) demo->AddMenu(menuBar(), this);

    for (QMenu* menu : findChildren<QMenu*>()) {
        connect(menu, &QMenu::aboutToShow, this, &MainWindow::UpdateMenuEnabling);
        connect(menu, &QMenu::hovered, this, &MainWindow::ShowHelpFor);
        connect(menu, &QMenu::aboutToHide, this, [this] { statusBar()->showMessage("Ready"); });
    }
    statusBar()->setObjectName("msctls_statusbar32");
    statusBar()->showMessage("Ready");
    UpdateMenuEnabling();
}

QAction* MainWindow::AddCommand(QMenu* menu, int command, const char* text) {
    QAction* action = menu->addAction(QString::fromUtf8(text));
    action->setObjectName(QStringLiteral("command%1").arg(command));
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    actions[command] = action;
    return action;
}

QAction* MainWindow::Action(int command) const {
    const auto it = actions.find(command);
    return it == actions.end() ? nullptr : it->second;
}

void MainWindow::ShowHelpFor(QAction* action) {
    const int command = action && action->data().isValid() ? action->data().toInt() : 0;
    statusBar()->showMessage(QString::fromUtf8(CommandHelpText(command)));
}

void MainWindow::UpdateMenuEnabling() {
    const Configuration& c = *context.configuration;
    for (auto& [command, action] : actions) action->setEnabled(IsCommandEnabled(command, c));
    advanced->menuAction()->setEnabled(context.modes.maintenance);
}

void MainWindow::UpdateTitle() { setWindowTitle(MainWindowTitle(*context.configuration)); }

void MainWindow::closeEvent(QCloseEvent* event) {
    // Only closing the window keeps its place for the next start; "E&xit" does not.
    const QRect r = frameGeometry();
    context.configuration->Record().mainWindow = ConfigRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    event->accept();
    quit();
}

void MainWindow::NotYetAvailable() {
    ShowMessage(this, MessageKind::Ok | MessageKind::IconInformation, QString::fromUtf8(ProgramTitle),
                QStringLiteral("This command is not yet available in this version of the program."));
}

void MainWindow::RunCommand(int command) {
    // Every command starts from the program's own directory.
    if (::chdir(ProgramDirectory().c_str()) != 0) {
        // Not fatal: the commands name their files in full.
    }
    context.parent = this;
    switch (command) {
    case Command::Configure:
        if (RunConfigureSheet(this, *context.configuration, shiftHeld && shiftHeld()) && demo) demo->Attach();
        UpdateTitle();
        break;
    case Command::Exit:
        quit();
        break;
    case Command::SheetImage:
#ifdef VETRA_HAS_SHEET_IMAGE
        RunSheetImage(context);
#else
        NotYetAvailable();
#endif
        break;
    case Command::ReadVerification:
#ifdef VETRA_HAS_READ_VERIFICATION
        RunReadVerification(context);
#else
        NotYetAvailable();
#endif
        break;
    case Command::About:
        ShowAbout();
        break;
    default:
        NotYetAvailable();
        break;
    }
}

void MainWindow::ShowAbout() {
    QDialog about(this);
    about.setObjectName("ABOUT");
    about.setWindowTitle("About");
    auto* grid = new QGridLayout(&about);
    auto* icon = new QLabel(&about);
    icon->setObjectName("icon");
    icon->setPixmap(windowIcon().pixmap(32, 32));
    icon->setFixedSize(32, 32);
    grid->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    grid->setColumnStretch(1, 1);  // the texts take the width, not the icon's column
    auto* title = new QLabel(QString::fromUtf8(ProgramTitle), &about);
    title->setObjectName("title");
    grid->addWidget(title, 0, 1);
    auto* version = new QLabel(VersionText, &about);
    version->setObjectName("version");
    grid->addWidget(version, 1, 1);
    auto* build = new QLabel(BuildText, &about);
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
