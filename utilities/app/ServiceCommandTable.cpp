#include "utilities/app/ServiceCommandTable.h"

#include "utilities/about/AboutBox.h"
#include "utilities/helpers/BedHelper.h"
#include "utilities/calibration/Calibration.h"
#include "utilities/download/DownloadSoftware.h"
#include "utilities/editor/EditController.h"
#include "utilities/about/FoldedSheet.h"
#include "utilities/loopback/LoopbackDialog.h"
#include "utilities/helpers/ReadHeadHelper.h"
#include "utilities/calibration/TableDownload.h"
#include "utilities/core/UtilityStrings.h"

// Entries whose operation is not built yet carry nullptr: greyed in the menu, and on the command
// line they fall through to the invalid-option row.
const std::vector<MenuCommand>& MenuCommands() {
    static const std::vector<MenuCommand> table = {
        {Command::Exit, "&File", nullptr, "E&xit", 802, Gate::Always, false, "", nullptr, 0},
        {Command::DownloadSoftware, "&Download", nullptr, "&Software...", 803, Gate::Always, false,
         DownloadSoftwareTitle, DownloadSoftware, 0, DownloadSoftwareFailureTable},
        {Command::DownloadCalibrationTables, "&Download", nullptr, "Calibration &Tables...", 804, Gate::Always, false,
         DownloadCalibrationTablesTitle, DownloadCalibrationTables, 0, DownloadCalibrationTablesFailureTable},
        {Command::DownloadAll, "&Download", nullptr, "&All", 805, Gate::Always, false, DownloadAllTitle, DownloadAll, 0,
         DownloadAllFailureTable},
        {Command::CalibrateThicknessSensor, "&Calibrate", nullptr, "Thic&kness Sensor...", 806, Gate::ThicknessCapable,
         false, CalibrateThicknessTitle, CalibrateThicknessSensor, 0, CalibrationFailureTable},
        {Command::CalibrateTopReadHead, "&Calibrate", nullptr, "&Top Read Head...", 807, Gate::Always, true,
         CalibrateTopTitle, CalibrateReadHead, 0, CalibrationFailureTable},
        {Command::CalibrateBottomReadHead, "&Calibrate", nullptr, "&Bottom Read Head...", 808, Gate::Always, false,
         CalibrateBottomTitle, CalibrateReadHead, 1, CalibrationFailureTable},
        {Command::BedHelper, "H&elper", nullptr, "&Bed...", 809, Gate::Always, false, BedHelperTitle, BedHelper, 0,
         BedHelperFailureTable},
        {Command::ReadHeadHelper, "H&elper", nullptr, "Read &Head...", 810, Gate::Always, false, ReadHeadHelperTitle,
         ReadHeadHelper, 0},
        {Command::EditController, "H&elper", nullptr, "&Edit Controller Registers/Memory...", 811, Gate::Always, false,
         EditControllerTitle, EditController, 0},
        {Command::FiberOpticLoopback, "H&elper", "Loopback Tests", "Fiber-optic Loopback Test", Msg::Ready,
         Gate::Always, false, "Loopback Test", LoopbackTest, 1},
        {Command::ControllerLoopback, "H&elper", "Loopback Tests", "Controller Loopback Test (Firmware Downloaded)",
         Msg::Ready, Gate::Always, false, "Loopback Test", LoopbackTest, 2},
        {Command::BootLoaderLoopback, "H&elper", "Loopback Tests", "Controller Loopback Test (Bootloader/No Firmware)",
         Msg::Ready, Gate::Always, false, "Loopback Test", LoopbackTest, 3},
        {Command::About, "&Help", nullptr, "&About...", 812, Gate::Always, false, "About", ShowAbout, 0},
    };
    return table;
}

const std::vector<CommandLineOption>& CommandLineOptions() {
    using O = CommandLineOption;
    static const std::vector<CommandLineOption> table = {
        {"/CalibrateThicknessSensor", Gate::ThicknessCapable, O::Run, CalibrateThicknessTitle, CalibrateThicknessSensor,
         0, CalibrationFailureTable},
        {"/CalibrateTopReadHead", Gate::Always, O::Run, CalibrateTopTitle, CalibrateReadHead, 0,
         CalibrationFailureTable},
        {"/CalibrateBottomReadHead", Gate::Always, O::Run, CalibrateBottomTitle, CalibrateReadHead, 1,
         CalibrationFailureTable},
        {"/Download", Gate::Always, O::Run, DownloadAllTitle, DownloadAll, 0, DownloadAllFailureTable},
        {"/DownloadSoftware", Gate::Always, O::Run, DownloadSoftwareTitle, DownloadSoftware, 0,
         DownloadSoftwareFailureTable},
        {"/DownloadCalibrationTables", Gate::Always, O::Run, DownloadCalibrationTablesTitle, DownloadCalibrationTables,
         0, DownloadCalibrationTablesFailureTable},
        {"/EnableFoldedSheet", Gate::ThicknessCapable, O::Run, FoldedSheetTitle, SwitchFoldedSheet, 1},
        {"/DisableFoldedSheet", Gate::ThicknessCapable, O::Run, FoldedSheetTitle, SwitchFoldedSheet, 0},
        {"/Help", Gate::Always, O::Help, "", nullptr, 0},
        {"/?", Gate::Always, O::Help, "", nullptr, 0},
    };
    return table;
}

const MenuCommand* FindMenuCommand(int id) {
    for (const MenuCommand& c : MenuCommands())
        if (c.id == id) return &c;
    return nullptr;
}
