// The service program on its built-in simulated scanner, started as the program starts: the
// "Simulator" menu refills the hopper and makes the scanner fail, so a technician calibrates as
// often as he likes in one start.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QElapsedTimer>
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "drivers/usb/USBScannerDriver.h"
#include "models/ModelCatalogue.h"
#include "simulator/usb/USBSimulator.h"
#include "utilities/app/UtilitiesMainWindow.h"
#include "utilities/app/UtilitiesStartup.h"
#include "utilities/demo/UtilitiesDemo.h"
#include "testsupport/ServiceSettingsStore.h"
#include "testsupport/ProgramSandbox.h"
#include "winkit/ui/ActionPanel.h"
#include "winkit/ui/testing/PanelCheck.h"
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
        {"Silent &Bed Controller", CalibrateThicknessSensor,
         "Error communicating with the scanner.  Make sure that the firmware has been properly downloaded to the "
         "scanner.",
         9},                                                                               // ticked
        {"Silent &Bed Controller", CalibrateThicknessSensor, "Calibration complete.", 8},  // unticked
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

// Lays the demo out as installed: corvan-demo from a scratch tree under `root` (the program a
// stand-in that ends at once, the demo firmware and, with `tables`, the build's demo tables)
// makes the demo folder `demo` and its settings store.
void LayOutInstalledDemo(const std::filesystem::path& root, const std::filesystem::path& demo, bool tables) {
    namespace fs = std::filesystem;
    const fs::path tree = root / "usr";
    fs::create_directories(tree / "bin");
    fs::create_directories(tree / "share/corvan/demo");
    fs::copy_file(CORVAN_DEMO_SCRIPT, tree / "bin/corvan-demo");
    {
        std::ofstream stub(tree / "bin/CorvanUtilities");
        stub << "#!/bin/sh\nexit 0\n";
    }
    fs::permissions(tree / "bin/CorvanUtilities", fs::perms::owner_all);
    fs::copy(CORVAN_DEMO_FIRMWARE, tree / "share/corvan/demo/Firmware");
    if (tables) fs::copy(CORVAN_DEMO_TABLES, tree / "share/corvan/demo/Tables");
    QProcess setUp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVAN_DEMO_DIR", QString::fromStdString(demo.string()));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    setUp.setProcessEnvironment(env);
    setUp.start("/bin/sh", {QString::fromStdString((tree / "bin/corvan-demo").string()), "CorvanUtilities"});
    ASSERT_TRUE(setUp.waitForFinished(30000));
    ASSERT_EQ(0, setUp.exitCode()) << setUp.readAllStandardError().toStdString();
}

}  // namespace

// The installed demo's whole chain: corvan-demo lays out the demo folder and settings store as
// installed (the program itself replaced by a stand-in that ends at once), then the program on
// that store calibrates the thickness sensor and both heads, downloads the tables (each table's
// "Browse..." opening on it, listed by the preselected filter) and downloads everything.
TEST_F(UtilitiesOnTheSimulator, TheInstalledDemoCalibratesAndDownloadsTheTables) {
    namespace fs = std::filesystem;
    const fs::path demo = fs::path(dir.Path()) / "demo";
    ASSERT_NO_FATAL_FAILURE(LayOutInstalledDemo(dir.Path(), demo, false));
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
    const fs::path demo = fs::path(dir.Path()) / "demo";
    ASSERT_NO_FATAL_FAILURE(LayOutInstalledDemo(dir.Path(), demo, true));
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

namespace {

constexpr int DownloadSoftware = 40101;
constexpr int ReadHeadHelper = 40302;

const char* const CommunicationError =
    "Error communicating with the scanner.  Make sure that the firmware has been properly downloaded to the scanner.";

// The mnemonic letter of a menu text ('\0' for none).
QChar Mnemonic(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] != '&') return text[i + 1].toUpper();
        ++i;
    }
    return QChar();
}

// The item of the main window's menu, as a technician chooses it.
QAction* MenuItem(UtilitiesMainWindow& window, const QString& menu, const QString& text) {
    for (QAction* top : window.menuBar()->actions())
        if (top->menu() && top->text() == menu) return Item(top->menu(), text);
    return nullptr;
}

// A click as the window system delivers it: a window that a modal dialog blocks never sees it.
void ClickThroughWindow(QWidget* widget) {
    QWidget* top = widget->window();
    ASSERT_NE(nullptr, top->windowHandle());
    const QPoint at = widget->mapTo(top, widget->rect().center());
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, at);
}

// The service program's store naming the demo firmware, copied into the test's folder.
void UseDemoFirmware(const Scratch& dir) {
    std::filesystem::copy(CORVAN_DEMO_FIRMWARE, dir.File("Firmware"), std::filesystem::copy_options::recursive);
    StoreContents store = StoreContents::Valid(dir.Path());
    for (const char* name : {"Bed", "TopReadHead", "BottomReadHead", "Printer"})
        store.keys["Files\\Software"][name] = StoreContents::Text(dir.File(std::string("Firmware/") + name + ".hex"));
    store.Use(dir);
}

}  // namespace

// Alt and one letter reach one item of the "Simulator" menu, and its window shows every item but
// the one that opens the window itself.
TEST_F(UtilitiesOnTheSimulator, TheSimulatorMenuHasOneAcceleratorPerItem) {
    std::map<QChar, QString> taken;
    QStringList clashes, without, missingButtons, panelFaults{"no window"};
    const int code = Run([&](UtilitiesMainWindow& window) {
        QMenu* menu = window.findChild<QMenu*>("simulator");
        if (!menu) return;
        Item(menu, "Simulator &Window")->trigger();
        auto* panel = window.findChild<ActionPanel*>();
        if (panel) panelFaults = ActionPanelFaults(*panel, *menu, "Simulator &Window");
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isEnabled()) continue;
            const QChar letter = Mnemonic(a->text());
            if (letter.isNull()) without << a->text();
            const auto [at, added] = taken.emplace(letter, a->text());
            if (!added) clashes << a->text() + " and " + at->second;
            if (a->text() != "Simulator &Window" && (!panel || !panel->ButtonFor(a->text())))
                missingButtons << a->text();
        }
    });
    EXPECT_EQ(0, code);
    EXPECT_GE(taken.size(), 11u) << "refills, pace, three faults, four silent controllers, the window";
    EXPECT_TRUE(without.isEmpty()) << without.join(", ").toStdString();
    EXPECT_TRUE(clashes.isEmpty()) << clashes.join("; ").toStdString();
    EXPECT_TRUE(missingButtons.isEmpty()) << missingButtons.join(", ").toStdString();
    EXPECT_TRUE(panelFaults.isEmpty()) << panelFaults.join("; ").toStdString();
}

// A read head made silent in the "Simulator" window, and what the operations chosen from the menu
// then meet: the download's check of the heads names the silent head's line in the caption, a
// calibration ends in the link failure's message; both name the silent head under the message;
// unticked, the same run succeeds.
TEST_F(UtilitiesOnTheSimulator, ASilentControllerIsChosenInTheSimulatorWindowAndMetByTheOperations) {
    UseDemoFirmware(dir);
    struct Step {
        const char* control;  // pressed first ("": none)
        const char* menu;
        const char* item;
        const char* text;     // the last message
        const char* caption;  // its caption
        const char* detail;   // the line under it
        bool ticked;          // the control's state afterwards
    };
    const Step steps[] = {
        {"Silent &Top Read Head", "&Download", "&Software...", CommunicationError,
         "Download Software - Wait for ACK Timeout Error on virtual:utilities-demo-top",
         "The top read head controller (COM4) does not answer after its download: command 20h not acknowledged "
         "within 200 ms.",
         true},
        {"", "&Calibrate", "&Top Read Head...", CommunicationError, "Calibrate Top Read Head",
         "The top read head controller (COM4) does not answer: command 2Ah not acknowledged within 200 ms.", true},
        {"Silent &Top Read Head", "&Download", "&Software...", "Download complete.", "Download Software", "", false},
        {"Silent B&ottom Read Head", "&Calibrate", "&Bottom Read Head...", CommunicationError,
         "Calibrate Bottom Read Head",
         "The bottom read head controller (COM5) does not answer: command 2Bh not acknowledged within 200 ms.", true},
        {"Silent B&ottom Read Head", "&Calibrate", "&Bottom Read Head...", "Calibration complete.",
         "Calibrate Bottom Read Head", "", false},
    };
    // "OK" in the download's dialog and at the calibration's prompt; then the step's message.
    ScriptedOperator op;
    for (const Step& step : steps) {
        if (!*step.item) continue;
        if (std::string(step.item) == "&Software...")
            op.ExpectDialog("DOWNLOADSOFTWARE").Do([](QDialog& d) { d.accept(); });
        else
            op.ExpectMessage().Answer(Button::Ok);
        op.ExpectMessage(step.text).Caption(step.caption);
    }
    std::vector<Interaction> last;
    std::vector<int> ticked;  // 1 ticked in menu and window, 0 in neither, -1 they differ
    const int code = Run([&](UtilitiesMainWindow& window) {
        QMenu* menu = window.findChild<QMenu*>("simulator");
        if (!menu) return;
        Item(menu, "Simulator &Window")->trigger();
        auto* panel = window.findChild<ActionPanel*>();
        if (!panel) return;
        const char* pressed = "";
        for (const Step& step : steps) {
            if (*step.control) pressed = step.control;
            QAbstractButton* button = panel->ButtonFor(pressed);
            if (*step.control && button) button->click();
            if (QAction* item = MenuItem(window, step.menu, step.item)) item->trigger();
            last.push_back(op.Record().empty() || !*step.item ? Interaction{} : op.Record().back());
            const QAction* control = Item(menu, pressed);
            ticked.push_back(!button || !control                           ? -1
                             : button->isChecked() != control->isChecked() ? -1
                                                                           : control->isChecked());
        }
    });
    EXPECT_EQ(0, code);
    ASSERT_EQ(std::size(steps), last.size()) << op.Describe().toStdString();
    for (size_t i = 0; i < last.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i << " " << steps[i].control << " " << steps[i].item);
        EXPECT_EQ(steps[i].text, last[i].text.toStdString());
        EXPECT_EQ(steps[i].caption, last[i].caption.toStdString());
        EXPECT_EQ(steps[i].detail, last[i].detail.toStdString());
        EXPECT_EQ(steps[i].ticked ? 1 : 0, ticked[i]);
    }
    op.Verify();
}

// "Lose Data on Next Sheet" pressed in the "Simulator" window while a head calibration's
// "Scanning..." window is up: the next deck sheet arrives with a partial row, which the calibration
// finds ("Error reading sheet."); the gain sheet before it is read without its data.
TEST_F(UtilitiesOnTheSimulator, DataLostDuringAHeadCalibrationEndsInErrorReadingSheet) {
    ScriptedOperator op;
    op.OtherwiseAnswer(Button::Ok);
    bool pressed = false;
    QString last;
    const int code = Run([&](UtilitiesMainWindow& window) {
        Item(window.findChild<QMenu*>("simulator"), "Simulator &Window")->trigger();
        auto* panel = window.findChild<ActionPanel*>();
        if (!panel) return;
        QAbstractButton* loseData = panel->ButtonFor("&Lose Data on Next Sheet");
        if (!loseData) return;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (!pressed && w->objectName() == "SCANNINGPROGRESS" && w->isVisible()) {
                    ClickThroughWindow(loseData);
                    pressed = true;
                }
        });
        watch.start(0);
        window.RunCommand(CalibrateTopReadHead);
        last = op.Record().empty() ? QString() : op.Record().back().text;
    });
    EXPECT_EQ(0, code);
    EXPECT_TRUE(pressed);
    EXPECT_EQ("Error reading sheet.", last.toStdString()) << op.Describe().toStdString();
}

// Each silent controller in turn, as "Help" > "About..." finds it: that one alone is not responding.
TEST_F(UtilitiesOnTheSimulator, EachSilentControllerIsTheOneTheAboutBoxFindsNotResponding) {
    const char* const controls[] = {"Silent &Bed Controller", "Silent &Top Read Head", "Silent B&ottom Read Head",
                                    "Silent Pri&nter Controller"};
    const char* const lines[4][2] = {
        {"Bed firmware is responding.", "Bed firmware is *not* responding."},
        {"Top head firmware is responding.", "Top head firmware is *not* responding."},
        {"Bottom head firmware is responding.", "Bottom head firmware is *not* responding."},
        {"Printer is responding.", "Printer is *not* responding."},
    };
    ScriptedOperator op;
    std::vector<QStringList> seen;
    for (int i = 0; i < 4; ++i)
        op.ExpectDialog("ABOUT").Do([&seen](QDialog& d) {
            QStringList status;
            if (auto* list = d.findChild<QListWidget*>("status"))
                for (int row = 0; row < list->count(); ++row) status << list->item(row)->text();
            seen.push_back(status);
            d.accept();
        });
    const int code = Run([&](UtilitiesMainWindow& window) {
        Item(window.findChild<QMenu*>("simulator"), "Simulator &Window")->trigger();
        auto* panel = window.findChild<ActionPanel*>();
        QAction* about = MenuItem(window, "&Help", "&About...");
        if (!panel || !about) return;
        for (const char* control : controls) {
            QAbstractButton* button = panel->ButtonFor(control);
            if (!button) continue;
            button->click();
            about->trigger();
            button->click();
        }
    });
    EXPECT_EQ(0, code);
    op.Verify();
    ASSERT_EQ(4u, seen.size());
    for (int silent = 0; silent < 4; ++silent) {
        SCOPED_TRACE(controls[silent]);
        QStringList expected;
        for (int i = 0; i < 4; ++i) expected << lines[i][i == silent ? 1 : 0];
        const QStringList& status = seen[static_cast<size_t>(silent)];
        EXPECT_EQ(expected.join('\n').toStdString(), status.mid(status.size() - 4).join('\n').toStdString());
    }
}

// During the Read Head Helper, a modal window: the "Simulator" window silences the top head, a
// scan ends in the link failure's message naming the head, and once the head answers again the scan shows levels.
TEST_F(UtilitiesOnTheSimulator, TheSimulatorWindowSilencesAHeadWhileTheReadHeadHelperIsOpen) {
    ScriptedOperator op;
    struct Seen {
        bool modal = false;
        QString silentMessage;  // the scan's message with the head silent
        bool silentTicked = false;
        int messagesAfterUntick = -1;
        QString levels;
    } seen;
    op.ExpectDialog("READHEADHELPER").Do([&](QDialog& d) {
        seen.modal = d.isModal();
        auto* panel = d.parentWidget()->findChild<ActionPanel*>();
        auto* scan = d.findChild<QPushButton*>("scan");
        auto* text = d.findChild<QPlainTextEdit*>("text");
        if (!panel || !scan || !text) return;
        QAbstractButton* silent = panel->ButtonFor("Silent &Top Read Head");
        if (!silent) return;
        ClickThroughWindow(silent);
        seen.silentTicked = silent->isChecked();
        const size_t before = op.Record().size();
        QTest::mouseClick(scan, Qt::LeftButton);
        if (QTest::qWaitFor([&] { return op.Record().size() > before && scan->isEnabled(); }, 10000))
            seen.silentMessage =
                op.Record().back().caption + ": " + op.Record().back().text + "\n" + op.Record().back().detail;
        ClickThroughWindow(silent);
        const size_t after = op.Record().size();
        text->clear();
        QTest::mouseClick(scan, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return !text->toPlainText().isEmpty() && scan->isEnabled(); }, 10000)) return;
        seen.messagesAfterUntick = static_cast<int>(op.Record().size() - after);
        seen.levels = text->toPlainText();
        d.reject();
    });
    op.OtherwiseAnswer(Button::Ok);
    const int code = Run([&](UtilitiesMainWindow& window) {
        Item(window.findChild<QMenu*>("simulator"), "Simulator &Window")->trigger();
        if (QAction* item = MenuItem(window, "H&elper", "Read &Head...")) item->trigger();
    });
    EXPECT_EQ(0, code);
    EXPECT_TRUE(seen.modal);
    EXPECT_TRUE(seen.silentTicked) << "the click reached the Simulator window past the modal helper";
    EXPECT_EQ(std::string("Read Head Helper: ") + CommunicationError +
                  "\nThe top read head controller (COM4) does not answer: command 24h not acknowledged within 200 ms.",
              seen.silentMessage.toStdString())
        << op.Describe().toStdString();
    EXPECT_EQ(0, seen.messagesAfterUntick) << op.Describe().toStdString();
    EXPECT_FALSE(seen.levels.isEmpty());
}

namespace {

// What a command shows last with one controller silent (CORVAN_SIMULATOR_SILENT): the message as
// its table gives it, and under it the line naming the controller and the command it left
// unanswered. The demo scanner's N-ZEB board: bed on COM3, top head COM4, bottom COM5, printer COM6.
struct SilentCase {
    const char* command;  // a command-line option, or a helper's menu item
    const char* silent;
    const char* text;
    const char* caption;
    const char* detail;  // "": none
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.command << " with " << c.silent << " silent"; }

std::string Unanswered(const char* controller, const char* port, const char* command) {
    return std::string("The ") + controller + " controller (" + port + ") does not answer: command " + command +
           " not acknowledged within 200 ms.";
}

}  // namespace

TEST_F(UtilitiesOnTheSimulator, EachCommandNamesTheSilentControllerItMeets) {
    UseDemoFirmware(dir);
    for (const auto& [name, size] :
         {std::pair{"thick.tbl", 66}, {"top.g", 48}, {"top.cnv", 3008}, {"bottom.g", 48}, {"bottom.cnv", 3008}})
        dir.Write(name, std::string(static_cast<size_t>(size), '\x01'));
    const std::string bed = Unanswered("bed", "COM3", "11h"), bedAddress = Unanswered("bed", "COM3", "01h");
    const SilentCase options[] = {
        {"/CalibrateThicknessSensor", "bed", CommunicationError, "Calibrate Thickness Sensor", bed.c_str()},
        {"/CalibrateThicknessSensor", "top", CommunicationError, "Calibrate Thickness Sensor",
         "The top read head controller (COM4) does not answer: command 21h not acknowledged within 200 ms."},
        {"/CalibrateTopReadHead", "top", CommunicationError, "Calibrate Top Read Head",
         "The top read head controller (COM4) does not answer: command 2Ah not acknowledged within 200 ms."},
        // The gain sheet passes the top head alone; the deck sheets after it need both heads.
        {"/CalibrateTopReadHead", "bottom", CommunicationError, "Calibrate Top Read Head",
         "The bottom read head controller (COM5) does not answer: command 22h not acknowledged within 200 ms."},
        {"/CalibrateBottomReadHead", "bottom", CommunicationError, "Calibrate Bottom Read Head",
         "The bottom read head controller (COM5) does not answer: command 2Bh not acknowledged within 200 ms."},
        {"/CalibrateBottomReadHead", "printer", "Calibration complete.", "Calibrate Bottom Read Head", ""},
        // The thickness table goes to the bed first; the top head's gain table is the next.
        {"/DownloadCalibrationTables", "top", CommunicationError, "Download Calibration Tables",
         "The top read head controller (COM4) does not answer: command 01h not acknowledged within 200 ms."},
        // "/DownloadSoftware" with a silent head: SilentHeadDownload (both boards) and the "Simulator"
        // window's test above.
        {"/EnableFoldedSheet", "bed", CommunicationError, "Folded Sheet Operation",
         "The bed controller (COM3) does not answer: command 1Ah not acknowledged within 200 ms."},
        {"/Download", "bed",
         "Communication error confirming the bed software was properly downloaded.  Make sure your scanner is "
         "powered-on and that you have selected the proper firmware files.",
         "Download All - Wait for ACK Timeout Error on virtual:utilities-demo-bed", bedAddress.c_str()},
    };
    for (const SilentCase& c : options) {
        SCOPED_TRACE(testing::PrintToString(c));
        ::setenv("CORVAN_SIMULATOR_SILENT", c.silent, 1);
        ScriptedOperator op;
        op.OtherwiseAnswer(Button::Ok);  // the calibrations' prompts
        char program[] = "CorvanUtilities";
        std::string option = c.command;
        char* argv[] = {program, option.data(), nullptr};
        const int code = RunCorvanUtilities(2, argv, seams);
        ::unsetenv("CORVAN_SIMULATOR_SILENT");
        EXPECT_EQ(code, std::string(c.detail).empty() ? 0 : 1) << op.Describe().toStdString();
        ASSERT_FALSE(op.Record().empty());
        const Interaction& last = op.Record().back();
        EXPECT_EQ(last.text.toStdString(), c.text);
        EXPECT_EQ(last.caption.toStdString(), c.caption);
        EXPECT_EQ(last.detail.toStdString(), c.detail);
        EXPECT_EQ(last.icon, std::string(c.detail).empty() ? MessageIcon::Information : MessageIcon::Error);
    }

    // The helpers, from the menu: each dialog's action meets the silent controller.
    struct HelperCase {
        SilentCase shown;
        const char* menuItem;
        const char* dialog;
        const char* button;  // pressed in the dialog ("": none, the dialog meets it by itself)
        const char* inner;   // a dialog the button opens, which ends by its failure ("": none)
    };
    const HelperCase helpers[] = {
        {{"Bed Helper, &Feed", "bed", CommunicationError, "Bed Helper",
          "The bed controller (COM3) does not answer: command 19h not acknowledged within 200 ms."},
         "&Bed...",
         "BEDHELPER",
         "feed",
         ""},
        {{"Bed Helper, &A/D Values...", "bed", CommunicationError,
          "Display A/D Values - Wait for ACK Timeout Error on virtual:utilities-demo-bed", bedAddress.c_str()},
         "&Bed...",
         "BEDHELPER",
         "adValues",
         "ADVALUES"},
        {{"Read Head Helper, &Read Gain", "top", CommunicationError, "Read Head Helper",
          "The top read head controller (COM4) does not answer: command 2Ch not acknowledged within 200 ms."},
         "Read &Head...",
         "READHEADHELPER",
         "readGain",
         ""},
        {{"Read Head Helper, &Scan", "bottom", CommunicationError, "Read Head Helper",
          "The bottom read head controller (COM5) does not answer: command 24h not acknowledged within 200 ms."},
         "Read &Head...",
         "READHEADHELPER",
         "scan",
         ""},
        {{"Edit Controller Registers/Memory", "bed", CommunicationError, "Edit Controller Registers/Memory",
          bedAddress.c_str()},
         "&Edit Controller Registers/Memory...",
         "EDITCONTROLLER",
         "",
         ""},
    };
    for (const HelperCase& h : helpers) {
        const SilentCase& c = h.shown;
        SCOPED_TRACE(testing::PrintToString(c));
        ::setenv("CORVAN_SIMULATOR_SILENT", c.silent, 1);
        ScriptedOperator op;
        std::optional<Interaction> shown;
        op.ExpectDialog(h.dialog).Do([&](QDialog& d) {
            if (*h.button) {
                auto* button = d.findChild<QPushButton*>(h.button);
                if (!button) return d.reject();
                if (*h.inner) op.ExpectDialog(h.inner).Do([](QDialog&) {});  // its poll's failure ends it
                QTest::mouseClick(button, Qt::LeftButton);
            }
            EXPECT_TRUE(QTest::qWaitFor([&] { return op.Count(DialogKind::Message) > 0 && d.isEnabled(); }, 10000));
            for (const Interaction& i : op.Record())
                if (i.kind == DialogKind::Message) shown = i;
            d.reject();
        });
        op.OtherwiseAnswer(Button::Ok);
        const int code = Run([&](UtilitiesMainWindow& window) {
            if (QAction* item = MenuItem(window, "H&elper", h.menuItem)) item->trigger();
        });
        ::unsetenv("CORVAN_SIMULATOR_SILENT");
        EXPECT_EQ(0, code);
        ASSERT_TRUE(shown.has_value()) << op.Describe().toStdString();
        EXPECT_EQ(shown->text.toStdString(), c.text);
        EXPECT_EQ(shown->caption.toStdString(), c.caption);
        EXPECT_EQ(shown->detail.toStdString(), c.detail);
        EXPECT_EQ(shown->icon, MessageIcon::Error);
    }
}
