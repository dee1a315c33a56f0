/*
 * Holds the service operations in one static table and derives two filtered copies, one for the
 * menu and one for the command line. Each list is built on first request and then kept, so
 * references and pointers into it stay good while the program runs. A record's filled fields
 * decide where it appears: text puts it in the menu, option on the command line. Lookup by number
 * searches the menu list only.
 */
#include "utilities/app/ServiceCommandTable.h"

#include "utilities/core/UtilityStrings.h"

// clang-format off
const std::vector<ServiceOperation>& ServiceOperations() {
    using O = ServiceOperation;
    // Designated initializers must follow the order in which the fields are declared. One function
    // can serve several records through argument: CalibrateReadHead gets 0 for the top head and 1
    // for the bottom, SwitchFoldedSheet gets 1 to enable and 0 to disable. Exit has no run
    // function, because the main window handles its number itself. The window creates a menu when
    // its first record comes up, so moving records here can reorder the menu bar.
    static const std::vector<ServiceOperation> table = {
        {.id = Command::Exit, .menu = "&File", .text = "E&xit", .help = 802},
        {.option = "/DownloadSoftware", .title = DownloadSoftwareTitle, .run = DownloadSoftware,
         .failures = DownloadSoftwareFailureTable,
         .id = Command::DownloadSoftware, .menu = "&Download", .text = "&Software...", .help = 803},
        {.option = "/DownloadCalibrationTables", .title = DownloadCalibrationTablesTitle, .run = DownloadCalibrationTables,
         .failures = DownloadCalibrationTablesFailureTable,
         .id = Command::DownloadCalibrationTables, .menu = "&Download", .text = "Calibration &Tables...", .help = 804},
        {.option = "/Download", .title = DownloadAllTitle, .run = DownloadAll, .failures = DownloadAllFailureTable,
         .id = Command::DownloadAll, .menu = "&Download", .text = "&All", .help = 805},
        {.option = "/CalibrateThicknessSensor", .gate = Gate::ThicknessCapable, .title = CalibrateThicknessTitle,
         .run = CalibrateThicknessSensor, .failures = CalibrationFailureTable,
         .id = Command::CalibrateThicknessSensor, .menu = "&Calibrate", .text = "Thic&kness Sensor...", .help = 806},
        {.option = "/CalibrateTopReadHead", .title = CalibrateTopTitle, .run = CalibrateReadHead, .argument = 0,
         .failures = CalibrationFailureTable,
         .id = Command::CalibrateTopReadHead, .menu = "&Calibrate", .text = "&Top Read Head...", .help = 807,
         .separatorBefore = true},
        {.option = "/CalibrateBottomReadHead", .title = CalibrateBottomTitle, .run = CalibrateReadHead, .argument = 1,
         .failures = CalibrationFailureTable,
         .id = Command::CalibrateBottomReadHead, .menu = "&Calibrate", .text = "&Bottom Read Head...", .help = 808},
        {.title = BedHelperTitle, .run = BedHelper, .failures = BedHelperFailureTable,
         .id = Command::BedHelper, .menu = "H&elper", .text = "&Bed...", .help = 809},
        {.title = ReadHeadHelperTitle, .run = ReadHeadHelper,
         .id = Command::ReadHeadHelper, .menu = "H&elper", .text = "Read &Head...", .help = 810},
        {.title = EditControllerTitle, .run = EditController,
         .id = Command::EditController, .menu = "H&elper", .text = "&Edit Controller Registers/Memory...", .help = 811},
        {.title = "Loopback Test", .run = LoopbackTest, .argument = 1,
         .id = Command::FiberOpticLoopback, .menu = "H&elper", .subMenu = "Loopback Tests",
         .text = "Fiber-optic Loopback Test", .help = Msg::Ready},
        {.title = "Loopback Test", .run = LoopbackTest, .argument = 2,
         .id = Command::ControllerLoopback, .menu = "H&elper", .subMenu = "Loopback Tests",
         .text = "Controller Loopback Test (Firmware Downloaded)", .help = Msg::Ready},
        {.title = "Loopback Test", .run = LoopbackTest, .argument = 3,
         .id = Command::BootLoaderLoopback, .menu = "H&elper", .subMenu = "Loopback Tests",
         .text = "Controller Loopback Test (Bootloader/No Firmware)", .help = Msg::Ready},
        {.title = "About", .run = ShowAbout, .id = Command::About, .menu = "&Help", .text = "&About...", .help = 812},
        {.option = "/EnableFoldedSheet", .gate = Gate::ThicknessCapable, .title = FoldedSheetTitle,
         .run = SwitchFoldedSheet, .argument = 1},
        {.option = "/DisableFoldedSheet", .gate = Gate::ThicknessCapable, .title = FoldedSheetTitle,
         .run = SwitchFoldedSheet, .argument = 0},
        {.option = "/Help", .kind = O::Help},
        {.option = "/?", .kind = O::Help},
    };
    return table;
}
// clang-format on

namespace {

// Copies the records that pass the test, in table order. The test is a plain function pointer, so
// a lambda given here must capture nothing.
std::vector<ServiceOperation> Having(bool (*has)(const ServiceOperation&)) {
    std::vector<ServiceOperation> out;
    for (const ServiceOperation& o : ServiceOperations())
        if (has(o)) out.push_back(o);
    return out;
}

}  // namespace

// Menu and table records are one type, so the filter's result fits as it is. The folded-sheet
// switches, /Help and /? have no text and are left out.
const std::vector<MenuCommand>& MenuCommands() {
    static const std::vector<MenuCommand> menu = Having([](const ServiceOperation& o) { return o.text != nullptr; });
    return menu;
}

// Leaves out records without an option, such as Exit, the helpers and the loopback tests.
const std::vector<CommandLineOption>& CommandLineOptions() {
    static const std::vector<CommandLineOption> options =
        Having([](const ServiceOperation& o) { return o.option != nullptr; });
    return options;
}

// Returns null for an unknown number; otherwise a pointer into the static list, which the caller
// must not delete.
const MenuCommand* FindMenuCommand(int id) {
    for (const MenuCommand& c : MenuCommands())
        if (c.id == id) return &c;
    return nullptr;
}
