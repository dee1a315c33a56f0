// The transport tests' menu entries: "&Thickness Test...", "&Print Test...", "Select &Stacker
// Test...", "&Display Test..." and "&Throughput Test...", each on a connection of its own.
#include "vetra/core/Configuration.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/transport/TransportCommands.h"
#include "vetra/core/Scanner.h"
#include "vetra/core/ScanningDialogs.h"
#include "vetra/transport/DisplayTestDialog.h"
#include "vetra/transport/PrintStackerDialogs.h"
#include "vetra/transport/ThicknessTestDialog.h"
#include "vetra/transport/ThroughputTestDialog.h"
#include "winkit/ui/OperatorInteraction.h"

// Declaration order settles the end: the dialog goes before the run, and the run before the
// scanner it refers to. A connection that doesn't open ends the test before a dialog is built.
void RunThicknessTest(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    const Configuration& configuration = *context.configuration;
    // The run holds the scanner and the record by reference and only the range by value, so the
    // last sheet read is still in the kept record after the test.
    ThicknessTestRun run(scanner, ThicknessRangeFor(configuration.CurrentModelSettings().sheetThickness),
                         *context.Kept<ThicknessTestRecord>().record);
    // Done before the dialog exists, so no sheet can be scanned under the judgement set when the
    // connection opened.
    run.SetUp(configuration.ModelIndex());
    ThicknessTestDialog dialog(context.parent, run);
    // The read's messages belong to the test's window.
    scanner.SetMessageOwner(&dialog);
    RunDialog(dialog);
}

void RunPrintTest(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    PrintTestSettings settings;
    // All passes share one connection. The batch's result isn't looked at, so a stopped or failed
    // batch also leads back to the setup dialog; only leaving that dialog without accepting ends
    // the test.
    for (;;) {
        PrintTestSetupDialog dialog(context.parent, settings);
        if (RunDialog(dialog) != QDialog::Accepted) return;
        settings = dialog.Settings();
        ScanningWindow window(context.parent);
        RunPrintSheets(scanner, window, settings);
    }
}

void RunSelectStackerTest(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    const Configuration& configuration = *context.configuration;
    SelectStackerSettings settings =
        SelectStackerStartSettings(configuration.HasSelectStacker(), configuration.HasSecondarySelectStacker());
    // What the scanner has is read once for all passes, apart from the settings, which carry the
    // operator's choices from pass to pass.
    const StackerAvailability available{configuration.HasSelectStacker(), configuration.HasSecondarySelectStacker(),
                                        configuration.HasTransportPrinter()};
    for (;;) {
        SelectStackerSetupDialog dialog(context.parent, settings, available);
        if (RunDialog(dialog) != QDialog::Accepted) return;
        settings = dialog.Settings();
        // The window serves as the batch's progress and lasts for one pass, so it is gone before
        // the setup dialog comes up again.
        ScanningWindow window(context.parent);
        RunStackerSheets(scanner, window, settings);
    }
}

void RunDisplayTest(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    DisplayTestDialog dialog(context.parent, scanner);
    RunDialog(dialog);
}

void RunThroughputTest(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    // Declared after the connection: the dialog (and with it the worker) ends before it closes.
    ThroughputTestDialog dialog(context.parent, scanner);
    RunDialog(dialog);
}
