// "&Calibration Sheet Average...": the procedure on real scanner connections.
#include <memory>

#include "vetra/core/Configuration.h"
#include "winkit/ui/OperatorInteraction.h"
#include "vetra/core/Scanner.h"
#include "vetra/core/ScanningDialogs.h"
#include "vetra/sheetaverage/SheetAverageDialogs.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/sheetaverage/SheetAverageCommands.h"

// Alternates between setup and the main dialog: closing the main dialog leads back to setup,
// filled with the settings last accepted, and only leaving setup without OK ends the command.
void RunCalibrationSheetAverage(ProcedureContext& context) {
    QWidget* owner = context.parent;
    SheetAverageSettings settings =
        StartSettings(context.configuration->ReadHeadTypeIndex(), context.IsManufacturingMode());
    for (;;) {
        SheetAverageSetupDialog setup(owner, settings);
        if (RunDialog(setup) != QDialog::Accepted) return;
        settings = setup.Settings();
        // A connection of its own for each scan, closed when the scan ends.
        OpenConnection open = [&context, owner]() -> std::unique_ptr<SheetSource> {
            auto scanner = std::make_unique<Scanner>(context);
            // A null source tells the caller that no connection could be opened.
            if (!scanner->Open(owner)) return nullptr;
            return scanner;
        };
        ScanningWindow window(owner);
        QtSheetAverageViews views(context);
        // The dialog refers to the run, so the run is declared before it and outlives it; both are
        // built afresh for each accepted setup.
        SheetAverageRun run(settings, context.Kept<SheetAverageKeep>(), open, window, views);
        SheetAverageDialog dialog(context, run);
        RunDialog(dialog);
    }
}
