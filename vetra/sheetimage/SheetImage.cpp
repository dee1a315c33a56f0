// The program's entry points of the sheet image views: they tie the dialogs to the scanner
// connection, the operator-interaction service and the program title.
#include "SheetImage.h"

#include <QDir>
#include <QLineEdit>
#include <QPagedPaintDevice>
#include <QPrinter>

#include <ctime>
#include <memory>

#include "Configuration.h"
#include "OperatorInteraction.h"
#include "ProgramTitle.h"
#include "Scanner.h"
#include "SheetImageDialogs.h"
#include "SheetImagePrint.h"
#include "SheetImageText.h"
#include "ProcedureContext.h"
#include "Procedures.h"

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

bool WriteSheetImageText(std::FILE* file, const SheetViewState& state) {
    const std::string text = FormatSheetImageText(state, TitleForTextFile(), LocalNow());
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

void PrintSheetImagePages(QPagedPaintDevice& printer, const SheetViewState& state) {
    RenderSheetImagePages(printer, state, QString::fromUtf8(ProgramTitle), LocalNow());
}

void ShowPrintSheetImage(QWidget* owner, const QString& titleSuffix, const SheetViewState& state) {
    PrintSheetImageHooks hooks;
    hooks.readPath = [](QLineEdit* field, std::string& path) {
        char buffer[260];
        if (!ReadTextField(field, buffer, sizeof buffer)) return false;
        path = buffer;
        return true;
    };
    hooks.fileExists = [](const std::string& path) { return IsExistingFile(path); };
    hooks.askYesNo = [](QWidget* o, const QString& text, const QString& caption) {
        return AskYesNo(o, text.toStdString(), caption.toUtf8().constData());
    };
    hooks.showError = [](QWidget* o, const QString& text, const QString& caption) {
        ShowError(o, text.toStdString(), caption.toUtf8().constData());
    };
    hooks.browse = [](QWidget* o) {
        FileRequest request;
        request.owner = o;
        request.caption = QStringLiteral("Browse For Text File");
        request.directory = QDir::currentPath();
        request.filter = QStringLiteral("Text Files (*.txt)");
        request.defaultSuffix = QStringLiteral("txt");
        return Operator().OpenFile(request);
    };
    hooks.printDialog = [](QWidget* o, QPrinter& printer) {
        PrintRequest request;
        request.owner = o;
        request.caption = QStringLiteral("Print");
        request.allowPageRange = false;
        return Operator().Print(printer, request);
    };
    hooks.writeText = [](std::FILE* file, const SheetViewState& s) { return WriteSheetImageText(file, s); };
    hooks.printPages = [](QPrinter& printer, const SheetViewState& s) { PrintSheetImagePages(printer, s); };

    PrintSheetImageDialog dialog(owner, titleSuffix, state, std::move(hooks));
    RunDialog(dialog);
}

void ShowSheetImage(QWidget* owner, const QString& titleSuffix, SheetViewState& state, Scanner* scanner) {
    // A missing record shows as a zeroed one.
    std::unique_ptr<SheetRecord> empty;
    if (!state.record) {
        empty = std::make_unique<SheetRecord>();
        empty->Clear();
        state.record = empty.get();
    }
    SheetImageDialog::ScanAction scan;
    if (scanner) {
        // The read's result is not looked at: after an abort the record is zero and shows so.
        scan = [scanner](QWidget* dialogOwner, SheetRecord& record) {
            scanner->SetReady(true);
            scanner->ReadSheet(dialogOwner, record, 0);
            scanner->StackSheet(1);
        };
    }
    SheetImageDialog dialog(
        owner, titleSuffix, state, std::move(scan),
        [](QWidget* o, const QString& suffix, const SheetViewState& copy) { ShowPrintSheetImage(o, suffix, copy); });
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
    ShowSheetImage(context.parent, QString(), command.state, &scanner);
}
