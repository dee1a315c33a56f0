/*
 * Turns the command line and environment into a StartMode, then prepares the Qt platform and picks
 * the operator from it. PrepareHeadless must run before the QApplication is constructed, because
 * Qt reads QT_QPA_PLATFORM at that point.
 */
#include "connection/ProgramStart.h"

#include <QByteArray>

#include <cstdlib>
#include <cstring>

#include "winkit/ui/TerminalOperator.h"

namespace {

const char* Variable(const char* name, const char* older) {
    // The current name wins over the older one, which may be null; a variable set to empty counts
    // as unset.
    for (const char* n : {name, older}) {
        const char* value = n ? std::getenv(n) : nullptr;
        if (value && *value) return value;
    }
    return nullptr;
}

// The platform named by QT_QPA_PLATFORM or a -platform argument (options after a colon dropped).
bool OffscreenChosen(int argc, char** argv) {
    const auto offscreen = [](const char* name) {
        return name && std::strncmp(name, "offscreen", 9) == 0 && (name[9] == 0 || name[9] == ':');
    };
    // An argument overrides the environment; a trailing -platform without a value is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return offscreen(argv[i + 1]);
    return offscreen(std::getenv("QT_QPA_PLATFORM"));
}

}  // namespace

StartMode ReadStartMode(int argc, char** argv, const StartVariables& older) {
    StartMode mode;
    mode.headless = NoDisplayChosen(argc, argv);
    mode.offscreen = mode.headless || OffscreenChosen(argc, argv);
    if (const char* folder = Variable("CORVAN_UNATTENDED_DEMO", older.unattended)) mode.unattendedFolder = folder;
    mode.reportStartupTime = Variable("CORVAN_STARTUP_TIME", older.startupTime) != nullptr;
    return mode;
}

void PrepareHeadless(const StartMode& mode) {
    if (mode.headless) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (mode.offscreen) QuietToolkitNotes();
}

std::unique_ptr<OperatorInteraction> StartOperator(const StartMode& mode) {
    // Unattended is tested first, so it also wins in a headless run. Null means neither mode
    // applies.
    if (mode.Unattended()) return std::make_unique<EndOnAnyBoxOperator>();
    if (mode.headless) return std::make_unique<TerminalOperator>();
    return nullptr;
}
