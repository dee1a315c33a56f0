#include "utilities/core/Commands.h"

#include <exception>

#include "winkit/ui/FormatMessageBox.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityStrings.h"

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
    // Both choices are references to a table, so nothing is copied here.
    const FailureTable& failures = match.option->failures ? match.option->failures() : StandardFailureTable();
    const bool ok = RunGuarded(context, match.option->title, failures, match.option->run, match.option->argument, true);
    return ok ? 0 : 1;
}
