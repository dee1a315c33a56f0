#include "connection/ProgramStart.h"

#include <QByteArray>

#include <cstdlib>

#include "winkit/ui/TerminalOperator.h"

namespace {

const char* Variable(const char* name, const char* older) {
    for (const char* n : {name, older}) {
        const char* value = n ? std::getenv(n) : nullptr;
        if (value && *value) return value;
    }
    return nullptr;
}

}  // namespace

StartMode ReadStartMode(int argc, char** argv, const StartVariables& older) {
    StartMode mode;
    mode.headless = NoDisplayChosen(argc, argv);
    if (const char* folder = Variable("CORVAN_UNATTENDED_DEMO", older.unattended)) mode.unattendedFolder = folder;
    mode.reportStartupTime = Variable("CORVAN_STARTUP_TIME", older.startupTime) != nullptr;
    return mode;
}

void PrepareHeadless(const StartMode& mode) {
    if (!mode.headless) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QuietToolkitNotes();
}

std::unique_ptr<OperatorInteraction> StartOperator(const StartMode& mode) {
    if (mode.Unattended()) return std::make_unique<EndOnAnyBoxOperator>();
    if (mode.headless) return std::make_unique<TerminalOperator>();
    return nullptr;
}
