// "Read &Verification...": the procedure on a real scanner connection.
#include "vetra/core/Configuration.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/core/Procedures.h"
#include "vetra/verification/ReadVerificationDialogs.h"
#include "vetra/core/Scanner.h"

namespace {

class ConnectionScanner : public VerificationScanner {
public:
    ConnectionScanner(Scanner& scanner, QWidget* owner) : scanner(scanner), owner(owner) {}
    bool ReadSheet(SheetRecord& record) override { return scanner.ReadSheet(owner, record, 0); }
    bool WaitUntilReady() override { return scanner.WaitUntilReady(owner); }
    bool StackSheet(int stacker) override { return scanner.StackSheet(stacker); }
    bool FlushTransport(int stacker) override { return scanner.FlushTransport(stacker); }
    bool SetReady(bool ready) override { return scanner.SetReady(ready); }

private:
    Scanner& scanner;
    QWidget* owner;
};

}  // namespace

void RunReadVerification(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    const Configuration& configuration = *context.configuration;
    ReadVerificationEnvironment environment;
    environment.rootDirectory = context.rootDirectory;
    environment.manufacturingMode = context.IsManufacturingMode();
    environment.hasSelectStacker = configuration.HasSelectStacker();
    environment.sideCount = configuration.SideCount();
    ConnectionScanner connection(scanner, context.parent);
    QtVerificationOperator dialogs(context, configuration.IsTwoSided(), context.Kept<VerificationImageView>());
    ReadVerificationRun run(context.Kept<ReadVerificationSettings>(), environment, connection, dialogs);
    run.Run();
}
