// The reader procedures, headless: the operator's side scripted through the toolkit's
// operator-interaction service, the scanner's side played by the RS-232 scanner simulator
// behind the real driver modules from the factory.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "vetra/core/Configuration.h"
#include "markhub/OMRFactory.h"
#include "simulator/rs232/RS232Simulator.h"
#include "vetra/readers/ReadersCommands.h"
#include "simulator/readers/ReaderSheets.h"
#include "vetra/readers/BarCodeQARun.h"
#include "vetra/readers/ReaderTestRun.h"
#include "drivers/serial/SerialPort.h"
#include "testsupport/ScratchDirectory.h"
#include "vetra/sheetimage/TextView.h"
#include "simulator/usb/USBSimulator.h"
#include "vetra/core/ProcedureContext.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// Gives the text of the label with this id, or "?" if the dialog has none, so a missing label
// fails a comparison with a readable value.
QString Text(QDialog& d, int id) {
    if (auto* label = d.findChild<QLabel*>(QString::number(id))) return label->text();
    return "?";
}

QString Title(QDialog& d, int id) {
    if (auto* group = d.findChild<QGroupBox*>(QString::number(id))) return group->title();
    return "?";
}

// The button must exist in the dialog, as the result of the lookup is used directly.
void Click(QDialog& d, int id) { d.findChild<QPushButton*>(QString::number(id))->click(); }

// Sets up a configuration, a driver factory and a simulated scanner joined by a virtual serial
// line. A test calls Attach first, fills the simulator's deck, registers the dialogs it expects
// and only then starts the procedure, which runs until the last setup dialog is rejected.
class ReaderWholeRun : public ::testing::Test {
protected:
    void Attach(Model model, int optionalReader, uint8_t readerBits) {
        original = std::filesystem::current_path();
        // The model is set before CurrentModelSettings() is called, since the settings changed
        // below must be those of the model under test.
        configuration.Record().model = model;
        ModelSettings& m = configuration.CurrentModelSettings();
        m.optionalReader = optionalReader;
        // The counter gives each test its own line name, so two simulators in one process do not
        // share a line.
        static std::atomic<int> serial{0};
        const std::string line = "reader-run-" + std::to_string(serial++);
        sim = CreateRS232Simulator(model, line);
        sim->SetReaderBits(readerBits);
        // The configured port is mapped to the simulator's line before the procedure starts, so
        // the real driver opens the virtual line in place of a device.
        PortTable::SetOverride(static_cast<int>(m.port), "virtual:" + line);
        sim->SetOperatorReady(true);
        context.configuration = &configuration;
        context.factory = &factory;
        context.rootDirectory = folder.Root();
        // A read past the last sheet finds the hopper empty: "Scanning Error", answered Abort.
        context.scanningError = [](QWidget*, OMRScanner*, const SheetRecord&) { return ScanningErrorAbort; };
    }
    // The port table and the working directory belong to the process and outlive the fixture, so
    // both are put back for the next test. The checks cover a test that ended before Attach had
    // set them.
    void TearDown() override {
        if (sim) PortTable::SetOverride(static_cast<int>(configuration.CurrentModelSettings().port), "");
        if (!original.empty()) std::filesystem::current_path(original);
    }

    // Members are destroyed in reverse order. The context points to the configuration and the
    // factory and so is declared after them; the folder comes first and is removed last, after the
    // objects that may use it.
    ScratchDirectory folder;
    std::filesystem::path original;
    Configuration configuration;
    OMRFactory factory;
    std::unique_ptr<RS232Simulator> sim;
    ProcedureContext context;
    ScriptedOperator op;
};

// A two-channel reader on a series-8 scanner: both channels shown, every string copied.
TEST_F(ReaderWholeRun, BarCodeTestOnTwoChannels) {
    Attach(ModelCorvan6, 1, 0x01);
    BarCodeSheetPlan plan;
    plan.readerKind = SimBCR1;
    plan.formPosition = "30";
    plan.sheets = 2;
    plan.markers = true;
    // Sheet, channel and label count from 0 here: the second sheet has "*" as label 1 of channel
    // 1.
    plan.misreads = {{1, 0, 0, Misread::Star}};
    sim->Deck().Set(MakeBarCodeSheets(plan));
    const std::string out = folder.File("labels.dat");
    // Output is stored as switched on beforehand, so the setup dialog can be seen to switch it off
    // while keeping the path.
    context.Kept<ReaderTestSettings>().barCode = ReaderOutputSettings{true, out};

    // Dialogs are registered in the order they will open, all before the procedure is called,
    // because that call returns only after the last one has closed.
    op.ExpectDialog("BARCODEREADERTESTSETUP").Do([&](QDialog& d) {
        EXPECT_EQ(Text(d, 3500), "BCR-I");
        auto* output = d.findChild<QCheckBox*>("3501");
        EXPECT_FALSE(output->isChecked()) << "off on every start";
        EXPECT_EQ(d.findChild<QLineEdit*>("3502")->text().toStdString(), out) << "the path is kept";
        output->setChecked(true);
        Click(d, 1);
    });
    op.ExpectDialog("BARCODEREADERTESTPROGRESS")
        .Do([](QDialog& d) {
            EXPECT_EQ(Title(d, 3600), "BCR-I");
            EXPECT_EQ(Title(d, 3601), "Channel 1 Label Data");
            EXPECT_EQ(Title(d, 3614), "Channel 2 Label Data");
            // The sheet arrives over the simulated line while the dialog is open, so the test
            // keeps events running until the text appears, for at most 20 seconds. The other
            // labels are read after that, when the sheet is on display.
            ASSERT_TRUE(QTest::qWaitFor([&] { return Text(d, 3602) == "A012345678905"; }, 20000));
            EXPECT_EQ(Text(d, 3605), "CODE 39");
            EXPECT_EQ(Text(d, 3618), "CODE 39");
            EXPECT_TRUE(d.findChild<QLabel*>("3608")->isHidden());
            // Button 1 scans the next sheet and button 2 closes the dialog.
            Click(d, 1);
            ASSERT_TRUE(QTest::qWaitFor([&] { return Text(d, 3602) == "*"; }, 20000));
            // The misread touches channel 1 only, so channel 2 must still show the full label.
            EXPECT_EQ(Text(d, 3615), "A012345678905");
            Click(d, 2);
        })
        .Within(60000);
    // The setup comes back after the progress dialog closes; rejecting it ends the procedure.
    op.ExpectDialog("BARCODEREADERTESTSETUP").Result(QDialog::Rejected);
    RunBarCodeReaderTest(context);
    op.Verify();
    // The markers are not shown as labels but are copied to the file with the rest.
    std::string sheet0 =
        "\"1 <<\"\r\n\"1 A012345678905\"\r\n\"1 A012345B\"\r\n\"1 012345\"\r\n\"1 CODE 39\"\r\n\"1 <>\"\r\n"
        "\"2 A012345678905\"\r\n\"2 A012345B\"\r\n\"2 012345\"\r\n\"2 CODE 39\"\r\n\"1 >>\"\r\n\r\n";
    std::string sheet1 = sheet0;
    // "1 A012345678905" is 15 characters long. The same label of channel 2 starts with "2 ", so
    // only channel 1's line is replaced.
    sheet1.replace(sheet1.find("1 A012345678905"), 15, "1 *");
    EXPECT_EQ(ScratchDirectory::Read(out), sheet0 + sheet1);
    EXPECT_EQ(sim->Log().stacked, (std::vector<int>{1, 1}));
}

// A position-reporting reader on a Lucen scanner: positions, rates and the summary.
TEST_F(ReaderWholeRun, BarCodeQAWithPositions) {
    Attach(ModelCorvanLucen4, 1, 0x02);
    BarCodeSheetPlan plan;
    plan.readerKind = SimBCR2;
    plan.formPosition = "25";
    plan.sheets = 6;
    plan.positionLow = 100;
    plan.positionHigh = 200;
    // Counting from 0, this spoils label 1 on the third sheet, label 5 on the fifth and label 3 on
    // the sixth. The position ranges must still come out right for all six labels.
    plan.misreads = {{2, 0, 0, Misread::Star}, {4, 0, 4, Misread::Missing}, {5, 0, 2, Misread::Wrong}};
    sim->Deck().Set(MakeBarCodeSheets(plan));

    op.ExpectDialog("BARCODEREADERQASETUP").Do([](QDialog& d) {
        EXPECT_EQ(Text(d, 3900), "BCR-II");
        auto* positions = d.findChild<QComboBox*>("3901");
        ASSERT_EQ(positions->count(), 7);
        positions->setCurrentIndex(positions->findText("25"));
        Click(d, 1);
    });
    op.ExpectDialog("BARCODEREADERQAPROGRESS")
        .Do([](QDialog& d) {
            EXPECT_TRUE(d.findChild<QGroupBox*>("4014")->isHidden());
            // Nothing is clicked here. After the sixth sheet the next read finds the hopper empty,
            // the scanning error is answered with Abort, and the dialog closes by itself.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 60000));
        })
        .Within(60000);
    std::vector<std::string> summary;
    op.ExpectDialog("BARCODEREADERQALABELPOSITIONSUMMARY").Do([&](QDialog& d) {
        auto* list = d.findChild<QListWidget*>("4100");
        for (int i = 0; i < list->count(); ++i) summary.push_back(list->item(i)->text().toStdString());
        Click(d, 2);
    });
    op.ExpectDialog("BARCODEREADERQASETUP").Do([](QDialog& d) {
        EXPECT_EQ(d.findChild<QComboBox*>("3901")->currentText(), "25") << "kept for the program run";
        Click(d, 2);
    });
    RunBarCodeReaderQA(context);
    op.Verify();
    // Form position "25" has six labels, and each needs its own line, in label order.
    ASSERT_EQ(summary.size(), 6u);
    for (size_t i = 0; i < summary.size(); ++i) {
        unsigned label = 0, low = 0, high = 0;
        ASSERT_EQ(std::sscanf(summary[i].c_str(), "%u\t%u\t%u", &label, &low, &high), 3) << summary[i];
        EXPECT_EQ(label, i + 1);
        // The simulator places labels from 100 to 200, so a range outside these limits would mean
        // a position was misread or a 0 was counted as one.
        EXPECT_GE(low, 100u);
        EXPECT_LE(high, 200u);
        EXPECT_LE(low, high);
    }
}

// The optical character reader of a series-8 scanner.
TEST_F(ReaderWholeRun, OpticalCharacterTest) {
    // Optional reader 2 selects the optical character reader; the bar code tests use 1.
    Attach(ModelCorvan8, 2, 0x04);
    sim->Deck().Set(MakeOpticalCharacterSheets({"HELLO 123", "SECOND"}));
    op.ExpectDialog("OPTICALCHARACTERREADERTESTSETUP").Do([](QDialog& d) { Click(d, 1); });
    op.ExpectDialog("OPTICALCHARACTERREADERTESTPROGRESS")
        .Do([](QDialog& d) {
            auto* view = d.findChild<TextView*>("3800");
            ASSERT_NE(view, nullptr);
            // The two sheets carry different texts, so the second wait cannot be satisfied by what
            // the first sheet left in the view.
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->Text() == "HELLO 123"; }, 20000));
            Click(d, 1);
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->Text() == "SECOND"; }, 20000));
            Click(d, 2);
        })
        .Within(60000);
    op.ExpectDialog("OPTICALCHARACTERREADERTESTSETUP").Result(QDialog::Rejected);
    RunOpticalCharacterReaderTest(context);
    op.Verify();
    EXPECT_FALSE(sim->State().readerSetUp.empty()) << "the reader was set up when the scanner opened";
}

// The USB scanners' reader on its own line, each kind: the reader option follows the kind the
// driver detects, and the QA compares what the reader sends as each sheet passes.
TEST(ReaderWholeRunUSB, BarCodeQAForEachReaderKind) {
    struct Case {
        USBSimReader reader;
        int kind;
        const char* name;
        const char* position;
        const char* total;
    };
    // Sheet 2 misreads label 2, sheet 4 misses label 4 (channel 1). The two-channel reader then
    // drops the rest of sheet 2 (different texts at label 2) and takes channel 2's label 4.
    const Case cases[] = {{USBSimReader::KindB, SimBCR1, "BCR-I", "67", "81.3"},
                          {USBSimReader::KindA, SimBCR2, "BCR-II", "53", "87.5"},
                          {USBSimReader::KindAWithDtr, SimBCR3, "BCR-III", "30", "87.5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory folder;
        Configuration configuration;
        configuration.Record().model = ModelCorvan15USB;
        ModelSettings& m = configuration.CurrentModelSettings();
        m.optionalReader = 1;
        m.port = 4;
        static std::atomic<int> serial{0};
        const std::string base = "reader-usb-" + std::to_string(serial++);
        std::string names[4];
        // The scanner uses four lines, on ports 4 to 7 counted from m.port, and the reader has a
        // line of its own on port 0. The names given to the simulator must match those in the port
        // table, or the two ends never meet.
        for (int i = 0; i < 4; ++i) {
            names[i] = base + "-" + std::to_string(i);
            PortTable::SetOverride(4 + i, "virtual:" + names[i]);
        }
        PortTable::SetOverride(0, "virtual:" + base + "-r");
        USBSimulatorOptions options;
        options.reader = c.reader;
        auto sim = CreateUSBSimulator(ModelCorvan15USB, names, base + "-r", options);
        sim->SetOperatorReady(true);
        BarCodeSheetPlan plan;
        plan.readerKind = c.kind;
        plan.formPosition = c.position;
        plan.sheets = 4;
        plan.thickness = m.sheetThickness;  // inside the limits the scanner is given
        // Counted from 0: sheet 2 label 2 is wrong, and sheet 4 label 4 is missing, both on
        // channel 1.
        plan.misreads = {{1, 0, 1, Misread::Wrong}, {3, 0, 3, Misread::Missing}};
        sim->Deck().Set(MakeBarCodeSheets(plan));
        OMRFactory factory;
        ProcedureContext context;
        context.configuration = &configuration;
        context.factory = &factory;
        context.rootDirectory = folder.Root();
        context.scanningError = [](QWidget*, OMRScanner*, const SheetRecord&) { return ScanningErrorAbort; };
        const std::string out = folder.File("qa.dat");

        ScriptedOperator op;
        op.ExpectDialog("BARCODEREADERQASETUP").Do([&](QDialog& d) {
            EXPECT_EQ(Text(d, 3900).toStdString(), c.name);
            auto* positions = d.findChild<QComboBox*>("3901");
            positions->setCurrentIndex(positions->findText(c.position));
            d.findChild<QCheckBox*>("3902")->setChecked(true);
            d.findChild<QLineEdit*>("3903")->setText(QString::fromStdString(out));
            Click(d, 1);
        });
        // The values are copied while the progress dialog still exists and checked after the
        // procedure has returned.
        QString scanned, total, firstGood;
        op.ExpectDialog("BARCODEREADERQAPROGRESS")
            .Do([&](QDialog& d) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return !d.isVisible(); }, 60000));
                scanned = Text(d, 4021);
                total = Text(d, 4022);
                firstGood = Text(d, 4029);
            })
            .Within(60000);
        // Of the three kinds only BCR-II sends positions here, so only its run ends with a summary
        // dialog.
        if (c.kind == SimBCR2) {
            op.ExpectDialog("BARCODEREADERQALABELPOSITIONSUMMARY").Result(QDialog::Rejected);
        }
        op.ExpectDialog("BARCODEREADERQASETUP").Result(QDialog::Rejected);
        RunBarCodeReaderQA(context);
        op.Verify();
        EXPECT_EQ(scanned, "4");
        // Label 1 is never spoiled, so it counts as good on all four sheets.
        EXPECT_EQ(firstGood, "4");
        EXPECT_EQ(total, c.total);
        const std::string written = ScratchDirectory::Read(out);
        // Each sheet writes four label lines and a blank one, 20 in all, whether or not its labels
        // were read.
        EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 4 * 5);
        // The next kind uses the same port numbers with new line names, so the overrides are reset
        // at the end of each pass.
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(4 + i, "");
        PortTable::SetOverride(0, "");
    }
}

}  // namespace
