// How both programs start: what tests put in place of the real things, and the start mode read
// once, before the application exists: without a display, the unattended demo, the start-up timer.
//
//   CORVAN_UNATTENDED_DEMO=DIR   the program's unattended demo, its files into DIR
//   CORVAN_STARTUP_TIME=1        report once the main window is shown, then leave
//
// Each is also read under the program's older name (VETRA_UNATTENDED_DEMO, VETRA_STARTUP_TIME,
// CORVAN_UTILITIES_UNATTENDED_DEMO, CORVAN_UTILITIES_STARTUP_TIME).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "drivers/interface/OMRScanner.h"
#include "winkit/ui/OperatorInteraction.h"

// What tests put in place of the real things; empty members keep the real ones.
template <typename MainWindow>
struct ProgramSeams {
    std::function<OMRScanner*(Model)> createDriver;  // instead of the factory
    std::function<void(int ms)> pause;               // instead of waiting
    // Called once the main window exists (before a command line runs or the loop starts).
    std::function<void(MainWindow&)> onWindow;
};

struct StartMode {
    bool headless = false;         // no display chosen: offscreen platform, nothing waits for a click
    bool offscreen = false;        // the offscreen platform, chosen so or because there is no display
    std::string unattendedFolder;  // empty: no unattended demo
    bool reportStartupTime = false;

    bool Unattended() const { return !unattendedFolder.empty(); }
};

// The program's older names of the two variables.
struct StartVariables {
    const char* unattended;
    const char* startupTime;
};
inline constexpr StartVariables VetraStartVariables = {"VETRA_UNATTENDED_DEMO", "VETRA_STARTUP_TIME"};
inline constexpr StartVariables UtilitiesStartVariables = {"CORVAN_UTILITIES_UNATTENDED_DEMO",
                                                           "CORVAN_UTILITIES_STARTUP_TIME"};

StartMode ReadStartMode(int argc, char** argv, const StartVariables& older);

// Before the application exists, in both programs: without a display the offscreen platform holds
// the invisible windows; on the offscreen platform, however it was chosen, the toolkit's notes
// about what that platform cannot do ("propagateSizeHints") stay off the terminal.
void PrepareHeadless(const StartMode& mode);

// The operator a start begins with: for the unattended demo one that ends the run at any box
// (nobody can answer it; the demo installs its own once it runs), without a display the terminal
// operator, else none (the real dialogs).
std::unique_ptr<OperatorInteraction> StartOperator(const StartMode& mode);

// Installs an operator for a scope (nullptr: leaves the one in use).
class OperatorScope {
public:
    explicit OperatorScope(OperatorInteraction* service)
        : installed(service != nullptr), previous(service ? SetOperator(service) : nullptr) {}
    ~OperatorScope() {
        if (installed) SetOperator(previous);
    }
    OperatorScope(const OperatorScope&) = delete;
    OperatorScope& operator=(const OperatorScope&) = delete;

private:
    bool installed;
    OperatorInteraction* previous;
};
