// This folder's operations as the program's table (utilities/app/ServiceCommandTable.cpp) names
// them: the headers of their run functions, titles and failure tables, and the menu command
// numbers of their items. The table reaches this header through the list of every folder's
// commands header that the build writes (utilities_commands, utilities/CMakeLists.txt).
#pragma once

#include "utilities/helpers/BedHelper.h"
#include "utilities/helpers/ReadHeadHelper.h"

namespace Command {
inline constexpr int BedHelper = 40301;
inline constexpr int ReadHeadHelper = 40302;
}  // namespace Command
