// "Read &Verification...": the procedure on a real scanner connection.
#include "vetra/core/Configuration.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/verification/VerificationCommands.h"
#include "vetra/verification/ReadVerificationDialogs.h"
#include "vetra/core/Scanner.h"

// Opens the scanner first and gives up without building a run if that fails. The facts about the
// configured model are copied into the environment, so the run itself needs neither the
// configuration nor the context.
void RunReadVerification(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    const Configuration& configuration = *context.configuration;
    ReadVerificationEnvironment environment;
    environment.rootDirectory = context.rootDirectory;
    environment.manufacturingMode = context.IsManufacturingMode();
    environment.hasSelectStacker = configuration.HasSelectStacker();
    environment.sideCount = configuration.SideCount();
    // The operator is built before the run that calls it, and so it also outlives the run.
    QtVerificationOperator dialogs(context, configuration.IsTwoSided(), context.Kept<VerificationImageView>());
    ReadVerificationRun run(context.Kept<ReadVerificationSettings>(), environment, scanner, dialogs);
    run.Run();
}
