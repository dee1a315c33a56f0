// The folded-sheet switch: tells the bed controller to accept (26) or refuse (25) folded sheets.
#pragma once

#include "utilities/core/FailureReport.h"

struct UtilityContext;

inline constexpr const char* FoldedSheetTitle = "Folded Sheet Operation";
inline constexpr int FoldedSheetEndWaitMs = 100;

// argument: 1 enable, 0 disable. Shows its message also from the command line.
bool SwitchFoldedSheet(UtilityContext& context, int argument, bool fromCommandLine);
