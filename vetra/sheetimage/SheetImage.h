// How every procedure shows, prints and exports a sheet record.
#pragma once

#include <string>

#include <QString>

#include "vetra/sheetimage/SheetViewState.h"

class QWidget;
class QPagedPaintDevice;
class ProcedureContext;
class SheetSource;

// The modal "Display Sheet Image" dialog. An empty suffix means none. With a source (an open
// scanner) the dialog scans a sheet at once and "&Scan" stays usable; the state's record
// receives the scans (ScanSheetImage), whose windows belong to the dialog, and the dialog keeps
// side, range and check boxes in the state up to date. Its "Print..." keeps the print
// destination on the context for the program's run.
void ShowSheetImage(ProcedureContext& context, QWidget* owner, const QString& titleSuffix, SheetViewState& state,
                    SheetSource* source = nullptr);

// One scan of the dialog: ready, read into the record without stacking, stack on the first
// stacker. The read's result is not looked at: after an abort the record is zero and shows so.
void ScanSheetImage(SheetSource& source, SheetRecord& record);

// The modal "Print Sheet Image" dialog, working on a copy of the state; it starts on the
// destination last taken with this context.
void ShowPrintSheetImage(ProcedureContext& context, QWidget* owner, const QString& titleSuffix,
                         const SheetViewState& state);

// The text rendering as the "Print to file" output holds it (titled, with the time of now).
std::string SheetImageFileText(const SheetViewState& state);

// The printed rendering on a printer (or any paged device, such as a PDF writer).
void PrintSheetImagePages(QPagedPaintDevice& printer, const SheetViewState& state);
