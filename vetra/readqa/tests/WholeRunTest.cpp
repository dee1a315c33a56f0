// Read QA from its menu command, headless: the operator scripted through the toolkit's
// operator-interaction service, the calibration deck fed by the RS-232 scanner simulator behind
// the real driver module from the factory.
#include <gtest/gtest.h>

#include <QDialog>
#include <QListWidget>
#include <QPushButton>

#include <atomic>

#include "simulator/decks/CalibrationDeck.h"
#include "vetra/core/Configuration.h"
#include "markhub/OMRFactory.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/readqa/ReadQACommands.h"
#include "simulator/rs232/RS232Simulator.h"
#include "vetra/readqa/ReadQARun.h"
#include "drivers/serial/SerialPort.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// Runs the menu command against the real driver: sheets put into the simulator's deck travel over
// a virtual serial line to the driver module, and the results come back as messages and dialogs
// answered by `op`. SetUp joins the two ends by giving the simulator and the port table the same
// line name.
class ReadQAWholeRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Googletest builds a new fixture for each test, so the counter must be static to give
        // each one a line name of its own.
        static std::atomic<int> serial{0};
        const std::string line = "readqa-run-" + std::to_string(serial++);
        ModelSettings& m = configuration.CurrentModelSettings();
        sim = CreateRS232Simulator(static_cast<Model>(configuration.ModelIndex()), line);
        // Has to be in place before RunReadQA opens the configured port, which then leads to the
        // simulator's line.
        PortTable::SetOverride(static_cast<int>(m.port), "virtual:" + line);
        sim->SetOperatorReady(true);
        context.configuration = &configuration;
        context.factory = &factory;
        // Answers a scanning error with Abort and without a dialog. A test that meets one
        // unexpectedly then misses its scripted result instead of waiting for an operator.
        context.scanningError = [](QWidget*, OMRScanner*, const SheetRecord&) { return ScanningErrorAbort; };
    }
    void TearDown() override {
        // The override belongs to the static port table and not to this fixture, so it has to be
        // set again here for the same port.
        PortTable::SetOverride(static_cast<int>(configuration.CurrentModelSettings().port), "");
    }

    // Must be called before RunReadQA, which works from the current model's settings.
    void UseHeadType(int index) { configuration.CurrentModelSettings().readHeadType = index; }
    void ExpectSetup(Button answer) {
        op.ExpectMessage(ReadQASetupText).Caption("Read QA Setup").Icon(MessageIcon::Information).Answer(answer);
    }

    Configuration configuration;
    OMRFactory factory;
    std::unique_ptr<RS232Simulator> sim;
    ProcedureContext context;
    ScriptedOperator op;
};

TEST_F(ReadQAWholeRun, CleanDeckThenAPlantedFault) {
    UseHeadType(7);  // "Dual Line .166"
    CalibrationDeckOptions clean;
    sim->Deck().Set(BuildCalibrationDeck(clean));
    CalibrationDeckOptions faulty;
    faulty.faceDown = true;
    faulty.seed = 5;
    // Sheet 0 keeps its normal level of 14 or 15. The composite takes the mean of the two middle
    // reads, so it comes out as 6, below the allowed D (13).
    faulty.overrides = {{1, 1, 9, 5, 4}, {2, 1, 9, 5, 3}, {3, 1, 9, 5, 8}};  // three of four reads low
    // Add puts these behind the four sheets placed by Set. The first pass takes the clean deck and
    // the second the faulty one, without reloading in between.
    for (const SimulatedSheet& s : BuildCalibrationDeck(faulty)) sim->Deck().Add(s);

    ExpectSetup(Button::Ok);
    op.ExpectMessage("The top read head passed.").Caption("Read QA Results").Icon(MessageIcon::None);
    ExpectSetup(Button::Ok);
    op.ExpectMessage("The bottom read head failed with 1 error.\nDo you want to see the error location?")
        .Caption("Read QA Results")
        .Icon(MessageIcon::Warning)
        .Buttons(MessageButtons::YesNo)
        .Answer(Button::Yes);
    op.ExpectDialog("READQAERRORS").Do([](QDialog& d) {
        EXPECT_EQ("Read QA Errors - Bottom Read Head", d.windowTitle());
        auto* list = d.findChild<QListWidget*>("2900");
        ASSERT_EQ(1, list->count());
        EXPECT_EQ("9\t5\t6\tD-F", list->item(0)->text());  // 3, 4, 8, 14|15: (4 + 8) / 2
        // Opens the sheet image from within this dialog, so its expectation below is met before
        // reject() closes the error list.
        d.findChild<QPushButton*>("1")->click();
        d.reject();
    });
    op.ExpectDialog("DISPLAYSHEETIMAGE").Do([](QDialog& d) {
        EXPECT_EQ("Display Sheet Image - Composite Calibration Sheet", d.windowTitle());
        d.reject();
    });
    ExpectSetup(Button::Cancel);
    RunReadQA(context);
    op.Verify();
    EXPECT_EQ(0u, sim->Deck().Size());
    // Eight entries of 1 are the four sheets of each of the two passes.
    EXPECT_EQ(std::vector<int>(8, 1), sim->Log().stacked);
}

TEST_F(ReadQAWholeRun, OneSidedConfigurationOnATwoHeadedScannerAsksNoRetry) {
    UseHeadType(2);  // "Single Line .166": the scanner still reports the back's 27 marks
    CalibrationDeckOptions deck;
    // The deck keeps its back although the configuration has one side. If its marks counted as a
    // scanning error, the Abort answer would replace the expected pass message.
    deck.sideCount = 2;
    sim->Deck().Set(BuildCalibrationDeck(deck));
    ExpectSetup(Button::Ok);
    op.ExpectMessage("The top read head passed.");
    ExpectSetup(Button::Cancel);
    RunReadQA(context);
    op.Verify();
}

TEST_F(ReadQAWholeRun, FaceDownOnOneHeadIsNotIdentified) {
    UseHeadType(2);
    CalibrationDeckOptions deck;
    // A single side turned away from the only head leaves nothing to identify. The setup question
    // still returns afterwards, so this outcome does not end the command.
    deck.sideCount = 1;
    deck.faceDown = true;
    sim->Deck().Set(BuildCalibrationDeck(deck));
    ExpectSetup(Button::Ok);
    op.ExpectMessage(ReadQAUnidentifiedText).Caption("Read QA").Icon(MessageIcon::Error);
    ExpectSetup(Button::Cancel);
    RunReadQA(context);
    op.Verify();
}

}  // namespace
