// Vetra's two command-line switches. No GUI here: the fuzzer links this alone.
#pragma once

#include <string>

// Set once from the command line and never changed. Manufacturing mode implies maintenance mode.
struct ProgramModes {
    bool manufacturing = false;
    bool maintenance = false;

    // "/MFG" or "/MAINT" anywhere in the command line, in any case.
    static ProgramModes FromCommandLine(const std::string& commandLine);
};
