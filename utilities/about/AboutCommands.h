// This folder's operations as the program's table (utilities/app/ServiceCommandTable.cpp) names
// them: the headers of their run functions, titles and failure tables, and the menu command
// numbers of their items. The table reaches this header through the list of every folder's
// commands header that the build writes (utilities_commands, utilities/CMakeLists.txt).
#pragma once

#include "utilities/about/AboutBox.h"
#include "utilities/about/FoldedSheet.h"

namespace Command {
inline constexpr int About = 40901;
}  // namespace Command
