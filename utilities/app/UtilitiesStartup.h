// The whole service program: settings, title, last-chance handler, single instance, factory,
// main window, then either the command line or the message loop.
#pragma once

#include <functional>

#include "drivers/interface/OMRScanner.h"

class UtilitiesMainWindow;

// What tests put in place of the real things; empty members keep the real ones.
struct UtilitiesSeams {
    std::function<OMRScanner*(Model)> createDriver;  // instead of the factory
    std::function<void(int ms)> pause;               // instead of waiting
    // Called once the main window exists (before the command line runs or the loop starts).
    std::function<void(UtilitiesMainWindow&)> onWindow;
};

// Returns the exit code. Creates the QApplication unless one exists (its own arguments are
// then removed from the command line before the rest is read).
int RunCorvanUtilities(int argc, char** argv, const UtilitiesSeams& seams = {});
