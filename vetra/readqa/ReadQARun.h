// The Read QA procedure without its windows: the setup question loop, the scan of the four deck
// sheets, the composite, the head and the results. Its questions, messages and the errors dialog
// go through the small view interface below; the sheets come from a SheetSource.
#pragma once

#include <array>
#include <memory>

#include "vetra/readqa/ReadQAEngine.h"
#include "vetra/core/SheetBatch.h"
#include "vetra/core/SheetSource.h"

class ReadQARun;

inline const char* const ReadQACaption = "Read QA";

class ReadQAViews {
public:
    virtual ~ReadQAViews() = default;
    // "Read QA Setup" (ReadQASetupText): true for OK.
    virtual bool AskSetup() = 0;
    // The composite matched neither head (ReadQAUnidentifiedText).
    virtual void ShowUnidentified() = 0;
    // "Read QA Results": the head passed.
    virtual void ShowPassed(ReadHead head) = 0;
    // "Read QA Results": the head failed with `errors` errors; true to see them.
    virtual bool AskToSeeErrors(ReadHead head, size_t errors) = 0;
    // "Read QA Errors": the run's error lines, "&Image" of the composite with the overlay.
    virtual void ShowErrors(const ReadQARun& run) = 0;
};

struct ReadQAEnvironment {
    std::array<int, 2> cellsOnSide{47, 0};
    bool twoSided = false;
};

class ReadQARun {
public:
    ReadQARun(ReadQAEnvironment environment, SheetSource& scanner, BatchProgress& progress, ReadQAViews& views);

    // From the setup question to Cancel (the scanner is already open).
    void Run();
    // One pass: the four sheets, the head and its check. False when the scan was abandoned.
    bool Pass();

    const SheetRecord& Composite() const { return *composite; }
    const ReadQAEngine& Engine() const { return engine; }
    ReadHead Head() const { return head; }
    const ReadQAEnvironment& Environment() const { return environment; }
    // The four sheets' TM counts checked on the back: none (-1) on a one-sided configuration.
    int ExpectedBackTMs() const;

private:
    bool ScanDeck();

    ReadQAEnvironment environment;
    SheetSource& scanner;
    BatchProgress& progress;
    ReadQAViews& views;
    ReadQAEngine engine;
    std::unique_ptr<std::array<SheetRecord, ReadQAEngine::DeckSheets>> sheets;
    std::unique_ptr<SheetRecord> composite;
    ReadHead head = ReadHead::None;
};

// The setup question, asked before every pass.
extern const char* const ReadQASetupText;
extern const char* const ReadQAUnidentifiedText;
