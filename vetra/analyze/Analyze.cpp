// "&Analyze...": the procedure on a real scanner connection; it runs until Cancel in the setup
// dialog.
#include "vetra/analyze/AnalyzeDialogs.h"
#include "vetra/core/Configuration.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/analyze/AnalyzeCommands.h"
#include "vetra/core/Scanner.h"

void RunAnalyze(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    const Configuration& configuration = *context.configuration;
    const uint32_t front = static_cast<uint32_t>(configuration.CellsOnSide(0));
    const uint32_t back = static_cast<uint32_t>(configuration.CellsOnSide(1));
    QtAnalyzeOperator dialogs(context.parent, front, back, configuration.IsTwoSided());
    AnalyzeRun run(scanner, dialogs, front, back, configuration.IsTwoSided());
    run.Run();
}
