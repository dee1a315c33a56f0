#pragma once
// The service program's demo for a machine without a desktop: on the built-in simulated scanner
// it drives the helpers, the register and memory editor and the three loopback tests (the
// fiber-optic one with the simulator's fiber wiring) through the program's own commands, and
// leaves a picture of every window in a folder.

#include <string>
#include <vector>

class UtilitiesDemo;
class UtilitiesMainWindow;
struct UtilityContext;

struct UnattendedTourOutcome {
    bool ok = false;
    std::string pictureFolder;
    std::vector<std::string> pictures;       // file names in the folder
    std::vector<std::string> messages;       // message boxes shown, "caption: text"
    std::vector<std::string> loopbackLines;  // per test, "caption: last pass line"
    std::string failure;                     // what went wrong when not ok
};

// Runs the tour in the window's program; the folder receives "screenshots/".
UnattendedTourOutcome RunUnattendedTour(UtilitiesMainWindow& window, UtilityContext& context, UtilitiesDemo& demo,
                                        const std::string& folder);

// What the program prints when the tour has run, one line each.
std::vector<std::string> UnattendedTourSummary(const UnattendedTourOutcome& outcome);
