// "Create T&emplate...": the procedure on a real scanner connection.
#include <unistd.h>

#include "vetra/core/Configuration.h"
#include "vetra/core/Scanner.h"
#include "vetra/templatecreation/TemplateCreationDialogs.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/templatecreation/TemplateCreationCommands.h"

void RunCreateTemplate(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    // The file dialog starts in the templates folder; a missing folder leaves the directory.
    if (::chdir((context.rootDirectory + "Vetra Templates").c_str()) != 0) {
    }
    QtTemplateCreationOperator dialogs(context.parent);
    TemplateCreationEnvironment environment;
    environment.twoSided = context.configuration->IsTwoSided();
    TemplateCreationRun run(context.Kept<TemplateCreationSettings>(), environment, scanner, dialogs);
    run.Run();
}
