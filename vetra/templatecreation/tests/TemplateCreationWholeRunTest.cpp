// Template creation, headless: its setup dialog scripted through the toolkit's
// operator-interaction service, the scanner played by the RS-232 scanner simulator behind the
// real driver module. The template it writes then verifies the same sheets without an error.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <filesystem>

#include "vetra/core/Configuration.h"
#include "winkit/ui/NumberField.h"
#include "markhub/OMRFactory.h"
#include "simulator/rs232/RS232Simulator.h"
#include "drivers/serial/SerialPort.h"
#include "vetra/templatecreation/TemplateCreationCommands.h"
#include "vetra/templatecreation/TemplateCreationDialogs.h"
#include "testsupport/ScratchDirectory.h"
#include "vetra/verification/VerificationEngine.h"
#include "vetra/core/ProcedureContext.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// Fixture for the runs through RunCreateTemplate. The context holds plain pointers to the
// fixture's own configuration and factory, so they must live as long as it does. Members are
// destroyed after TearDown, in reverse order of declaration, so the working directory is put back
// while the scratch folder object still exists.
class TemplateCreationWholeRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The working directory belongs to the whole process and the run changes it, so it is
        // saved here and put back in TearDown; otherwise the next test would start inside this
        // one's folder.
        original = std::filesystem::current_path();
        root = folder.Root();
        std::filesystem::create_directories(root + "Vetra Templates");
        // The counter is static and outlives the fixture, so two tests in one process get
        // different lines: "template-run-0", then "template-run-1".
        static std::atomic<int> serial{0};
        const std::string line = "template-run-" + std::to_string(serial++);
        const ModelSettings& m = configuration.CurrentModelSettings();
        sim = CreateRS232Simulator(static_cast<Model>(configuration.ModelIndex()), line);
        // The driver finds the simulator through the port number of the current model. The name
        // after "virtual:" must be the one given to CreateRS232Simulator, or the two ends do not
        // meet.
        PortTable::SetOverride(static_cast<int>(m.port), "virtual:" + line);
        sim->SetOperatorReady(true);
        context.configuration = &configuration;
        context.factory = &factory;
        context.rootDirectory = root;
        // A read past the last sheet finds the hopper empty: "Scanning Error", answered Abort.
        context.scanningError = [](QWidget*, OMRScanner*, const SheetRecord&) { return ScanningErrorAbort; };
    }
    void TearDown() override {
        PortTable::SetOverride(static_cast<int>(configuration.CurrentModelSettings().port), "");
        std::filesystem::current_path(original);
    }

    ScratchDirectory folder;
    std::filesystem::path original;
    std::string root;
    Configuration configuration;
    OMRFactory factory;
    std::unique_ptr<RS232Simulator> sim;
    ProcedureContext context;
    ScriptedOperator op;
};

TEST_F(TemplateCreationWholeRun, ThreeSheetsMakeATemplateThatVerifiesThem) {
    // The last argument follows the configuration: 12 when it is two-sided, otherwise 0.
    const std::vector<SimulatedSheet> deck = MakeDemoDeck(3, 12, configuration.IsTwoSided() ? 12 : 0);
    sim->Deck().Set(deck);
    const std::string path = root + "Vetra Templates/New.tpl";
    // Dialogs and messages are scripted before RunCreateTemplate, which meets them in this order.
    // The lambda holds path by reference, so path must stay alive until the run is over.
    op.ExpectDialog("CREATETEMPLATESETUP").Do([&](QDialog& d) {
        // current_path() has no slash at its end, hence the one added before comparing.
        EXPECT_EQ(std::filesystem::current_path().string() + "/", root + "Vetra Templates/");
        EXPECT_EQ(d.findChild<QLineEdit*>("4602")->text(), "1");
        d.findChild<QLineEdit*>("4600")->setText(QString::fromStdString(path));
        // From the initial 1, two steps up give 3, the number of sheets in the deck.
        d.findChild<NumberField*>("4603")->stepBy(2);
        EXPECT_EQ(d.findChild<QLineEdit*>("4602")->text(), "3");
        d.findChild<QPushButton*>("1")->click();
    });
    op.ExpectMessage("Template file successfully created.").Caption("Create Template").Icon(MessageIcon::None);
    RunCreateTemplate(context);
    op.Verify();
    // Three entries mean that three sheets were fed and no fourth was tried.
    EXPECT_EQ(sim->Log().stacked, (std::vector<int>{1, 1, 1}));

    ReadVerificationTemplate tpl;
    // ASSERT rather than EXPECT here and below: the loop indexes three sheets, which must exist
    // first.
    ASSERT_NO_THROW(tpl.Load(path));
    ASSERT_EQ(tpl.SheetCount(), 3u);
    VerificationEngine engine(tpl, configuration.SideCount(), VerificationLimits{7, 8});
    // The loader counts sheets from 0 and the written names from 1, so index 0 is "Place Sheet 1
    // Name Here".
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tpl.Name(i), "Place Sheet " + std::to_string(i + 1) + " Name Here");
        EXPECT_EQ(engine.CompareSheet(i, deck[i].record).outcome, VerificationEngine::Outcome::Clean) << i;
    }
}

// The scan fails on the second sheet after the operator agreed to overwrite: the old template
// stays, and the setup comes back.
TEST_F(TemplateCreationWholeRun, FailedScanKeepsTheOldTemplate) {
    // One sheet in the deck against the two asked for below: the second read fails and ends in the
    // Abort that SetUp installed.
    sim->Deck().Set(MakeDemoDeck(1, 12, 12));
    const std::string path = folder.Write("Vetra Templates/Old.tpl", "old template\r\n");
    op.ExpectDialog("CREATETEMPLATESETUP").Do([&](QDialog& d) {
        d.findChild<QLineEdit*>("4600")->setText(QString::fromStdString(path));
        d.findChild<QLineEdit*>("4602")->setText("2");
        d.findChild<QPushButton*>("1")->click();
    });
    op.ExpectMessage(QString::fromStdString("Template file \"" + path + "\"already exists.  Overwrite it?"))
        .Caption("Create Template")
        .Answer(Button::Yes);
    op.ExpectDialog("CREATETEMPLATESETUP").Do([&](QDialog& d) {
        EXPECT_EQ(d.findChild<QLineEdit*>("4602")->text(), "1") << "one sheet each time the setup opens";
        EXPECT_EQ(d.findChild<QLineEdit*>("4600")->text().toStdString(), path) << "the path is kept";
        d.findChild<QPushButton*>("2")->click();
    });
    RunCreateTemplate(context);
    op.Verify();
    // Equal bytes show that neither the Yes nor the failed scan had touched the file.
    EXPECT_EQ(ScratchDirectory::Read(path), "old template\r\n");
}

// Drives the setup dialog alone, with no context or scanner; click() runs the handler at once, so
// its message has to be expected beforehand.
TEST(TemplateCreationSetup, Validation) {
    ScriptedOperator op;
    ScratchDirectory folder;
    TemplateCreationSetupDialog dialog(nullptr, TemplateCreationSettings{});
    auto* path = dialog.findChild<QLineEdit*>("4600");
    auto* sheets = dialog.findChild<QLineEdit*>("4602");
    auto* scan = dialog.findChild<QPushButton*>("1");
    op.ExpectMessage("Please enter a string.");
    scan->click();
    path->setText(QString::fromStdString(folder.File("a.tpl")));
    // 0 and 17 lie just outside the range 1 to 16, and "x" is no number.
    for (const char* wrong : {"0", "17", "x"}) {
        sheets->setText(wrong);
        op.ExpectMessage("Please enter a number between 1 and 16.");
        scan->click();
    }
    // A QDialog's result is 0 until it is accepted, so the refused clicks have not closed it.
    EXPECT_EQ(dialog.result(), 0);
    sheets->setText("16");
    scan->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Settings().sheets, 16u);
    EXPECT_EQ(dialog.Settings().templatePath, folder.File("a.tpl"));
    op.Verify();
}

}  // namespace
