// "&Bar Code Reader Test...", "&Bar Code Reader QA..." and "&Optical Character Reader Test...":
// the procedures on a real scanner connection.
#include "vetra/core/Configuration.h"
#include "vetra/readers/ReaderDialogs.h"
#include "vetra/core/Scanner.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/readers/ReadersCommands.h"

void RunBarCodeReaderTest(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    // Open switches a reader it cannot find off in the live configuration.
    if (!context.configuration->HasBarCodeReader()) return;
    QtReaderTestOperator dialogs(context.parent);
    ReaderTestRun run(ReaderTest::BarCode, context.Kept<ReaderTestSettings>().barCode, scanner, dialogs);
    run.Run();
}

void RunBarCodeReaderQA(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    if (!context.configuration->HasBarCodeReader()) return;
    QtBarCodeQAOperator dialogs(context.parent);
    BarCodeQARun run(context.Kept<BarCodeQASettings>(), scanner, dialogs);
    run.Run();
}

void RunOpticalCharacterReaderTest(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    QtReaderTestOperator dialogs(context.parent);
    ReaderTestRun run(ReaderTest::OpticalCharacter, context.Kept<ReaderTestSettings>().opticalCharacter, scanner,
                      dialogs);
    run.Run();
}
