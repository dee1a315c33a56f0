// "&Line Read Head Alignment...": the procedure on a real scanner connection.
#include "vetra/alignment/AlignmentDialogs.h"
#include "vetra/core/Configuration.h"
#include "vetra/core/ConnectionBatch.h"
#include "winkit/ui/OperatorInteraction.h"
#include "vetra/core/Scanner.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/core/Procedures.h"

void RunLineReadHeadAlignment(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    const Configuration& configuration = *context.configuration;
    AlignmentEnvironment environment;
    environment.cells = {configuration.CellsOnSide(0), configuration.CellsOnSide(1)};
    environment.twoSided = configuration.IsTwoSided();
    environment.modelGroup = AlignmentModelGroup(configuration.ModelIndex());
    ConnectionBatchScanner connection(scanner, context.parent);
    ScanningWindow window(context.parent);
    AlignmentRun run(environment, connection, window, context.parent);
    AlignmentResultsDialog dialog(context, run);
    RunDialog(dialog);
}
