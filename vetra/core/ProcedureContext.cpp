#include "vetra/core/ProcedureContext.h"

#include <algorithm>
#include <cctype>

#include "winkit/ui/OperatorInteraction.h"

ProgramModes ProgramModes::FromCommandLine(const std::string& commandLine) {
    std::string upper(commandLine);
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

OperatorInteraction& ProcedureContext::Interaction() const { return Operator(); }
