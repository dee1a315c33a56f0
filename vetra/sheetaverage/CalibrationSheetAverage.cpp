// "&Calibration Sheet Average...": the procedure on real scanner connections.
#include <memory>

#include "vetra/core/Configuration.h"
#include "vetra/core/ConnectionBatch.h"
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
