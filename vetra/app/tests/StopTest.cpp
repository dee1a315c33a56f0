// Every window of Vetra that runs until stopped, through the stop check: Escape and the window's
// own "&Close" or "&Stop" end the run at once (no sheet is read after it) and the window closes or
// stays, idle, as its procedure says. A new running window is checked by adding it to the table.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iostream>

#include "simulator/common/DemoDeckBuilder.h"
#include "simulator/readers/ReaderSheets.h"
#include "testsupport/ScratchDirectory.h"
#include "vetra/demo/VerificationDemoDeck.h"
#include "vetra/verification/ReadVerificationTemplate.h"
#include "vetra/app/CommandTable.h"
#include "vetra/core/Scanner.h"
#include "vetra/readers/ReaderTestRun.h"
#include "vetra/transport/DisplayTestDialog.h"
#include "connection/ScanningWindows.h"
#include "vetra/app/tests/VerificationRunRig.h"
#include "vetra/transport/ThroughputTestDialog.h"
#include "vetra/transport/tests/TransportRig.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "winkit/ui/testing/StopCheck.h"

namespace {

constexpr int FeedMs = 15;  // a sheet every 15 ms: a run that goes on shows within the settle time

// Sheets the scanner fed: a read started after the stop counts, however late its stacking is logged.
std::function<size_t()> SheetsFed(const TransportRig& rig) {
    return [&rig] { return static_cast<size_t>(rig.sim->State().sheetsFed); };
}

std::function<size_t()> BytesReceived(const TransportRig& rig) {
    return [&rig] { return rig.sim->Received().size(); };
}

// A reader test's progress window, continuous, on a scanner with the reader.
StopCase ReaderTest(const char* name, Model model, int optionalReader, uint8_t bits, const char* setup,
                    const char* progress, const char* continuous, void (*procedure)(ProcedureContext&)) {
    return {name, StopEnd::Closes, StopEnd::Closes, [=](StopWay, StopProbe& probe) {
                TransportRig rig(model);
                rig.configuration.CurrentModelSettings().optionalReader = optionalReader;
                rig.sim->SetReaderBits(bits);
                if (optionalReader == 2) {
                    rig.sim->Deck().Set(MakeOpticalCharacterSheets(std::vector<std::string>(400, "HELLO 123")));
                } else {
                    BarCodeSheetPlan plan;
                    plan.sheets = 400;
                    rig.sim->Deck().Set(MakeBarCodeSheets(plan));
                }
                rig.sim->SetFeedInterval(FeedMs);
                ScriptedOperator op;
                op.OtherwiseAnswer(Button::Ok);
                op.ExpectDialog(setup).Do([](QDialog& d) { d.findChild<QPushButton*>("1")->click(); });
                op.ExpectDialog(progress)
                    .Do([&](QDialog& d) {
                        d.findChild<QCheckBox*>(continuous)->click();
                        d.findChild<QPushButton*>("1")->click();
                        probe.Watch({&d, SheetsFed(rig), {}, "2"});
                        probe.WaitDone();
                    })
                    .Within(30000);
                op.ExpectDialog(setup).Result(QDialog::Rejected);
                procedure(rig.context);
            }};
}

std::vector<StopCase> VetraRunningWindows() {
    std::vector<StopCase> cases;
    cases.push_back(ReaderTest("Bar Code Reader Test Progress, continuous", ModelCorvan6, 1, 0x01,
                               "BARCODEREADERTESTSETUP", "BARCODEREADERTESTPROGRESS", "3621", RunBarCodeReaderTest));
    cases.push_back(ReaderTest("Optical Character Reader Test Progress, continuous", ModelCorvan8, 2, 0x04,
                               "OPTICALCHARACTERREADERTESTSETUP", "OPTICALCHARACTERREADERTESTPROGRESS", "3801",
                               RunOpticalCharacterReaderTest));
    cases.push_back(
        {"Bar Code Reader QA Progress", StopEnd::Closes, StopEnd::Closes, [](StopWay, StopProbe& probe) {
             TransportRig rig(ModelCorvan6);
             rig.configuration.CurrentModelSettings().optionalReader = 1;
             rig.sim->SetReaderBits(0x01);
             BarCodeSheetPlan plan;
             plan.sheets = 400;
             rig.sim->Deck().Set(MakeBarCodeSheets(plan));
             rig.sim->SetFeedInterval(FeedMs);
             ScriptedOperator op;
             op.OtherwiseAnswer(Button::Ok);
             op.ExpectDialog("BARCODEREADERQASETUP").Do([](QDialog& d) { d.findChild<QPushButton*>("1")->click(); });
             op.ExpectDialog("BARCODEREADERQAPROGRESS")
                 .Do([&](QDialog& d) {
                     probe.Watch({&d, SheetsFed(rig), {}, "2"});
                     probe.WaitDone();
                 })
                 .Within(30000);
             op.ExpectDialog("BARCODEREADERQASETUP").Result(QDialog::Rejected);
             RunBarCodeReaderQA(rig.context);
         }});
    // The thickness test, continuous, once alone and once with its strip chart open beside it.
    for (const bool chart : {false, true}) {
        cases.push_back({chart ? "Thickness Test, continuous, strip chart open" : "Thickness Test, continuous",
                         StopEnd::Closes, StopEnd::Closes, [chart](StopWay, StopProbe& probe) {
                             TransportRig rig;
                             rig.sim->Deck().Set(MakeVariedThicknessDeck(400, 2));
                             rig.sim->SetFeedInterval(FeedMs);
                             ScriptedOperator op;
                             op.OtherwiseAnswer(Button::Ok);
                             op.ExpectDialog("THICKNESSTESTSETUP")
                                 .Do([&](QDialog& d) {
                                     d.findChild<QCheckBox*>("2203")->click();
                                     d.findChild<QPushButton*>("1")->click();
                                     if (chart) {
                                         d.findChild<QPushButton*>("chart")->click();
                                         d.activateWindow();  // the operator goes back to the test
                                     }
                                     probe.Watch({&d, SheetsFed(rig), {}, "2"});
                                     probe.WaitDone();
                                 })
                                 .Within(30000);
                             RunThicknessTest(rig.context);
                         }});
    }
    // "Scanning..." of a run of sheets: Stop (and Escape) end the run after the sheet in hand.
    const struct {
        const char* name;
        const char* setup;
        void (*fit)(ModelSettings&);
        void (*run)(ProcedureContext&);
    } scanning[] = {
        {"Print Test, Scanning...", "PRINTTESTSETUP", [](ModelSettings& m) { m.transportPrinter = 1; }, RunPrintTest},
        {"Select Stacker Test, Scanning...", "SELECTSTACKERTESTSETUP", [](ModelSettings& m) { m.selectStacker = 1; },
         RunSelectStackerTest},
    };
    for (const auto& c : scanning) {
        cases.push_back(
            {c.name, StopEnd::Closes, StopEnd::Closes, [c](StopWay, StopProbe& probe) {
                 TransportRig rig;
                 c.fit(rig.configuration.CurrentModelSettings());
                 rig.sim->Deck().Set(MakeDemoDeck(400, 2, 2));
                 rig.sim->SetFeedInterval(FeedMs);
                 ScriptedOperator op;
                 op.OtherwiseAnswer(Button::Ok);
                 op.WhenShown("SCANNINGPROGRESS", [&](QWidget& w) { probe.Watch({&w, SheetsFed(rig), {}, "stop"}); });
                 op.ExpectDialog(c.setup).Do([](QDialog& d) { d.findChild<QPushButton*>("1")->click(); });
                 op.ExpectDialog(c.setup).Do([&](QDialog& d) {
                     probe.WaitDone();
                     d.findChild<QPushButton*>("2")->click();
                 });
                 c.run(rig.context);
             }});
    }
    // A hand-fed scanner waits for the operator's sheet: Escape and Cancel end the wait and the
    // run with it, and no new wait starts until the operator scans again.
    cases.push_back(
        {"Waiting for sheet..., hand-fed", StopEnd::Closes, StopEnd::Closes, [](StopWay, StopProbe& probe) {
             TransportRig rig(ModelCorvanLucen2);
             rig.configuration.CurrentModelSettings().feedMode = 1;
             rig.configuration.CurrentModelSettings().transportPrinter = 1;
             ScriptedOperator op;
             op.OtherwiseAnswer(Button::Ok);
             op.WhenShown("WAITINGFORSHEET", [&](QWidget& w) {
                 probe.Watch({&w, [] { return WaitingForSheet::WaitsGoneOn(); }, {}, "cancel"});
             });
             op.ExpectDialog("PRINTTESTSETUP").Do([](QDialog& d) { d.findChild<QPushButton*>("1")->click(); });
             op.ExpectDialog("PRINTTESTSETUP").Do([&](QDialog& d) {
                 probe.WaitDone();
                 d.findChild<QPushButton*>("2")->click();
             });
             RunPrintTest(rig.context);
         }});
    // Read verification: "&Stop" and closing the window end the run after the sheet in hand.
    cases.push_back({"Read Verification Progress", StopEnd::Closes, StopEnd::Closes, [](StopWay, StopProbe& probe) {
                         DemoDeckOptions options;
                         options.sheetCount = 90;
                         VerificationRunRig run(options);
                         TransportRig& rig = run.rig;
                         const std::string& templatePath = run.templatePath;
                         rig.sim->SetFeedInterval(FeedMs);
                         ScriptedOperator op;
                         op.OtherwiseAnswer(Button::Ok);
                         op.ExpectDialog("READVERIFICATIONSETUP").Do([&](QDialog& d) {
                             d.findChild<QLineEdit*>("3000")->setText(QString::fromStdString(templatePath));
                             d.findChild<QPushButton*>("1")->click();
                         });
                         op.ExpectDialog("READVERIFICATIONPROGRESS")
                             .Do([&](QDialog& d) {
                                 probe.Watch({&d, SheetsFed(rig), {}, "2"});
                                 probe.WaitDone();
                             })
                             .Within(30000);
                         op.ExpectDialog("READVERIFICATIONSETUP").Result(QDialog::Rejected);
                         RunReadVerification(rig.context);
                     }});
    // The display test and the throughput test stay open, idle, after a stop.
    cases.push_back({"Display Test, running", StopEnd::Idle, StopEnd::Idle, [](StopWay, StopProbe& probe) {
                         TransportRig rig;
                         rig.configuration.CurrentModelSettings().displayPanel = 1;
                         Scanner scanner(rig.context);
                         ASSERT_TRUE(scanner.Open(nullptr));
                         DisplayTestDialog d(nullptr, scanner);
                         d.show();
                         d.activateWindow();
                         d.RunButton()->click();
                         probe.Watch({&d, BytesReceived(rig), [&] { return d.Running(); }, "1", 64});
                         probe.WaitDone();
                         d.hide();
                     }});
    cases.push_back(
        {"Throughput Test, running", StopEnd::Idle, StopEnd::Idle, [](StopWay, StopProbe& probe) {
             TransportRig rig;
             rig.sim->Deck().Set(MakeDemoDeck(400, 2, 2));
             rig.sim->SetFeedInterval(FeedMs);
             Scanner scanner(rig.context);
             ASSERT_TRUE(scanner.Open(nullptr));
             {
                 ThroughputTestDialog d(nullptr, scanner);
                 d.show();
                 d.activateWindow();
                 d.RunButton()->click();
                 probe.Watch({&d, SheetsFed(rig), [&] { return d.State() != ThroughputState::Idle; }, "1", 1});
                 probe.WaitDone();
                 d.hide();
             }
             scanner.Close();
         }});
    return cases;
}

}  // namespace

TEST(VetraStop, EscapeAndTheStopButtonEndEveryRunAtOnce) {
    EnsureTestApplication();
    const StopReport report = RunStopCheck(VetraRunningWindows(), std::cout);
    for (const StopFailure& f : report.failures) ADD_FAILURE() << f.Describe().toStdString();
    EXPECT_GE(report.runs, 20);
}
