// This folder's operations as the program's table (utilities/app/ServiceCommandTable.cpp) names
// them: the headers of their run functions, titles and failure tables, and the menu command
// numbers of their items. The table reaches this header through the list of every folder's
// commands header that the build writes (utilities_commands, utilities/CMakeLists.txt).
#pragma once

#include "utilities/editor/EditController.h"

namespace Command {
inline constexpr int EditController = 40303;
}  // namespace Command
