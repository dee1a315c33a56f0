// "Read &QA...": the procedure on a real scanner connection.
#include "vetra/core/Configuration.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/readqa/ReadQACommands.h"
#include "vetra/readqa/ReadQADialogs.h"
#include "vetra/core/Scanner.h"
#include "vetra/core/ScanningDialogs.h"

// The run keeps references to the scanner, window and views, so these are declared before it and
// outlive it. A scanner that does not open ends the procedure before the setup question is asked.
void RunReadQA(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    const Configuration& configuration = *context.configuration;
    ReadQAEnvironment environment;
    environment.cellsOnSide = {configuration.CellsOnSide(0), configuration.CellsOnSide(1)};
    environment.twoSided = configuration.IsTwoSided();
    ScanningWindow window(context.parent);
    QtReadQAViews views(context);
    ReadQARun run(environment, scanner, window, views);
    run.Run();
}
