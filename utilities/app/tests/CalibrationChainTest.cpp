// The service program's calibration session from the command line, in this process, against
// one virtual scanner: download everything, calibrate both heads and the thickness sensor, then
// download the new tables. Every run ends with 0 and the controllers end up holding the files.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "utilities/calibration/CalibrationMath.h"
#include "testsupport/HexTestFiles.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "drivers/serial/SerialPort.h"
#include "drivers/usb/USBScannerDriver.h"
#include "simulator/usb/USBSimulator.h"
#include "utilities/app/UtilitiesStartup.h"
#include "testsupport/ServiceSettingsStore.h"
#include "testsupport/ProgramSandbox.h"

using namespace Calibration;

namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CalibrationChain, DownloadCalibrateAndDownloadTheTables) {
    Scratch dir;
    ProgramSandbox sandbox(dir.Path());
    sandbox.Enter();
    ::unsetenv("CORVAN_SIMULATOR");
    constexpr int FirstPort = 2;
    const std::string names[4] = {"chain-sim-bed", "chain-sim-top", "chain-sim-bottom", "chain-sim-printer"};
    auto sim = CreateUSBSimulator(ModelCorvan15USB, names, "");
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "virtual:" + names[i]);

    StoreContents store = StoreContents::Valid(dir.Path());
    const char* keys[4] = {"Bed", "TopReadHead", "BottomReadHead", "Printer"};
    const char* files[4] = {"bed", "top", "bottom", "printer"};
    for (int i = 0; i < 4; ++i) {
        dir.Write(std::string(files[i]) + ".NZEB_HEX", HexImageText(0x0200, 100, static_cast<uint8_t>(i + 1)));
        store.keys["Files\\Software"][keys[i]] = StoreContents::Text(dir.File(std::string(files[i]) + ".hex"));
    }
    store.Use(dir);
    // Tables from an earlier calibration, so the first download has something to send.
    dir.Write("thick.tbl", std::string(66, '\x01'));
    for (const char* head : {"top", "bottom"}) {
        dir.Write(std::string(head) + ".g", std::string(48, '\x18'));
        dir.Write(std::string(head) + ".cnv", std::string(3008, '\x00'));
    }

    std::unique_ptr<OMRScanner> driver;
    UtilitiesSeams seams;
    seams.createDriver = [&](Model) {
        driver = std::make_unique<Corvan15USB>();
        return driver.get();
    };
    seams.pause = [](int) {};
    ScriptedOperator op;
    op.OtherwiseAnswer(Button::Ok);  // the prompts to place the deck or the sheet
    auto run = [&](const char* option) {
        char program[] = "CorvanUtilities";
        std::string text = option;
        char* argv[] = {program, text.data(), nullptr};
        return RunCorvanUtilities(2, argv, seams);
    };

    EXPECT_EQ(run("/Download"), 0) << op.Describe().toStdString();
    EXPECT_EQ(sim->Memory(0, 0xE000, 66), std::vector<uint8_t>(66, 1)) << "the old thickness table went out";

    const auto up = CalibrationDeck(true, 5), down = CalibrationDeck(false, 5);
    sim->Deck().Set(up);
    EXPECT_EQ(run("/CalibrateTopReadHead"), 0) << op.Describe().toStdString();
    sim->Deck().Set(down);
    EXPECT_EQ(run("/CalibrateBottomReadHead"), 0) << op.Describe().toStdString();
    sim->Deck().Set(CalibrationDeck(true, 1));
    EXPECT_EQ(run("/CalibrateThicknessSensor"), 0) << op.Describe().toStdString();
    // The heads forget their gain: the table download must bring it back.
    for (int controller : {1, 2})
        for (uint8_t r = 0; r < 48; ++r) sim->SetRegister(controller, r, 0);
    EXPECT_EQ(run("/DownloadCalibrationTables"), 0) << op.Describe().toStdString();

    // The files hold what the arithmetic gives for the sheets read...
    auto expected = [](const std::vector<SimulatedSheet>& deck, Head head) {
        const int side = SideOf(head);
        const ConversionTable t =
            BuildConversionTable(AverageRecords({&deck[1].record.Side(side), &deck[2].record.Side(side),
                                                 &deck[3].record.Side(side), &deck[4].record.Side(side)}),
                                 head);
        return std::vector<uint8_t>(t.begin(), t.end());
    };
    EXPECT_EQ(FileBytes(dir.File("top.cnv")), expected(up, Head::Top));
    EXPECT_EQ(FileBytes(dir.File("bottom.cnv")), expected(down, Head::Bottom));
    const ThicknessTable thickness = BuildThicknessTable(8, 24);
    EXPECT_EQ(FileBytes(dir.File("thick.tbl")), std::vector<uint8_t>(thickness.begin(), thickness.end()));
    // ...and the controllers hold the files.
    for (const auto& [controller, head] : {std::pair{1, "top"}, std::pair{2, "bottom"}}) {
        std::vector<uint8_t> registers;
        for (uint8_t r = 0; r < 48; ++r) registers.push_back(sim->Register(controller, r));
        EXPECT_EQ(FileBytes(dir.File(std::string(head) + ".g")), registers) << head;
        EXPECT_EQ(FileBytes(dir.File(std::string(head) + ".cnv")), sim->Memory(controller, 0xE000, 3008)) << head;
    }
    EXPECT_EQ(FileBytes(dir.File("thick.tbl")), sim->Memory(0, 0xE000, 66));
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(FirstPort + i, "");
}

}  // namespace
