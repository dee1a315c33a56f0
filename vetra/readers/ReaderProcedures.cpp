// "&Bar Code Reader Test...", "&Bar Code Reader QA..." and "&Optical Character Reader Test...":
// the procedures on a real scanner connection.
#include "vetra/core/Configuration.h"
#include "vetra/readers/ReaderDialogs.h"
#include "vetra/core/Scanner.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/core/Procedures.h"

namespace {

constexpr int MainStacker = 1;

class ConnectionScanner : public ReaderScanner {
public:
    ConnectionScanner(Scanner& scanner, QWidget* owner) : scanner(scanner), owner(owner) {}
    bool ReadSheet(SheetRecord& record) override { return scanner.ReadSheet(owner, record, MainStacker); }
    bool WaitUntilReady() override { return scanner.WaitUntilReady(owner); }
    bool FlushTransport(int stacker) override { return scanner.FlushTransport(stacker); }
    bool SetReady(bool ready) override { return scanner.SetReady(ready); }
    int GetReaderOption() override { return scanner.GetReaderOption(); }

private:
    Scanner& scanner;
    QWidget* owner;
};

}  // namespace

void RunBarCodeReaderTest(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    // Open switches a reader it cannot find off in the live configuration.
    if (!context.configuration->HasBarCodeReader()) return;
    ConnectionScanner connection(scanner, context.parent);
    QtReaderTestOperator dialogs(context.parent);
    ReaderTestRun run(ReaderTest::BarCode, context.Kept<ReaderTestSettings>().barCode, connection, dialogs);
    run.Run();
}

void RunBarCodeReaderQA(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    if (!context.configuration->HasBarCodeReader()) return;
    ConnectionScanner connection(scanner, context.parent);
    QtBarCodeQAOperator dialogs(context.parent);
    BarCodeQARun run(context.Kept<BarCodeQASettings>(), connection, dialogs);
    run.Run();
}

void RunOpticalCharacterReaderTest(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    ConnectionScanner connection(scanner, context.parent);
    QtReaderTestOperator dialogs(context.parent);
    ReaderTestRun run(ReaderTest::OpticalCharacter, context.Kept<ReaderTestSettings>().opticalCharacter, connection,
                      dialogs);
    run.Run();
}
