#include "utilities/core/Commands.h"

#include <strings.h>

#include <exception>

#include "winkit/ui/FormatMessageBox.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityStrings.h"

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

bool RunGuarded(UtilityContext& context, const std::string& title, const FailureTable& table, OperationFn run,
                int argument, bool fromCommandLine) {
    try {
        return run(context, argument, fromCommandLine);
    } catch (...) {
        ReportFailure(context.parent, table, std::current_exception(), title);
        return false;
    }
}

int RunCommandLine(UtilityContext& context, const std::vector<CommandLineOption>& table, const std::string& text) {
    const CommandLineMatch match = MatchCommandLine(table, text, context.settings);
    const QString caption = QString::fromStdString(context.programTitle);
    if (!match.option) {
        FormatMessageBox(context.parent, MessageKind::Ok | MessageKind::IconError, caption,
                         unsigned{Msg::InvalidOption}, text);
        return 1;
    }
    if (match.option->kind == CommandLineOption::Help) {
        FormatMessageBox(context.parent, MessageKind::Ok | MessageKind::IconInformation, caption,
                         unsigned{Msg::ValidOptions});
        return 0;
    }
    const FailureTable& failures = match.option->failures ? match.option->failures() : StandardFailureTable();
    const bool ok = RunGuarded(context, match.option->title, failures, match.option->run, match.option->argument, true);
    return ok ? 0 : 1;
}
