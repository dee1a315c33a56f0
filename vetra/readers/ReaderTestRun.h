// The bar code reader test and the optical character reader test without any window: setup,
// the output file, one sheet per "&Scan" (or continuously), what the progress dialog shows.
// The dialogs reach it through the small interfaces below, the scanner as a SheetSource.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vetra/core/SheetSource.h"
#include "vetra/readers/ReaderData.h"
#include "vetra/readers/ReaderOutputFile.h"

// Output settings; the path is kept for the program run.
struct ReaderOutputSettings {
    bool outputToFile = false;
    std::string outputPath;
};

enum class ReaderTest { BarCode, OpticalCharacter };

class ReaderTestRun;

class ReaderTestOperator {
public:
    virtual ~ReaderTestOperator() = default;
    // The setup dialog (validation and the overwrite question included); false for Cancel.
    virtual bool Setup(ReaderOutputSettings& settings, const ReaderTestRun& run) = 0;
    // Error message box with the procedure's caption.
    virtual void ShowError(const std::string& text) = 0;
    // The progress dialog: starts the first scan by itself, calls run.ScanSheet() per scan and
    // shows what the run holds; returns when the operator closes it.
    virtual void RunProgress(ReaderTestRun& run) = 0;
};

class ReaderTestRun {
public:
    ReaderTestRun(ReaderTest test, ReaderOutputSettings& settings, SheetSource& scanner, ReaderTestOperator& op,
                  FileWriterFactory makeWriter = PlainFileWriters());

    // From the setup dialog to its Cancel (the scanner is already open).
    void Run();

    // "&Scan": the scanner is made ready for the next sheet.
    void StartScan();
    // One sheet: false when the read failed (the dialog then waits for the operator).
    bool ScanSheet();

    ReaderTest Test() const { return test; }
    const char* Caption() const;
    int ReaderKind() const { return readerKind; }
    std::string ReaderKindText() const { return ReaderKindName(readerKind); }
    const LabelTable& Labels() const { return labels; }
    // Once a sheet brought positions, the dialog shows the position fields.
    bool ShowPositions() const { return positionsShown; }
    const std::string& CharacterText() const { return characterText; }
    uint32_t SheetsRead() const { return sheetsRead; }

private:
    ReaderTest test;
    ReaderOutputSettings& settings;
    SheetSource& scanner;
    ReaderTestOperator& op;
    ReaderOutputFile output;
    std::unique_ptr<SheetRecord> record;
    int readerKind = 0;
    LabelTable labels;
    bool positionsShown = false;
    std::string characterText;
    uint32_t sheetsRead = 0;
};

// The two tests' output settings, kept for the program run (ProcedureContext::Kept).
struct ReaderTestSettings {
    ReaderOutputSettings barCode;
    ReaderOutputSettings opticalCharacter;
};

// "Output file \"%s\"already exists.  Overwrite it?"
std::string OverwriteQuestion(const std::string& path);
inline const char* const UnableToCreateOutput =
    "Unable to create output file.\nMake sure the file is not read-only or in use by another program.";
inline const char* const UnableToWriteOutput = "Unable to write output file.";
