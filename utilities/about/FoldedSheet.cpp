/*
 * Sends one command to the bed controller, waits for it to end and tells the operator the outcome.
 * An exception on the way, from connecting to closing, leads to the failure report and false; the
 * success message comes only after all of these steps have passed.
 */
#include "utilities/about/FoldedSheet.h"

#include <QString>

#include "winkit/ui/FormatMessageBox.h"
#include "utilities/core/ScannerConnection.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityStrings.h"

namespace {
constexpr uint8_t FoldedOn = 26, FoldedOff = 25;
}

bool SwitchFoldedSheet(UtilityContext& context, int argument, bool) {
    // Any non-zero argument enables.
    const bool on = argument != 0;
    try {
        ScannerConnection connection(context, false, false);
        ScannerController& bed = connection.Controller(ScannerConnection::Bed);
        bed.SendCommand(on ? FoldedOn : FoldedOff, false);
        // The bed's end of operation is the only sign that a scanner took the command.
        bed.WaitEndOfOperation(FoldedSheetEndWaitMs);
        // Closed before the message box, so the connection is not held while the operator reads.
        connection.Close();
    } catch (...) {
        ReportFailure(context.parent, StandardFailureTable(), std::current_exception(), FoldedSheetTitle);
        return false;
    }
    FormatMessageBox(context.parent, MessageKind::Ok | MessageKind::IconInformation,
                     QString::fromUtf8(FoldedSheetTitle), unsigned{on ? Msg::FoldedEnabled : Msg::FoldedDisabled});
    return true;
}
