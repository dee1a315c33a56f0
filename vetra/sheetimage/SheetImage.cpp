// The program's entry points of the sheet image views: they tie the dialogs to the scanner
// connection, the operator-interaction service and the program title.
#include "vetra/sheetimage/SheetImage.h"

#include <QPagedPaintDevice>
#include <QPrinter>

#include <ctime>
#include <memory>

#include "vetra/core/Configuration.h"
#include "winkit/ui/OperatorInteraction.h"
#include "vetra/core/ProgramTitle.h"
#include "vetra/core/Scanner.h"
#include "vetra/sheetimage/SheetImageDialogs.h"
#include "vetra/sheetimage/SheetImagePrint.h"
#include "vetra/sheetimage/SheetImageText.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/sheetimage/SheetImageCommands.h"

namespace {

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Text files carry the title in the program's 8-bit character set ("®" is one byte), so the
// centring counts characters.
std::string TitleForTextFile() { return QString::fromUtf8(ProgramTitle).toLatin1().toStdString(); }

// The "Sheet Image" command's own state, kept for the program's run.
struct SheetImageCommandState {
    SheetRecord record{};
    SheetViewState state;
    SheetImageCommandState() {
        record.Clear();
        state.record = &record;
        state.rangeLow = 3;
        state.rangeHigh = 15;
    }
    SheetImageCommandState(const SheetImageCommandState&) = delete;  // the state points into the record
    SheetImageCommandState& operator=(const SheetImageCommandState&) = delete;
};

}  // namespace

std::string SheetImageFileText(const SheetViewState& state) {
    return FormatSheetImageText(state, TitleForTextFile(), LocalNow());
}

void PrintSheetImagePages(QPagedPaintDevice& printer, const SheetViewState& state) {
    RenderSheetImagePages(printer, state, QString::fromUtf8(ProgramTitle), LocalNow());
}

void ShowPrintSheetImage(ProcedureContext& context, QWidget* owner, const QString& titleSuffix,
                         const SheetViewState& state) {
    PrintSheetImageDialog dialog(owner, titleSuffix, state, context.Kept<SheetPrintDestination>());
    RunDialog(dialog);
}

void ScanSheetImage(SheetSource& source, SheetRecord& record) {
    source.SetReady(true);
    source.ReadSheet(record, 0);
    source.StackSheet(1);
}

void ShowSheetImage(ProcedureContext& context, QWidget* owner, const QString& titleSuffix, SheetViewState& state,
                    SheetSource* source) {
    // A missing record shows as a zeroed one.
    std::unique_ptr<SheetRecord> empty;
    if (!state.record) {
        empty = std::make_unique<SheetRecord>();
        empty->Clear();
        state.record = empty.get();
    }
    SheetImageDialog::ScanAction scan;
    if (source) {
        scan = [source](QWidget* dialog, SheetRecord& record) {
            QWidget* previous = source->SetMessageOwner(dialog);
            ScanSheetImage(*source, record);
            source->SetMessageOwner(previous);
        };
    }
    SheetImageDialog dialog(owner, titleSuffix, state, std::move(scan),
                            [&context](QWidget* o, const QString& suffix, const SheetViewState& copy) {
                                ShowPrintSheetImage(context, o, suffix, copy);
                            });
    RunDialog(dialog);
    if (empty) state.record = nullptr;
}

void RunSheetImage(ProcedureContext& context) {
    Scanner scanner(context);
    if (!scanner.Open(context.parent)) return;
    SheetImageCommandState& command = context.Kept<SheetImageCommandState>();
    command.record.Clear();
    command.state.side = SheetRecord::Front;
    command.state.frontCells = context.configuration->CellsOnSide(0);
    command.state.backCells = context.configuration->CellsOnSide(1);
    command.state.overlay = nullptr;
    ShowSheetImage(context, context.parent, QString(), command.state, &scanner);
}
