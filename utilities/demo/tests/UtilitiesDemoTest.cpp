// The service program on its built-in simulated scanner, started as the program starts: the
// "Simulator" menu refills the hopper and makes the scanner fail, so a technician calibrates as
// often as he likes in one start.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "drivers/usb/USBScannerDriver.h"
#include "models/ModelCatalogue.h"
#include "simulator/usb/USBSimulator.h"
#include "utilities/app/UtilitiesMainWindow.h"
#include "utilities/app/UtilitiesStartup.h"
#include "utilities/demo/UtilitiesDemo.h"
#include "testsupport/ServiceSettingsStore.h"
#include "testsupport/ProgramSandbox.h"
#include "winkit/ui/ActionPanel.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

constexpr int CalibrateThicknessSensor = 40201;
constexpr int CalibrateTopReadHead = 40202;
constexpr int CalibrateBottomReadHead = 40203;
constexpr int DownloadCalibrationTables = 40102;
constexpr int DownloadAll = 40103;

QAction* Item(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

class UtilitiesOnTheSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox.Enter();
        ::setenv("CORVAN_SIMULATOR", "1", 1);
        // As fast as it is asked; the pace has a test of its own.
        ::setenv("CORVAN_SIMULATOR_UNPACED", "1", 1);
        StoreContents::Valid(dir.Path()).Use(dir);
        seams.createDriver = [this](Model) {
            driver = std::make_unique<Corvan15USB>();
            return driver.get();
        };
        seams.pause = [](int) {};
    }
    void TearDown() override {
        ::unsetenv("CORVAN_SIMULATOR");
        ::unsetenv("CORVAN_SIMULATOR_UNPACED");
    }

    // Starts the program; `drive` runs in its message loop with the main window, then it ends.
    int Run(std::function<void(UtilitiesMainWindow&)> drive) {
        seams.onWindow = [drive](UtilitiesMainWindow& window) {
            QTimer::singleShot(0, &window, [&window, drive] {
                drive(window);
                QApplication::exit(0);
            });
        };
        char program[] = "CorvanUtilities";
        char* argv[] = {program, nullptr};
        return RunCorvanUtilities(1, argv, seams);
    }

    Scratch dir;
    ProgramSandbox sandbox{dir.Path()};
    std::unique_ptr<OMRScanner> driver;
    UtilitiesSeams seams;
};

}  // namespace

// Each step: the "Simulator" control pressed first (none: ""), the calibration run, the last
// message it ends with.
TEST_F(UtilitiesOnTheSimulator, TheSimulatorControlsRefillTheHopperAndMakeTheScannerFail) {
    struct Step {
        const char* control;
        int command;
        const char* last;  // its first line
        int sheetsLeft;    // in the hopper afterwards, as the menu's caption tells
    };
    const Step steps[] = {
        {"", CalibrateTopReadHead, "Calibration complete.", 10},
        {"", CalibrateBottomReadHead, "Calibration complete.", 5},
        {"", CalibrateTopReadHead, "Calibration complete.", 0},
        {"", CalibrateTopReadHead, "Error reading sheet.", 0},  // the fifteen sheets are used up
        {"&Refill with the Calibration Deck", CalibrateTopReadHead, "Calibration complete.", 10},
        {"&Jam Next Sheet", CalibrateTopReadHead, "Error reading sheet.", 9},
        {"&Silent Bed Controller", CalibrateThicknessSensor, "An unexpected error has occurred.", 9},  // ticked
        {"&Silent Bed Controller", CalibrateThicknessSensor, "Calibration complete.", 8},              // unticked
        {"&Empty the Input Hopper", CalibrateThicknessSensor, "Error reading sheet.", 0},
        {"Refill with a &4-Mil Sheet", CalibrateThicknessSensor, "Calibration complete.", 0},
    };
    ScriptedOperator op;
    op.OtherwiseAnswer(Button::Ok);
    QStringList bar;
    std::vector<QString> last;
    std::vector<QString> captions;
    bool pacedTicked = true;
    const int code = Run([&](UtilitiesMainWindow& window) {
        for (QAction* a : window.menuBar()->actions()) bar << a->text();
        QMenu* menu = window.findChild<QMenu*>("simulator");
        if (!menu) return;
        QAction* paced = Item(menu, "&Paced Feeds");
        pacedTicked = paced ? paced->isChecked() : true;  // a missing item fails too
        // The controls are pressed in the "Simulator" window, as during an operation.
        Item(menu, "Simulator &Window")->trigger();
        auto* panel = window.findChild<ActionPanel*>();
        if (!panel) return;
        for (const Step& step : steps) {
            if (*step.control) {
                QAbstractButton* button = panel->ButtonFor(step.control);
                if (!button) {
                    last.push_back(QString("no button ") + step.control);
                    continue;
                }
                button->click();
            }
            window.RunCommand(step.command);
            last.push_back(op.Record().empty() ? QString() : op.Record().back().text);
            Q_EMIT menu->aboutToShow();
            captions.push_back(menu->actions().front()->text());
        }
    });
    EXPECT_EQ(0, code);
    EXPECT_EQ((QStringList{"&File", "&Download", "&Calibrate", "H&elper", "&Simulator", "&Help"}), bar);
    EXPECT_FALSE(pacedTicked) << "CORVAN_SIMULATOR_UNPACED: \"Paced Feeds\" starts unticked";
    ASSERT_EQ(std::size(steps), last.size()) << op.Describe().toStdString();
    for (size_t i = 0; i < last.size(); ++i)
        EXPECT_EQ(steps[i].last, last[i].section('\n', 0, 0).toStdString()) << "step " << i << " " << steps[i].control;
    ASSERT_EQ(std::size(steps), captions.size());
    for (size_t i = 0; i < captions.size(); ++i) {
        const QString sheets = QString(", %1 sheets in the input hopper").arg(steps[i].sheetsLeft);
        EXPECT_TRUE(captions[i].endsWith(sheets)) << "step " << i << ": " << captions[i].toStdString();
    }
}

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Whether the file name matches a pattern of the first filter ("Name (*.g *.G);;...").
bool FirstFilterLists(const QString& filter, const QString& fileName) {
    const QString first = filter.section(";;", 0, 0);
    const QString patterns = first.section('(', 1).section(')', 0, 0);
    for (const QString& pattern : patterns.split(' ', Qt::SkipEmptyParts))
        if (QRegularExpression::fromWildcard(pattern, Qt::CaseSensitive).match(fileName).hasMatch()) return true;
    return false;
}

}  // namespace

// The installed demo's whole chain: corvan-demo lays out the demo folder and settings store as
// installed (the program itself replaced by a stand-in that ends at once), then the program on
// that store calibrates the thickness sensor and both heads, downloads the tables (each table's
// "Browse..." opening on it, listed by the preselected filter) and downloads everything.
TEST_F(UtilitiesOnTheSimulator, TheInstalledDemoCalibratesAndDownloadsTheTables) {
    namespace fs = std::filesystem;
    const fs::path tree = fs::path(dir.Path()) / "usr";
    fs::create_directories(tree / "bin");
    fs::create_directories(tree / "share/corvan/demo");
    fs::copy_file(CORVAN_DEMO_SCRIPT, tree / "bin/corvan-demo");
    {
        std::ofstream stub(tree / "bin/CorvanUtilities");
        stub << "#!/bin/sh\nexit 0\n";
    }
    fs::permissions(tree / "bin/CorvanUtilities", fs::perms::owner_all);
    fs::copy(CORVAN_DEMO_FIRMWARE, tree / "share/corvan/demo/Firmware");
    const fs::path demo = fs::path(dir.Path()) / "demo";
    QProcess setUp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVAN_DEMO_DIR", QString::fromStdString(demo.string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    setUp.setProcessEnvironment(env);
    setUp.start("/bin/sh", {QString::fromStdString((tree / "bin/corvan-demo").string()), "CorvanUtilities"});
    ASSERT_TRUE(setUp.waitForFinished(30000));
    ASSERT_EQ(0, setUp.exitCode()) << setUp.readAllStandardError().toStdString();
    ASSERT_TRUE(fs::is_directory(demo / "Tables"));
    ::setenv("CORVAN_SETTINGS_STORE", (demo / "settings.reg").c_str(), 1);

    ScriptedOperator op;
    const char* const fields[] = {"thicknessConversion", "topGain", "topConversion", "bottomGain", "bottomConversion"};
    const auto browseEach = [&](QDialog& d) {
        for (const char* field : fields)
            if (auto* browse = d.findChild<QPushButton*>(QString(field) + "Browse")) browse->click();
        d.accept();
    };
    const QString tables = QString::fromStdString((demo / "Tables").string());
    for (const char* prompt :
         {"Place a 4-mil sheet in the input hopper.", "Place the calibration deck face up in the input hopper.",
          "Place the calibration deck face down in the input hopper."}) {
        op.ExpectMessage(prompt).Answer(Button::Ok);
        op.ExpectMessage("Calibration complete.");
    }
    op.ExpectDialog("DOWNLOADCALIBRATIONTABLES").Do(browseEach);
    for (const char* name : {"Thickness.c", "TopReadHead.g", "TopReadHead.c", "BottomReadHead.g", "BottomReadHead.c"})
        op.ExpectOpenFile().Caption("Browse For Calibration Table File").AnswerFile(tables + "/" + name);
    op.ExpectMessage("Download complete.");
    op.ExpectMessage("Download complete.").Caption("Download All");
    std::vector<QString> last;
    const int code = Run([&](UtilitiesMainWindow& window) {
        for (int command : {CalibrateThicknessSensor, CalibrateTopReadHead, CalibrateBottomReadHead,
                            DownloadCalibrationTables, DownloadAll}) {
            window.RunCommand(command);
            last.push_back(op.Record().empty() ? QString() : op.Record().back().text);
        }
    });
    EXPECT_EQ(0, code);
    EXPECT_EQ((std::vector<QString>{"Calibration complete.", "Calibration complete.", "Calibration complete.",
                                    "Download complete.", "Download complete."}),
              last)
        << op.Describe().toStdString();
    for (const Interaction& i : op.Record()) {
        if (i.kind != DialogKind::OpenFile) continue;
        EXPECT_TRUE(FirstFilterLists(i.filter, i.fileName))
            << i.fileName.toStdString() << " is hidden by " << i.filter.toStdString();
    }
    for (const char* name : {"Thickness.c", "TopReadHead.g", "TopReadHead.c", "BottomReadHead.g", "BottomReadHead.c"})
        EXPECT_FALSE(ReadAll((demo / "Tables" / name).string()).empty()) << name;
}

// The package's demo tables, as the build made them: the installed demo downloads them before
// anyone has calibrated ("Download Calibration Tables", then "Download All"), the dialog's filters
// list them, and they are byte for byte what the three calibrations on the demo deck write, each
// reading the deck from its first sheet.
TEST_F(UtilitiesOnTheSimulator, TheInstalledDemoDownloadsItsOwnTablesWhichACalibrationWrites) {
    namespace fs = std::filesystem;
    const char* const names[] = {"Thickness.c", "TopReadHead.g", "TopReadHead.c", "BottomReadHead.g",
                                 "BottomReadHead.c"};
    const fs::path tree = fs::path(dir.Path()) / "usr";
    fs::create_directories(tree / "bin");
    fs::create_directories(tree / "share/corvan/demo");
    fs::copy_file(CORVAN_DEMO_SCRIPT, tree / "bin/corvan-demo");
    {
        std::ofstream stub(tree / "bin/CorvanUtilities");
        stub << "#!/bin/sh\nexit 0\n";
    }
    fs::permissions(tree / "bin/CorvanUtilities", fs::perms::owner_all);
    fs::copy(CORVAN_DEMO_FIRMWARE, tree / "share/corvan/demo/Firmware");
    fs::copy(CORVAN_DEMO_TABLES, tree / "share/corvan/demo/Tables");
    const fs::path demo = fs::path(dir.Path()) / "demo";
    QProcess setUp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVAN_DEMO_DIR", QString::fromStdString(demo.string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    setUp.setProcessEnvironment(env);
    setUp.start("/bin/sh", {QString::fromStdString((tree / "bin/corvan-demo").string()), "CorvanUtilities"});
    ASSERT_TRUE(setUp.waitForFinished(30000));
    ASSERT_EQ(0, setUp.exitCode()) << setUp.readAllStandardError().toStdString();
    std::map<std::string, std::string> shipped;
    for (const char* name : names) {
        shipped[name] = ReadAll((demo / "Tables" / name).string());
        EXPECT_FALSE(shipped[name].empty()) << name << " was not laid out";
    }
    ::setenv("CORVAN_SETTINGS_STORE", (demo / "settings.reg").c_str(), 1);

    ScriptedOperator op;
    const QString tables = QString::fromStdString((demo / "Tables").string());
    op.ExpectDialog("DOWNLOADCALIBRATIONTABLES").Do([](QDialog& d) {
        for (const char* field : {"thicknessConversion", "topGain", "topConversion", "bottomGain", "bottomConversion"})
            if (auto* browse = d.findChild<QPushButton*>(QString(field) + "Browse")) browse->click();
        d.accept();
    });
    for (const char* name : names)
        op.ExpectOpenFile().Caption("Browse For Calibration Table File").AnswerFile(tables + "/" + name);
    op.ExpectMessage("Download complete.").Caption("Download Calibration Tables");
    op.ExpectMessage("Download complete.").Caption("Download All");
    for (const char* prompt :
         {"Place a 4-mil sheet in the input hopper.", "Place the calibration deck face up in the input hopper.",
          "Place the calibration deck face down in the input hopper."}) {
        op.ExpectMessage(prompt).Answer(Button::Ok);
        op.ExpectMessage("Calibration complete.");
    }
    std::vector<QString> last;
    const int code = Run([&](UtilitiesMainWindow& window) {
        QMenu* simulator = window.findChild<QMenu*>("simulator");
        for (int command : {DownloadCalibrationTables, DownloadAll, CalibrateThicknessSensor, CalibrateTopReadHead,
                            CalibrateBottomReadHead}) {
            // Each calibration reads the deck from its first sheet, as in a start of its own.
            if (command != DownloadCalibrationTables && command != DownloadAll && simulator)
                Item(simulator, "&Refill with the Calibration Deck")->trigger();
            window.RunCommand(command);
            last.push_back(op.Record().empty() ? QString() : op.Record().back().text);
        }
    });
    EXPECT_EQ(0, code);
    EXPECT_EQ((std::vector<QString>{"Download complete.", "Download complete.", "Calibration complete.",
                                    "Calibration complete.", "Calibration complete."}),
              last)
        << op.Describe().toStdString();
    op.Verify();
    for (const Interaction& i : op.Record()) {
        if (i.kind != DialogKind::OpenFile) continue;
        EXPECT_TRUE(FirstFilterLists(i.filter, i.fileName))
            << i.fileName.toStdString() << " is hidden by " << i.filter.toStdString();
    }
    for (const char* name : names)
        EXPECT_TRUE(ReadAll((demo / "Tables" / name).string()) == shipped[name])
            << name << ": the calibration wrote other bytes than the package carries";
}

// The simulated scanner takes its time over each sheet, so the "Scanning..." window of a head
// calibration stays up long enough for a person to press "Stop", and "Stop" ends the reading.
TEST_F(UtilitiesOnTheSimulator, TheScanningWindowStaysUpLongEnoughToStop) {
    ::unsetenv("CORVAN_SIMULATOR_UNPACED");  // the program's own default
    ScriptedOperator op;
    op.OtherwiseAnswer(Button::Ok);
    qint64 shownMs = 0;
    QString stopped;
    bool pacedTicked = false;
    const int code = Run([&](UtilitiesMainWindow& window) {
        if (QMenu* menu = window.findChild<QMenu*>("simulator"))
            if (QAction* paced = Item(menu, "&Paced Feeds")) pacedTicked = paced->isChecked();
        // Watches the window: how long it is seen up in a whole run, then presses "Stop" in the next.
        QElapsedTimer up;
        bool pressStop = false;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* progress = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == "SCANNINGPROGRESS" && w->isVisible()) progress = w;
            if (progress && !up.isValid()) up.start();
            if (progress && !pressStop) shownMs = up.elapsed();
            if (progress && pressStop)
                if (auto* stop = progress->findChild<QPushButton*>("stop")) stop->click();
        });
        watch.start();
        window.RunCommand(CalibrateTopReadHead);
        pressStop = true;
        window.RunCommand(CalibrateTopReadHead);
        stopped = op.Record().empty() ? QString() : op.Record().back().text;
    });
    EXPECT_EQ(0, code);
    EXPECT_TRUE(pacedTicked) << "the program's simulated scanner starts paced";
    // Four sheets after the gain sheet, each fed at the scanner's pace, the transport's time and
    // the heads' bytes on the line (the window is looked at between sheets only; unpaced it was up
    // for some 150 ms).
    EXPECT_GE(shownMs, 2 * ModelEntryOf(ModelCorvan15USB).sheetTransportMs);
    EXPECT_EQ("Calibration aborted.", stopped.toStdString()) << op.Describe().toStdString();
}
