// The procedures of the main menu. Each lives in its own library and is listed once, in the
// command table (vetra/app/CommandTable.cpp). The main window calls them with the directory of
// the program as the current directory; each reports its own failures.
#pragma once

#include "vetra/core/ProcedureContext.h"

void RunSheetImage(ProcedureContext& context);                  // "Sheet &Image"
void RunThicknessTest(ProcedureContext& context);               // "&Thickness Test..."
void RunPrintTest(ProcedureContext& context);                   // "&Print Test..."
void RunSelectStackerTest(ProcedureContext& context);           // "Select &Stacker Test..."
void RunDisplayTest(ProcedureContext& context);                 // "&Display Test..."
void RunAnalyze(ProcedureContext& context);                     // "&Analyze..."
void RunReadQA(ProcedureContext& context);                      // "Read &QA..."
void RunReadVerification(ProcedureContext& context);            // "Read &Verification..."
void RunLineReadHeadAlignment(ProcedureContext& context);       // "&Line Read Head Alignment..."
void RunBarCodeReaderTest(ProcedureContext& context);           // "&Bar Code Reader Test..."
void RunOpticalCharacterReaderTest(ProcedureContext& context);  // "&Optical Character Reader Test..."
void RunBarCodeReaderQA(ProcedureContext& context);             // "&Bar Code Reader QA..."
void RunCalibrationSheetAverage(ProcedureContext& context);     // "&Calibration Sheet Average..."
void RunCreateTemplate(ProcedureContext& context);              // "Create T&emplate..."
void RunThroughputTest(ProcedureContext& context);              // "&Throughput Test..."
