#include "utilities/demo/UnattendedTour.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>

#include "utilities/app/ServiceCommandTable.h"
#include "simulator/usb/USBSimulator.h"
#include "winkit/ui/UnattendedOperator.h"
#include "utilities/demo/UtilitiesDemo.h"
#include "utilities/app/UtilitiesMainWindow.h"
#include "utilities/core/UtilityContext.h"

namespace {

// How long a display or a continuous run is left going before its picture.
constexpr int WatchMs = 1500;
// Bound on waiting for a run to end or a state to show.
constexpr int BoundMs = 20000;
// Loopback passes run before "Stop".
constexpr int LoopbackPasses = 5;

QString ButtonText(QDialog& d, const char* name) {
    const auto* b = d.findChild<QPushButton*>(QString::fromUtf8(name));
    return b ? b->text() : QString();
}

bool Enabled(QDialog& d, const char* name) {
    const auto* b = d.findChild<QPushButton*>(QString::fromUtf8(name));
    return b && b->isEnabled();
}

class TourOperator : public UnattendedOperator {
public:
    using UnattendedOperator::UnattendedOperator;

    std::vector<std::string> loopbackLines;
    std::string failure;

protected:
    void Drive(QDialog& d, const QString& name, int seen) override {
        if (name == "BEDHELPER")
            BedHelper(d);
        else if (name == "ADVALUES")
            Watch(d, name.toLower() + ".png");
        else if (name == "BEDSTATUS")
            WatchAFeed(d);
        else if (name == "READHEADHELPER")
            ReadHeadHelper(d);
        else if (name == "EDITCONTROLLER")
            Editor(d);
        else if (name == "LOOPBACKTEST")
            Loopback(d, seen);
        else {
            Shot(d, name.toLower() + ".png");
            ClickDefault(d);
        }
    }

private:
    void Fail(const std::string& what) {
        if (failure.empty()) failure = what;
    }

    // A display polls the scanner by itself: let it run, take its picture, close it.
    void Watch(QDialog& d, const QString& picture) {
        Pause(WatchMs);
        Shot(d, picture);
        Click(d, "close");
    }

    // The bed status display feeds a sheet and lists what it changes on its way.
    void WatchAFeed(QDialog& d) {
        Pause(WatchMs);
        Click(d, "feed");
        if (!WaitUntil([&] { return Enabled(d, "feed"); }, BoundMs)) Fail("Display Bed Status: the feed did not end");
        Shot(d, QStringLiteral("bedstatus.png"));
        Click(d, "close");
    }

    // Starts a run with its button, lets it go, stops it and waits for the button to come back.
    bool RunAndStop(QDialog& d, const char* button, const QString& idleText, const QString& picture) {
        Click(d, button);
        Pause(WatchMs);
        Shot(d, picture);
        Click(d, button);
        if (WaitUntil([&] { return ButtonText(d, button) == idleText; }, BoundMs)) return true;
        Fail(d.windowTitle().toStdString() + ": the run did not stop");
        return false;
    }

    void BedHelper(QDialog& d) {
        RunAndStop(d, "run", QStringLiteral("&Run"), QStringLiteral("bed-helper-motor.png"));
        Click(d, "feed");  // on the dialog's worker: the buttons are back when the sheet is stacked
        if (!WaitUntil([&] { return Enabled(d, "adValues"); }, BoundMs)) Fail("Bed Helper: the feed did not end");
        Click(d, "adValues");  // the display runs modally until Watch closes it
        Click(d, "bedStatus");
        Shot(d, QStringLiteral("bed-helper.png"));
        Click(d, "close");
    }

    void ReadHeadHelper(QDialog& d) {
        Click(d, "setGain");
        Click(d, "calibrateGain");
        Shot(d, QStringLiteral("read-head-helper-gain.png"));
        Click(d, "scan");
        Shot(d, QStringLiteral("read-head-helper-scan.png"));
        RunAndStop(d, "scanContinuous", QStringLiteral("Scan Con&tinuous"),
                   QStringLiteral("read-head-helper-continuous.png"));
        Click(d, "close");
    }

    void Editor(QDialog& d) {
        Pause(300);
        Shot(d, QStringLiteral("edit-controller-registers.png"));
        if (auto* memory = d.findChild<QRadioButton*>(QStringLiteral("memory"))) memory->click();
        Pause(300);
        Shot(d, QStringLiteral("edit-controller-memory.png"));
        Click(d, "close");
    }

    void Loopback(QDialog& d, int seen) {
        auto* passes = d.findChild<QListWidget*>(QStringLiteral("passes"));
        const std::string caption = d.windowTitle().toStdString();
        Click(d, "run");
        if (!WaitUntil([&] { return passes && passes->count() >= LoopbackPasses; }, BoundMs))
            Fail(caption + ": fewer than " + std::to_string(LoopbackPasses) + " passes");
        Click(d, "run");  // "&Stop": ends after the current pass
        if (!WaitUntil([&] { return Enabled(d, "close"); }, BoundMs)) Fail(caption + ": the run did not stop");
        Shot(d, QStringLiteral("loopback-test-%1.png").arg(seen));
        if (passes && passes->count() > 0) {
            const QString last = passes->item(passes->count() - 1)->text();
            loopbackLines.push_back(caption + ": " + last.toStdString());
            // The pass line ends with the run's count of failed passes.
            if (!last.endsWith(QStringLiteral("\t0"))) Fail(caption + ": failed passes");
        }
        Click(d, "close");
    }
};

}  // namespace

UnattendedTourOutcome RunUnattendedTour(UtilitiesMainWindow& window, UtilityContext&, UtilitiesDemo& demo,
                                        const std::string& folder) {
    UnattendedTourOutcome outcome;
    outcome.pictureFolder = (std::filesystem::path(folder) / "screenshots").string();
    QDir().mkpath(QString::fromStdString(outcome.pictureFolder));

    TourOperator op(QString::fromStdString(outcome.pictureFolder));
    OperatorInteraction* previous = SetOperator(&op);
    op.Shot(window, QStringLiteral("main-window.png"));
    window.RunCommand(Command::About);
    window.RunCommand(Command::ReadHeadHelper);
    window.RunCommand(Command::BedHelper);
    window.RunCommand(Command::EditController);
    // The technician plugs the fiber-optic loopback cables in for the first test, and takes them
    // out for the controllers' own loopback.
    demo.Scanner()->SetFiberLoopback(true);
    window.RunCommand(Command::FiberOpticLoopback);
    demo.Scanner()->SetFiberLoopback(false);
    window.RunCommand(Command::ControllerLoopback);
    // The last test is for controllers without firmware: as after a power-up before any download.
    for (int i = 0; i < 4; ++i) demo.Scanner()->SetBootLoader(i, true);
    window.RunCommand(Command::BootLoaderLoopback);
    for (int i = 0; i < 4; ++i) demo.Scanner()->SetBootLoader(i, false);
    SetOperator(previous);

    outcome.pictures = op.Pictures();
    outcome.messages = op.Messages();
    outcome.loopbackLines = op.loopbackLines;
    outcome.failure = op.failure;
    for (const char* name : {"ABOUT", "READHEADHELPER", "BEDHELPER", "ADVALUES", "BEDSTATUS", "EDITCONTROLLER"})
        if (outcome.failure.empty() && op.Shown(QString::fromUtf8(name)) == 0)
            outcome.failure = std::string("the window ") + name + " was not shown";
    if (outcome.failure.empty() && op.Shown(QStringLiteral("LOOPBACKTEST")) != 3)
        outcome.failure = "not every loopback test ran";
    if (outcome.failure.empty() && !outcome.messages.empty())
        outcome.failure = "a message came up: " + outcome.messages[0];
    outcome.ok = outcome.failure.empty();
    return outcome;
}

std::vector<std::string> UnattendedTourSummary(const UnattendedTourOutcome& outcome) {
    std::vector<std::string> lines;
    lines.push_back(
        "Unattended demo: helpers, register and memory editor and loopback tests on the simulated scanner.");
    for (const std::string& l : outcome.loopbackLines) {
        std::string shown = l;
        for (char& c : shown)
            if (c == '\t') c = ' ';
        lines.push_back("Loopback:    " + shown);
    }
    lines.push_back("Screenshots: " + outcome.pictureFolder + " (" + std::to_string(outcome.pictures.size()) +
                    " pictures)");
    if (!outcome.ok) lines.push_back("The demo did not finish: " + outcome.failure + ".");
    return lines;
}
