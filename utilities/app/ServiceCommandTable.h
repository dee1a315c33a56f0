// The program's two command tables: the main menu and the command line. An operation joins the
// program by filling its entries here (the operation itself lives in its own area).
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

const std::vector<MenuCommand>& MenuCommands();
const std::vector<CommandLineOption>& CommandLineOptions();
const MenuCommand* FindMenuCommand(int id);
