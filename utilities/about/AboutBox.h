// The About box: the program, the configured scanner and which of its controllers answer now.
#pragma once

#include <string>
#include <vector>

struct UtilityContext;
class QWidget;

// The list's lines: the configuration, an empty line, "Current Scanner Status...", then the
// interface board and each controller's answer (or the two lines of an unreachable scanner).
std::vector<std::string> AboutStatusLines(UtilityContext& context);

// The modal box; always true.
bool ShowAbout(UtilityContext& context, int argument, bool fromCommandLine);
