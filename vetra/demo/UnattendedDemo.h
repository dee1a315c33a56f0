// The demo for a machine without a desktop: a short read verification on the built-in simulated
// scanner, run by the program's own commands with the operator's answers given here. The report,
// the statistics file and pictures of the windows go into the demo folder.
#pragma once

#include <string>
#include <vector>

#include "vetra/core/ProcedureContext.h"

class DemoSimulator;
class MainWindow;

struct UnattendedDemoOutcome {
    bool ok = false;
    std::string reportPath;
    std::string statisticsPath;
    std::string screenshotFolder;
    std::vector<std::string> screenshots;  // file names in the screenshot folder
    std::vector<std::string> messages;     // the message boxes answered, "caption: text"
    std::string failure;                   // what is missing when not ok
};

// Sheets the unattended read verification scans: enough for the statistics file, which is
// written at the hundredth sheet.
inline constexpr int UnattendedDemoSheets = 100;

// Runs the demo in the window's program; the folder receives "Read Verification Report.txt"
// and "screenshots/". Installs its own operator for the time it runs.
UnattendedDemoOutcome RunUnattendedDemo(MainWindow& window, ProcedureContext& context, DemoSimulator& demo,
                                        const std::string& folder);

// What the program prints when the demo has run, one line each.
std::vector<std::string> UnattendedDemoSummary(const UnattendedDemoOutcome& outcome);
