// "Read &QA...": the procedure on a real scanner connection.
#include "simulator/decks/CalibrationDeck.h"
#include "vetra/core/Configuration.h"
#include "vetra/core/ConnectionBatch.h"
#include "simulator/common/DeckCatalogue.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/core/Procedures.h"
#include "vetra/readqa/ReadQADialogs.h"
#include "vetra/core/Scanner.h"

namespace {

// Sheets 2 to 5 of the calibration deck, ten passes' worth, printed face for the named head.
const DeckRegistration faceUp("&Calibration Deck Sheets 2-5, Face Up",
                              [](const DeckSetting& s) { return CalibrationDemoDeck(s, false, 40); });
const DeckRegistration faceDown("Calibration Deck Sheets 2-5, Face &Down",
                                [](const DeckSetting& s) { return CalibrationDemoDeck(s, true, 40); });

}  // namespace

void RunReadQA(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    const Configuration& configuration = *context.configuration;
    ReadQAEnvironment environment;
    environment.cellsOnSide = {configuration.CellsOnSide(0), configuration.CellsOnSide(1)};
    environment.twoSided = configuration.IsTwoSided();
    ConnectionBatchScanner connection(scanner, context.parent);
    ScanningWindow window(context.parent);
    QtReadQAViews views(context);
    ReadQARun run(environment, connection, window, views, context.parent);
    run.Run();
}
