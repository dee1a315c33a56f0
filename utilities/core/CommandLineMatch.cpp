// The command line's text and its match in the option table; no GUI, so the fuzzer links it alone.
#include <strings.h>

#include "utilities/core/Commands.h"

bool GateOpen(Gate gate, const UtilitySettings& settings) {
    switch (gate) {
    case Gate::Always: return true;
    case Gate::ThicknessCapable: return settings.IsThicknessCapable();
    }
    return false;
}

CommandLineMatch MatchCommandLine(const std::vector<CommandLineOption>& table, const std::string& text,
                                  const UtilitySettings& settings) {
    for (const CommandLineOption& row : table) {
        if (strcasecmp(row.option, text.c_str()) != 0) continue;
        if (!GateOpen(row.gate, settings)) continue;
        if (row.kind == CommandLineOption::Run && !row.run) continue;
        return {&row};
    }
    return {};
}

std::string JoinArguments(int argc, char** argv) {
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) text += ' ';
        text += argv[i];
    }
    return text;
}
