// "Create T&emplate...": the procedure on a real scanner connection.
#include <unistd.h>

#include "vetra/core/Configuration.h"
#include "vetra/core/Scanner.h"
#include "vetra/templatecreation/TemplateCreationDialogs.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/core/Procedures.h"

namespace {

constexpr int MainStacker = 1;

class ConnectionScanner : public TemplateScanner {
public:
    ConnectionScanner(Scanner& scanner, QWidget* owner) : scanner(scanner), owner(owner) {}
    bool WaitUntilReady() override { return scanner.WaitUntilReady(owner); }
    bool ReadSheet(SheetRecord& record) override { return scanner.ReadSheet(owner, record, MainStacker); }
    bool FlushTransport(int stacker) override { return scanner.FlushTransport(stacker); }

private:
    Scanner& scanner;
    QWidget* owner;
};

}  // namespace

void RunCreateTemplate(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    // The file dialog starts in the templates folder; a missing folder leaves the directory.
    if (::chdir((context.rootDirectory + "Vetra Templates").c_str()) != 0) {
    }
    ConnectionScanner connection(scanner, context.parent);
    QtTemplateCreationOperator dialogs(context.parent);
    TemplateCreationEnvironment environment;
    environment.twoSided = context.configuration->IsTwoSided();
    TemplateCreationRun run(context.Kept<TemplateCreationSettings>(), environment, connection, dialogs);
    run.Run();
}
