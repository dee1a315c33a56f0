// "&Calibration Sheet Average...": the procedure on real scanner connections.
#include <memory>

#include "simulator/decks/CalibrationDeck.h"
#include "vetra/core/Configuration.h"
#include "vetra/core/ConnectionBatch.h"
#include "simulator/common/DeckCatalogue.h"
#include "winkit/ui/OperatorInteraction.h"
#include "vetra/core/Scanner.h"
#include "vetra/sheetaverage/SheetAverageDialogs.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/core/Procedures.h"

namespace {

// A connection of its own for each scan, closed when the scan ends.
class OwnedConnection : public ConnectionBatchScanner {
public:
    OwnedConnection(std::unique_ptr<Scanner> scanner, QWidget* owner)
        : ConnectionBatchScanner(*scanner, owner), scanner(std::move(scanner)) {}

private:
    std::unique_ptr<Scanner> scanner;
};

// Three scans of both groups: eight sheets face up, then eight face down, twelve times over.
const DeckRegistration averageDeck("Calibration Deck, 8 Face Up then 8 Face Down", [](const DeckSetting& s) {
    std::vector<SimulatedSheet> deck;
    for (int round = 0; round < 12; ++round)
        for (bool faceDown : {false, true}) {
            CalibrationDeckOptions o;
            o.faceDown = faceDown;
            o.count = 8;
            o.sideCount = s.sideCount;
            o.cells = s.cellsOnSide[0];
            o.thickness = s.thickness;
            o.seed = static_cast<uint32_t>(round * 2 + faceDown + 1);
            for (const SimulatedSheet& sheet : BuildCalibrationDeck(o)) deck.push_back(sheet);
        }
    return deck;
});

}  // namespace

void RunCalibrationSheetAverage(ProcedureContext& context) {
    QWidget* owner = context.parent;
    SheetAverageSettings settings =
        StartSettings(context.configuration->ReadHeadTypeIndex(), context.IsManufacturingMode());
    for (;;) {
        SheetAverageSetupDialog setup(owner, settings);
        if (RunDialog(setup) != QDialog::Accepted) return;
        settings = setup.Settings();
        OpenConnection open = [&context, owner]() -> std::unique_ptr<BatchScanner> {
            auto scanner = std::make_unique<Scanner>(context);
            if (!scanner->Open(owner)) return nullptr;
            return std::make_unique<OwnedConnection>(std::move(scanner), owner);
        };
        ScanningWindow window(owner);
        QtSheetAverageViews views(context);
        SheetAverageRun run(settings, context.Kept<SheetAverageKeep>(), open, window, views, owner);
        SheetAverageDialog dialog(context, run);
        RunDialog(dialog);
    }
}
