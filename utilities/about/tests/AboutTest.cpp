// The folded-sheet switch against the virtual scanner, and the About box's lines per case.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QRegularExpression>
#include <QListWidget>

#include <algorithm>
#include <memory>

#include "utilities/about/AboutBox.h"
#include "utilities/about/FoldedSheet.h"
#include "drivers/module/ModuleVersion.h"
#include "testsupport/ServiceRecordingDriver.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "drivers/serial/SerialPort.h"
#include "drivers/usb/USBScannerDriver.h"
#include "simulator/usb/USBSimulator.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityStrings.h"

namespace {

// Runs the operations through the real USB driver classes against a simulated scanner. Start
// creates the simulator, redirects four ports to its links and gives the context a driver factory;
// it has to come first in each test. The fixture owns simulator and driver, since the context
// receives only a bare pointer, and op answers the message boxes that the operations open.
class OnSimulator : public ::testing::Test {
protected:
    void Start(Model model, bool nZeb) {
        RegisterUtilityStrings();
        USBSimulatorOptions options;
        options.nZeb = nZeb;
        sim = CreateUSBSimulator(model, names, "", options);
        // Port 2 leads to "virtual:about-sim-bed", and so on up to port 5 for the printer.
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);
        context.settings.model = model;
        context.settings.port = FirstPort;
        // Type 1 is the one the expected lines call ".200".
        context.settings.readHeadType = 1;
        context.createDriver = [this](Model m) {
            // Each call replaces the driver and destroys the one before, so a pointer handed out
            // earlier must no longer be used.
            driver = m == ModelCorvan21USB ? std::unique_ptr<OMRScanner>(new Corvan21USB)
                                           : std::unique_ptr<OMRScanner>(new Corvan15USB);
            return driver.get();
        };
    }
    void TearDown() override {
        // The overrides are kept by PortTable and not by the fixture, so without this they would
        // carry over into later tests.
        for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
    }
    static constexpr int FirstPort = 2;
    const std::string names[4] = {"about-sim-bed", "about-sim-top", "about-sim-bottom", "about-sim-printer"};
    std::unique_ptr<USBSimulator> sim;
    // Declared after sim and therefore destroyed before it, while the simulated links still exist.
    std::unique_ptr<OMRScanner> driver;
    UtilityContext context;
    ScriptedOperator op;
};

TEST_F(OnSimulator, FoldedSheetBothWaysOnBothBoards) {
    // One run on the earlier interface board and one on the N-ZEB board, each with a different
    // driver class.
    for (const auto& [model, nZeb] : {std::pair{ModelCorvan21USB, false}, std::pair{ModelCorvan15USB, true}}) {
        Start(model, nZeb);
        // Set up before the call, because the box opens and has to be answered inside
        // SwitchFoldedSheet.
        op.ExpectMessage("Folded sheet operation has been enabled.")
            .Caption("Folded Sheet Operation")
            .Icon(MessageIcon::Information);
        // The last argument says the call came from the command line; the message is expected all
        // the same.
        EXPECT_TRUE(SwitchFoldedSheet(context, 1, true));
        EXPECT_TRUE(sim->Folded());
        op.ExpectMessage("Folded sheet operation has been disabled.").Caption("Folded Sheet Operation");
        EXPECT_TRUE(SwitchFoldedSheet(context, 0, true));
        EXPECT_FALSE(sim->Folded());
        const auto commands = sim->Commands(USBSimulator::Bed);
        const auto on = std::find(commands.begin(), commands.end(), 26);
        EXPECT_NE(on, commands.end());
        // The search for 25 starts at the 26 found above, so the order is checked too: 26 then 25
        // passes, 25 then 26 does not.
        EXPECT_NE(std::find(on, commands.end(), 25), commands.end()) << "earlier board " << !nZeb;
        // Start creates the new simulator before its assignment would release the old one. Without
        // this reset, two simulators with the same link names would exist for a moment.
        sim.reset();
    }
}

// A bed that takes the command and never ends it (nobody there on the earlier board): no
// success is reported.
TEST_F(OnSimulator, FoldedSheetWithoutAnAnsweringBedIsAFailure) {
    Start(ModelCorvan21USB, false);
    // Must follow Start, which creates a fresh simulator.
    sim->SetSilent(USBSimulator::Bed, true);
    op.ExpectMessage()
        .TextContains("Error communicating with the scanner.")
        .Caption("Folded Sheet Operation")
        .Icon(MessageIcon::Error);
    EXPECT_FALSE(SwitchFoldedSheet(context, 0, true));
}

// One silent controller must change only its own line; the other three are still probed and
// reported as responding. No model line is expected for this model.
TEST_F(OnSimulator, AboutWithASilentPrinter) {
    Start(ModelCorvan15USB, true);
    context.settings.transportPrinterInstalled = true;
    sim->SetSilent(USBSimulator::Printer, true);
    EXPECT_EQ(AboutStatusLines(context),
              (std::vector<std::string>{".200 Read Head Installed.", "Transport Printer Installed.", "",
                                        "Current Scanner Status...", "N-ZEB Interface Operational.",
                                        "Bed firmware is responding.", "Top head firmware is responding.",
                                        "Bottom head firmware is responding.", "Printer is *not* responding."}));
}

// One configuration and scanner behaviour, with the complete list of lines expected from it.
struct AboutCase {
    const char* name;
    Model model;
    bool nZeb;
    bool printer;
    // Indexed like the controllers: bed, top, bottom, printer. Empty braces leave all four
    // answering.
    std::array<bool, 4> silent;
    bool noScanner;
    std::vector<std::string> lines;
};
// GoogleTest finds this overload by its argument type and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const AboutCase& c, std::ostream* os) { *os << c.name; }
class AboutLines : public ::testing::TestWithParam<AboutCase> {};

TEST_P(AboutLines, AsTheScannerAnswers) {
    const AboutCase& c = GetParam();
    ServiceRecordingDriver driver(c.model);
    driver.SetNZeb(c.nZeb);
    // A throwing SetAddress is what AboutStatusLines takes for a silent controller.
    for (int i = 0; i < 4; ++i) driver.links[i].failSetAddress = c.silent[i];
    // Stands for a port that cannot be opened, which must yield the two lines of an unreachable
    // scanner.
    if (c.noScanner) driver.onOpen = [] { throw OMRScanner::DeviceOpenError("COM3"); };
    UtilityContext context;
    context.settings.model = c.model;
    // Set for every case, yet only the ModelCorvan10 case expects a model line: the sub-model is
    // shown just for models that have one.
    context.settings.subModel = 1;
    context.settings.readHeadType = 3;
    context.settings.transportPrinterInstalled = c.printer;
    // The driver is a local declared before the context, so it outlives the context that points to
    // it.
    context.createDriver = [&](Model) { return &driver; };
    EXPECT_EQ(AboutStatusLines(context), c.lines);
    if (!c.noScanner) {
        // The connection must be closed as the last step, also when a probe has failed. Without a
        // scanner there was no opened connection to check.
        EXPECT_EQ(driver.log.back(), "Close");
    }
}

const std::vector<std::string> Responding = {"Bed firmware is responding.", "Top head firmware is responding.",
                                             "Bottom head firmware is responding.", "Printer is responding."};

// Takes head by value, so it can be extended and returned without touching the caller's list.
std::vector<std::string> Lines(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The case names become part of the test names, so they must be unique and consist of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AboutLines,
    ::testing::Values(AboutCase{"AllAnswerNZeb",
                                ModelCorvan15USB,
                                true,
                                true,
                                {},
                                false,
                                Lines({".200 SPC Read Head Installed.", "Transport Printer Installed.", "",
                                       "Current Scanner Status...", "N-ZEB Interface Operational."},
                                      Responding)},
                      // The printer is probed and listed also when none is installed.
                      AboutCase{"TenWithoutPrinterSilentBottom",
                                ModelCorvan10,
                                false,
                                false,
                                {false, false, true, false},
                                false,
                                {"Model 40.", ".200 SPC Read Head Installed.", "", "Current Scanner Status...",
                                 "ZEB Interface Operational.", "Bed firmware is responding.",
                                 "Top head firmware is responding.", "Bottom head firmware is *not* responding.",
                                 "Printer is responding."}},
                      AboutCase{"NoScanner",
                                ModelCorvan21USB,
                                false,
                                false,
                                {},
                                true,
                                {".200 SPC Read Head Installed.", "", "Current Scanner Status...",
                                 "The scanner interface port can not be accessed or no scanner is connected.",
                                 "No scanner information is currently available."}}),
    [](const auto& info) { return std::string(info.param.name); });

// The recording driver starts without N-ZEB and with all links answering, and the settings name no
// printer, which decides the lines expected here.
TEST(AboutBox, CaptionProgramNameAndTheListFromTheLines) {
    RegisterUtilityStrings();
    ServiceRecordingDriver driver(ModelCorvan21USB);
    UtilityContext context;
    context.settings.model = ModelCorvan21USB;
    context.settings.readHeadType = 1;
    context.createDriver = [&](Model) { return &driver; };
    ScriptedOperator op;
    // The callback runs while ShowAbout is still inside its modal box; accepting the dialog at the
    // end is what lets ShowAbout return.
    op.ExpectDialog("ABOUT").Do([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QString::fromUtf8("About Corvan\u00AE 21 System Files"));
        auto* list = d.findChild<QListWidget*>("status");
        ASSERT_NE(list, nullptr);
        // Read head, empty line, heading and interface board make four, and the controllers add
        // four more, with the printer's answer last at index 7.
        EXPECT_EQ(list->count(), 8);  // no printer line
        EXPECT_EQ(list->item(3)->text(), "ZEB Interface Operational.");
        EXPECT_EQ(list->item(7)->text(), "Printer is responding.");
        d.accept();
    });
    EXPECT_TRUE(ShowAbout(context, 0, false));
}

// One release: the About box names the version the driver modules it loads carry, and the build.
TEST(AboutBox, VersionIsTheDriverModulesVersion) {
    RegisterUtilityStrings();
    std::string moduleVersion;
    // An assertion, since without the module's version there is nothing to compare the label with.
    ASSERT_TRUE(corvan::ReadModuleVersion(CORVAN_USB_MODULE_FILE, moduleVersion));
    ServiceRecordingDriver driver(ModelCorvan15USB);
    UtilityContext context;
    context.settings.model = ModelCorvan15USB;
    context.createDriver = [&](Model) { return &driver; };
    ScriptedOperator op;
    op.ExpectDialog("ABOUT").Do([&](QDialog& d) {
        auto* version = d.findChild<QLabel*>("version");
        auto* build = d.findChild<QLabel*>("build");
        ASSERT_NE(nullptr, version);
        ASSERT_NE(nullptr, build);
        EXPECT_EQ("Version " + moduleVersion, version->text().toStdString());
        // Anchored at both ends: "Build 12" passes, "Build 12b" or a bare "Build " does not.
        EXPECT_TRUE(QRegularExpression("^Build [0-9]+$").match(build->text()).hasMatch())
            << build->text().toStdString();
        d.accept();
    });
    EXPECT_TRUE(ShowAbout(context, 0, false));
}

}  // namespace
