// The whole service program: settings, title, last-chance handler, single instance, factory,
// main window, then either the command line or the message loop.
#pragma once

#include <functional>

#include "connection/ProgramStart.h"

class UtilitiesMainWindow;

using UtilitiesSeams = ProgramSeams<UtilitiesMainWindow>;

// Returns the exit code. Creates the QApplication unless one exists (its own arguments are
// then removed from the command line before the rest is read).
int RunCorvanUtilities(int argc, char** argv, const UtilitiesSeams& seams = {});
