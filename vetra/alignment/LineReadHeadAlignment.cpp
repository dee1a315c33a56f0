// "&Line Read Head Alignment...": the procedure on a real scanner connection.
#include "vetra/alignment/AlignmentDialogs.h"
#include "vetra/core/Configuration.h"
#include "winkit/ui/OperatorInteraction.h"
#include "vetra/core/Scanner.h"
#include "vetra/core/ScanningDialogs.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/alignment/AlignmentCommands.h"

// Shows no dialog when the scanner cannot be opened. The locals build on one another: the run
// takes the environment, scanner, window and views, and the dialog takes the run. C++ destroys
// them in reverse, so the scanner opened first goes last, after the dialog and run using it.
void RunLineReadHeadAlignment(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    const Configuration& configuration = *context.configuration;
    AlignmentEnvironment environment;
    environment.cells = {configuration.CellsOnSide(0), configuration.CellsOnSide(1)};
    environment.twoSided = configuration.IsTwoSided();
    environment.modelGroup = AlignmentModelGroup(configuration.ModelIndex());
    ScanningWindow window(context.parent);
    QtAlignmentViews views(context.parent);
    AlignmentRun run(environment, scanner, window, views);
    AlignmentResultsDialog dialog(context, run);
    RunDialog(dialog);
}
