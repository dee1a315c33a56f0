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
    bool replayed = false;  // read from a replayed scanner
    unsigned sheetsScanned = 0;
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

// The scanner the demo reads from: the built-in simulated one, loaded here, or a recorded session
// replayed in its place (CORVAN_REPLAY), whose sheets and faults are the ones it recorded. The
// procedures cannot tell them apart; only the demo's own operator acts on the simulated one.
struct UnattendedDemoScanner {
    DemoSimulator* simulator = nullptr;  // null: a replayed scanner
    int sheets = UnattendedDemoSheets;   // put into the simulated scanner's hopper
    std::vector<int> jammedSheets;       // sheets (from 1) it jams on; the demo operator clears each jam
};

// Runs the demo in the window's program; the folder receives "Read Verification Report.txt"
// and "screenshots/". Installs its own operator for the time it runs.
UnattendedDemoOutcome RunUnattendedDemo(MainWindow& window, ProcedureContext& context,
                                        const UnattendedDemoScanner& scanner, const std::string& folder);

// What the program prints when the demo has run, one line each.
std::vector<std::string> UnattendedDemoSummary(const UnattendedDemoOutcome& outcome);
