/*
 * Finds the mode switches by substring search in an upper-cased copy; /MFG is tested first because
 * it sets both flags.
 */
#include "vetra/core/ProgramModes.h"

#include <algorithm>
#include <cctype>

ProgramModes ProgramModes::FromCommandLine(const std::string& commandLine) {
    std::string upper(commandLine);
    // The unsigned char parameter keeps bytes above 127 from reaching toupper as negative values.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    ProgramModes modes;
    if (upper.find("/MFG") != std::string::npos) {
        modes.manufacturing = true;
        modes.maintenance = true;
    } else if (upper.find("/MAINT") != std::string::npos) {
        modes.maintenance = true;
    }
    return modes;
}
