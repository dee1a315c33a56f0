// The service program on its built-in simulated scanner, started as the program starts: the
// "Simulator" menu refills the hopper and makes the scanner fail, so a technician calibrates as
// often as he likes in one start.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <memory>

#include "drivers/usb/USBScannerDriver.h"
#include "simulator/usb/USBSimulator.h"
#include "utilities/app/UtilitiesMainWindow.h"
#include "utilities/app/UtilitiesStartup.h"
#include "testsupport/ServiceSettingsStore.h"
#include "winkit/ui/ActionPanel.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

constexpr int CalibrateThicknessSensor = 40201;
constexpr int CalibrateTopReadHead = 40202;
constexpr int CalibrateBottomReadHead = 40203;

QAction* Item(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

class UtilitiesOnTheSimulator : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
        ::setenv("CORVAN_SIMULATOR", "1", 1);
        StoreContents::Valid(dir.Path()).Use(dir);
        seams.createDriver = [this](Model) {
            driver = std::make_unique<Corvan15USB>();
            return driver.get();
        };
        seams.pause = [](int) {};
    }
    void TearDown() override { ::unsetenv("CORVAN_SIMULATOR"); }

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
    const int code = Run([&](UtilitiesMainWindow& window) {
        for (QAction* a : window.menuBar()->actions()) bar << a->text();
        QMenu* menu = window.findChild<QMenu*>("simulator");
        if (!menu) return;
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
    ASSERT_EQ(std::size(steps), last.size()) << op.Describe().toStdString();
    for (size_t i = 0; i < last.size(); ++i)
        EXPECT_EQ(steps[i].last, last[i].section('\n', 0, 0).toStdString()) << "step " << i << " " << steps[i].control;
    ASSERT_EQ(std::size(steps), captions.size());
    for (size_t i = 0; i < captions.size(); ++i) {
        const QString sheets = QString(", %1 sheets in the input hopper").arg(steps[i].sheetsLeft);
        EXPECT_TRUE(captions[i].endsWith(sheets)) << "step " << i << ": " << captions[i].toStdString();
    }
}
