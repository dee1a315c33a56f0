// Line read head alignment from its menu command, headless: the operator scripted through the
// toolkit's operator-interaction service, the diagnostic sheets fed by the RS-232 and the USB
// scanner simulators behind the real driver modules from the factory.
#include <gtest/gtest.h>

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <atomic>

#include "vetra/alignment/AlignmentDialogs.h"
#include "simulator/decks/AlignmentSheets.h"
#include "vetra/core/Configuration.h"
#include "markhub/OMRFactory.h"
#include "simulator/rs232/RS232Simulator.h"
#include "drivers/serial/SerialPort.h"
#include "simulator/usb/USBSimulator.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/alignment/AlignmentCommands.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// Runs the menu command's own function against simulated scanners. A test calls Attach first, then
// LoadTurnedHead, which needs both the simulator and the configured cell counts, and finally
// RunAndList.
class AlignmentWholeRun : public ::testing::Test {
protected:
    void SetUp() override {
        context.configuration = &configuration;
        context.factory = &factory;
        // Answers a scanning error with abort, so an unexpected one ends the scan instead of
        // waiting for an operator.
        context.scanningError = [](QWidget*, OMRScanner*, const SheetRecord&) { return ScanningErrorAbort; };
    }
    // The port overrides are kept in PortTable, outside the fixture, so they would outlast the
    // test if they were not set again here.
    void TearDown() override {
        for (int port : ports) PortTable::SetOverride(port, "");
    }
    void Attach(int model, int headType) {
        // Gives each attached scanner its own line name, so tests in one process do not meet on
        // the same virtual line.
        static std::atomic<int> serial{0};
        const std::string line = "alignment-run-" + std::to_string(serial++);
        // The model is set before its settings are fetched, so the head type goes to the model
        // being attached.
        configuration.Record().model = model;
        ModelSettings& m = configuration.CurrentModelSettings();
        m.readHeadType = headType;
        if (IsUSBModel(model)) {
            const std::string names[4] = {line + "-bed", line + "-top", line + "-bottom", line + "-printer"};
            sim = CreateUSBSimulator(static_cast<Model>(model), names, "");
            for (int i = 0; i < 4; ++i) {
                // A USB model takes four consecutive ports from m.port. The names must be the ones
                // given to the simulator, in the same order: bed, top, bottom, printer.
                PortTable::SetOverride(m.port + i, "virtual:" + names[i]);
                ports.push_back(m.port + i);
            }
        } else {
            sim = CreateRS232Simulator(static_cast<Model>(model), line);
            PortTable::SetOverride(m.port, "virtual:" + line);
            ports.push_back(m.port);
        }
        sim->SetOperatorReady(true);
    }
    // Eight sheets read by a head turned so the top rows' outboard end reads lighter.
    void LoadTurnedHead(int sides) {
        AlignmentSheetOptions o;
        o.sideCount = sides;
        o.cells = {configuration.CellsOnSide(0), configuration.CellsOnSide(1)};
        o.thickness = static_cast<uint32_t>(configuration.CurrentModelSettings().sheetThickness);
        for (AlignmentReading& r : o.reading) {
            r.topInboard = 9.0;
            r.topOutboard = 6.0;
        }
        sim->Deck().Set(BuildAlignmentSheets(o));
    }
    QStringList RunAndList() {
        QStringList lines;
        op.ExpectDialog("LINEREADHEADALIGNMENTRESULTS").Do([&](QDialog& d) {
            auto& dialog = static_cast<AlignmentResultsDialog&>(d);
            // EXPECT rather than ASSERT: after a timeout the lambda still goes on to reject, so
            // the dialog closes and the test can end.
            EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.FirstScanDone(); }, 20000));
            auto* list = d.findChild<QListWidget*>("3400");
            for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
            d.reject();
        });
        op.ExpectMessage("Place 8 \"Line Read Alignment Diagnostic\" sheets face up in the input hopper.")
            .Answer(Button::Ok);
        // Returns once the dialog has been rejected, so lines, filled by reference in the
        // callback, is complete afterwards.
        RunLineReadHeadAlignment(context);
        op.Verify();
        return lines;
    }

    Configuration configuration;
    OMRFactory factory;
    std::unique_ptr<SimulatedScanner> sim;
    std::vector<int> ports;
    ProcedureContext context;
    ScriptedOperator op;
};

// Model 9 is in group 0, where 9 - 6 = +3 gives advice 2 for the top rows, LEFT with the double
// arrow. The empty deck at the end shows that the eight sheets were fed.
TEST_F(AlignmentWholeRun, SerialModelAdvisesRight) {
    Attach(9, 2);       // "Single Line .166"
    LoadTurnedHead(2);  // the scanner reports a back too: a one-sided configuration ignores it
    const QStringList lines = RunAndList();
    ASSERT_EQ(17, lines.size());
    // Inboard 9, outboard 6: above 2.75.
    EXPECT_EQ("\t\t\tTM 01 = Move outboard end of read head to the LEFT  <<", lines[8].toStdString());
    EXPECT_EQ("\t\t\tTM 02 = OK", lines[13].toStdString());
    EXPECT_EQ(0u, sim->Deck().Size());
}

// Model 6 is in group 1, which turns the same +3 into RIGHT. Two heads give 17 + 1 + 17 = 35
// lines, with the second head starting at index 18.
TEST_F(AlignmentWholeRun, USBModelGetsTheMirroredAdvice) {
    Attach(6, 7);  // "Dual Line .166"
    LoadTurnedHead(2);
    const QStringList lines = RunAndList();
    ASSERT_EQ(35, lines.size());
    EXPECT_EQ("\t\t\tTM 01 = Move outboard end of read head to the RIGHT >>", lines[8].toStdString());
    EXPECT_EQ("Bottom read head (47 cells)", lines[18].toStdString());
    EXPECT_EQ("\t\t\tTM 01 = Move outboard end of read head to the RIGHT >>", lines[18 + 8].toStdString());
}

}  // namespace
