// This folder's operations as the program's table (utilities/app/ServiceCommandTable.cpp) names
// them: the headers of their run functions, titles and failure tables, and the menu command
// numbers of their items. The table reaches this header through the list of every folder's
// commands header that the build writes (utilities_commands, utilities/CMakeLists.txt).
#pragma once

#include "utilities/loopback/LoopbackDialog.h"

namespace Command {
inline constexpr int FiberOpticLoopback = 41001;
inline constexpr int ControllerLoopback = 41002;
inline constexpr int BootLoaderLoopback = 41003;
}  // namespace Command
