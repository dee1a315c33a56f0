/*
 * Repeats the setup question and a pass until the operator declines. A pass scans four sheets,
 * builds the composite, identifies the head from it and then checks that head's QA rows; each
 * stage needs the result of the one before. Composite, head and errors stay in the object after a
 * pass, so the views can read them through the run.
 */
#include "vetra/readqa/ReadQARun.h"

const char* const ReadQASetupText =
    "Place scanner calibration deck sheets 2 through 5 in the input hopper.\nAll sheets must have the same QA "
    "number printed on the edge of the sheet.\n\nNote: Read QA does not support offset read.";
const char* const ReadQAUnidentifiedText =
    "Unable to identify calibration sheet image.\n\nMake sure the scanner is calibrated and configured for in-line "
    "read.\nMake sure all four calibration sheets are facing the same direction.\nCheck configuration for proper "
    "read head configuration and spacing.";

ReadQARun::ReadQARun(ReadQAEnvironment environment, SheetSource& scanner, BatchProgress& progress, ReadQAViews& views)
    : environment(environment),
      scanner(scanner),
      progress(progress),
      views(views),
      engine(environment.cellsOnSide, environment.twoSided),
      sheets(std::make_unique<std::array<SheetRecord, ReadQAEngine::DeckSheets>>()),
      composite(std::make_unique<SheetRecord>()) {
    composite->Clear();
}

int ReadQARun::ExpectedBackTMs() const {
    // A one-sided configuration leaves the back unchecked: a scanner with a second head still
    // reports the back's marks, and a count of 0 would ask the retry question on every sheet.
    return environment.twoSided ? static_cast<int>(ReadQAEngine::DeckTMs) : -1;
}

void ReadQARun::Run() {
    while (views.AskSetup()) Pass();
}

bool ReadQARun::ScanDeck() {
    // The records are reused by every pass, so the previous deck is wiped before scanning.
    for (SheetRecord& r : *sheets) r.Clear();
    SheetBatchOptions options;
    options.sheets = ReadQAEngine::DeckSheets;
    options.start = SheetBatchOptions::Start::WaitUntilReady;
    options.checkTMs = true;
    options.expectedFront = static_cast<int>(ReadQAEngine::DeckTMs);
    options.expectedBack = ExpectedBackTMs();
    options.stacker = 1;
    const BatchResult result =
        RunSheetBatch(scanner, progress, options, [this](uint32_t i) -> SheetRecord& { return (*sheets)[i]; });
    // The composite is built only from a full set; after an abandoned scan it still holds the
    // earlier pass.
    if (result != BatchResult::Completed) return false;
    ReadQAEngine::BuildComposite({&(*sheets)[0], &(*sheets)[1], &(*sheets)[2], &(*sheets)[3]}, *composite);
    return true;
}

// Run ignores the result, so an abandoned scan simply leads back to the setup question.
bool ReadQARun::Pass() {
    if (!ScanDeck()) return false;
    scanner.FlushTransport(-1);
    head = engine.Identify(*composite);
    if (head == ReadHead::None) {
        views.ShowUnidentified();
        return true;
    }
    // Check replaces the errors left by Identify, so the count and the list shown below cover the
    // QA rows alone.
    if (engine.Check(*composite, head)) {
        views.ShowPassed(head);
        return true;
    }
    if (views.AskToSeeErrors(head, engine.Errors().size())) views.ShowErrors(*this);
    return true;
}
