// This folder's operations as the program's table (utilities/app/ServiceCommandTable.cpp) names
// them: the headers of their run functions, titles and failure tables, and the menu command
// numbers of their items. The table reaches this header through the list of every folder's
// commands header that the build writes (utilities_commands, utilities/CMakeLists.txt).
#pragma once

#include "utilities/calibration/Calibration.h"
#include "utilities/calibration/TableDownload.h"

namespace Command {
inline constexpr int DownloadCalibrationTables = 40102;
inline constexpr int DownloadAll = 40103;
inline constexpr int CalibrateThicknessSensor = 40201;
inline constexpr int CalibrateTopReadHead = 40202;
inline constexpr int CalibrateBottomReadHead = 40203;
}  // namespace Command
