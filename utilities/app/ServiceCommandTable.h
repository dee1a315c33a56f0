// The program's operations, one record each, read by the main menu and the command line. An
// operation joins the program with its record here (the operation itself lives in its own folder).
#pragma once

#include <vector>

#include "utilities/core/Commands.h"

namespace Command {
enum : int {
    Exit = 40001,
    DownloadSoftware = 40101,
    DownloadCalibrationTables = 40102,
    DownloadAll = 40103,
    CalibrateThicknessSensor = 40201,
    CalibrateTopReadHead = 40202,
    CalibrateBottomReadHead = 40203,
    BedHelper = 40301,
    ReadHeadHelper = 40302,
    EditController = 40303,
    About = 40901,
    FiberOpticLoopback = 41001,
    ControllerLoopback = 41002,
    BootLoaderLoopback = 41003,
};
}

// Every record, in menu order.
const std::vector<ServiceOperation>& ServiceOperations();
// The records with a menu item, in menu order.
const std::vector<MenuCommand>& MenuCommands();
// The records with a command-line option. Each option text is its record's alone, so the order
// they are tried in never changes which one a command line runs.
const std::vector<CommandLineOption>& CommandLineOptions();
const MenuCommand* FindMenuCommand(int id);
