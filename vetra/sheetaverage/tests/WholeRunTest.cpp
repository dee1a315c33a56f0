// Calibration sheet average from its menu command, headless: the operator scripted through the
// toolkit's operator-interaction service, the calibration deck fed by the RS-232 scanner
// simulator behind the real driver module from the factory.
#include <gtest/gtest.h>

#include <QDialog>
#include <QListWidget>
#include <QPushButton>

#include <atomic>

#include "simulator/decks/CalibrationDeck.h"
#include "vetra/core/Configuration.h"
#include "markhub/OMRFactory.h"
#include "simulator/rs232/RS232Simulator.h"
#include "drivers/serial/SerialPort.h"
#include "vetra/sheetaverage/SheetAverageRun.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/sheetaverage/SheetAverageCommands.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// Joins a ProcedureContext to a simulated scanner through a virtual serial line, with a scripted
// operator answering the dialogs. Sheets and expected dialogs must both be queued before the
// command runs.
class SheetAverageWholeRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter outlives each fixture, so tests in one process get different line names and
        // do not meet on the same virtual port.
        static std::atomic<int> serial{0};
        const std::string line = "sheetaverage-run-" + std::to_string(serial++);
        ModelSettings& m = configuration.CurrentModelSettings();
        m.readHeadType = 7;  // "Dual Line .166"
        sim = CreateRS232Simulator(static_cast<Model>(configuration.ModelIndex()), line);
        // The override is static state outside the fixture, which is why TearDown sets it back to
        // an empty name.
        PortTable::SetOverride(static_cast<int>(m.port), "virtual:" + line);
        sim->SetOperatorReady(true);
        context.configuration = &configuration;
        context.factory = &factory;
        // Answers a scanning error with an abort, without involving the scripted operator.
        context.scanningError = [](QWidget*, OMRScanner*, const SheetRecord&) { return ScanningErrorAbort; };
    }
    void TearDown() override {
        PortTable::SetOverride(static_cast<int>(configuration.CurrentModelSettings().port), "");
    }

    // Appends 8 generated sheets to the simulator's deck, so the order of the calls is the order
    // of the groups in the hopper.
    void Feed(bool faceDown, uint32_t seed, std::vector<CalibrationCellOverride> overrides = {}) {
        CalibrationDeckOptions o;
        o.faceDown = faceDown;
        o.count = 8;
        o.seed = seed;
        o.overrides = std::move(overrides);
        for (const SimulatedSheet& s : BuildCalibrationDeck(o)) sim->Deck().Add(s);
    }
    void ExpectPlacements() {
        op.ExpectMessage("Place 8 sheets face up in the input hopper.").Caption("Calibration Sheet Average");
        op.ExpectMessage("Place 8 sheets face down in the input hopper.").Caption("Calibration Sheet Average");
    }

    Configuration configuration;
    OMRFactory factory;
    std::unique_ptr<RS232Simulator> sim;
    ProcedureContext context;
    ScriptedOperator op;
};

TEST_F(SheetAverageWholeRun, ScanBothGroupsAndCompare) {
    // The four groups follow the order of the placement messages: face up then face down for the
    // reference, then the same for the sample, 4 * 8 = 32 sheets in all. The deck must be empty at
    // the end.
    Feed(false, 1);
    Feed(true, 2);
    // The sample's bottom head reads one cell of deck TM 24 (TM 4 from the back) dark.
    Feed(false, 3);
    Feed(true, 4, {{-1, 1, 4, 12, 12}});
    op.ExpectDialog("CALIBRATIONSHEETAVERAGESETUP").Do([](QDialog& d) { d.findChild<QPushButton*>("1")->click(); });
    op.ExpectDialog("CALIBRATIONSHEETAVERAGE").Do([](QDialog& d) {
        d.findChild<QPushButton*>("4300")->click();
        d.findChild<QPushButton*>("4304")->click();
        EXPECT_TRUE(d.findChild<QPushButton*>("4308")->isEnabled());
        d.findChild<QPushButton*>("4308")->click();
        d.findChild<QPushButton*>("2")->click();
    });
    ExpectPlacements();  // the reference
    ExpectPlacements();  // the sample: its face-down average fails validation, the operator ignores it
    op.ExpectMessage("Image validation failed.").Answer(Button::Ignore);
    op.ExpectDialog("CALIBRATIONSHEETAVERAGEERRORS").Do([](QDialog& d) {
        auto* list = d.findChild<QListWidget*>("4400");
        ASSERT_EQ(1, list->count());
        // An index of 0 means that the row starts with this text; whatever follows it is not
        // checked.
        EXPECT_EQ(0, list->item(0)->text().indexOf("Back\t  4\t12\t6\tC\t+"));
        d.reject();
    });
    // The setup dialog is expected a second time after the comparison, and is rejected there.
    op.ExpectDialog("CALIBRATIONSHEETAVERAGESETUP").Result(QDialog::Rejected);
    RunCalibrationSheetAverage(context);
    op.Verify();
    EXPECT_EQ(0u, sim->Deck().Size());
    // With 27 TMs, TM 24 of the deck is number 27 - 24 + 1 = 4 counted from the other end, as the
    // error row shows.
    EXPECT_EQ(27u, context.Kept<SheetAverageKeep>().groups[1]->Side(1).tmCount);
}

}  // namespace
