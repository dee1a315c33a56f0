// Every window of the service program that runs until stopped, through the stop check: Escape
// ends the run and then the window; the window's own "&Stop" or "&Close" ends the run at once, the
// window staying idle where the run had a "&Stop" of its own. No command reaches the scanner once
// the run has ended. A new running window is checked by adding it to the table.
#include <gtest/gtest.h>

#include <QDialog>
#include <QListWidget>
#include <QPushButton>

#include <atomic>
#include <iostream>
#include <string>

#include "simulator/common/DemoDeckBuilder.h"
#include "testsupport/SimulatedUSBRig.h"
#include "utilities/helpers/BedHelper.h"
#include "utilities/helpers/ReadHeadHelper.h"
#include "utilities/loopback/LoopbackDialog.h"
#include "utilities/loopback/LoopbackTest.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "winkit/ui/testing/StopCheck.h"

namespace {

// Bytes the host sent on the four lines: a poll or a run that goes on keeps adding to them.
std::function<size_t()> BytesSent(SimulatedUSBRig& rig) {
    return [&rig] {
        uint64_t n = 0;
        for (int c = 0; c < 4; ++c) n += rig.Sim().Tally(c).bytesFromHost;
        return static_cast<size_t>(n);
    };
}

// A run holds "&Close" greyed while it lasts.
std::function<bool()> CloseGreyed(QDialog& d) {
    return [&d] {
        auto* close = d.findChild<QPushButton*>("close");
        return close && !close->isEnabled();
    };
}

// The stop itself may still talk to the scanner (the motor's stop, the pass in hand).
constexpr size_t StopsOwnCommands = 4096;

std::string NextPrefix() {
    static std::atomic<int> serial{0};
    return "stop-" + std::to_string(serial++);
}

// An operation's dialog: `start` begins its run, `button` stops it.
struct RunScene {
    Model model = ModelCorvan15USB;
    std::function<void(USBSimulator&)> set;  // faults, wiring
    int endBoundMs = 0;                      // a slow piece of work in hand (0: the check's bound)
};

StopCase OperationRun(const char* name, const char* dialog, std::function<bool(UtilityContext&)> operation,
                      const char* start, const char* button, RunScene scene = {}) {
    return {name, StopEnd::Closes, StopEnd::Idle, [=](StopWay, StopProbe& probe) {
                SimulatedUSBRig rig(NextPrefix(), scene.model);
                rig.Sim().Deck().Set(MakeVariedThicknessDeck(400, 2));
                if (scene.set) scene.set(rig.Sim());
                ScriptedOperator op;
                op.OtherwiseAnswer(Button::Ok);
                op.ExpectDialog(dialog).Within(60000).Do([&](QDialog& d) {
                    d.activateWindow();
                    d.findChild<QPushButton*>(start)->click();
                    // The passes a loopback test lists count too: the fibers' bytes bypass the controllers.
                    const auto bytes = BytesSent(rig);
                    auto* passes = d.findChild<QListWidget*>("passes");
                    const auto work = [bytes, passes] { return bytes() + (passes ? size_t(passes->count()) : 0); };
                    probe.Watch({&d, work, CloseGreyed(d), button, StopsOwnCommands, scene.endBoundMs});
                    probe.WaitDone();
                    if (d.isVisible()) d.reject();  // idle again: the close goes through
                });
                operation(rig.context);
            }};
}

// A display of the bed helper: it polls from its first show until closed.
StopCase Display(const char* name, const char* dialog, const char* opener) {
    return {name, StopEnd::Closes, StopEnd::Closes, [=](StopWay, StopProbe& probe) {
                SimulatedUSBRig rig(NextPrefix());
                ScriptedOperator op;
                op.OtherwiseAnswer(Button::Ok);
                op.ExpectDialog("BEDHELPER").Within(60000).Do([&](QDialog& bed) {
                    bed.findChild<QPushButton*>(opener)->click();
                    bed.reject();
                });
                op.ExpectDialog(dialog).Within(60000).Do([&](QDialog& d) {
                    d.activateWindow();
                    probe.Watch({&d, BytesSent(rig), {}, "close", StopsOwnCommands});
                    probe.WaitDone();
                });
                BedHelper(rig.context, 0, false);
            }};
}

std::vector<StopCase> UtilitiesRunningWindows() {
    const auto bed = [](UtilityContext& c) { return BedHelper(c, 0, false); };
    const auto head = [](UtilityContext& c) { return ReadHeadHelper(c, 0, false); };
    std::vector<StopCase> cases = {
        OperationRun("Bed Helper, motor running", "BEDHELPER", bed, "run", "run"),
        OperationRun("Bed Helper, feeding continuously", "BEDHELPER", bed, "feedContinuous", "feedContinuous"),
        OperationRun("Read Head Helper, scanning continuously", "READHEADHELPER", head, "scanContinuous",
                     "scanContinuous", {ModelCorvan21USB, {}, 0}),
        Display("Display A/D Values", "ADVALUES", "adValues"),
        Display("Display Bed Status", "BEDSTATUS", "bedStatus"),
    };
    for (const int mode : {FiberOptic, ControllerFirmware, ControllerBootLoader})
        cases.push_back(OperationRun(LoopbackCaption(mode), "LOOPBACKTEST",
                                     [mode](UtilityContext& c) { return LoopbackTest(c, mode, false); }, "run", "run",
                                     {ModelCorvan15USB,
                                      [mode](USBSimulator& sim) {
                                          if (mode == FiberOptic)
                                              sim.SetFiberLoopback(true);  // the fibers wired for the test
                                      },
                                      // A boot loader pass takes seconds: the stop waits for the pass in hand.
                                      mode == ControllerBootLoader ? 15000 : 0}));
    return cases;
}

}  // namespace

TEST(UtilitiesStop, EscapeAndTheStopButtonEndEveryRunAtOnce) {
    EnsureTestApplication();
    const StopReport report = RunStopCheck(UtilitiesRunningWindows(), std::cout);
    for (const StopFailure& f : report.failures) ADD_FAILURE() << f.Describe().toStdString();
    EXPECT_GE(report.runs, 16);
}
