/*
 * Runs one alignment scan from the placement question to the new results, and keeps the sheets,
 * the average and the history between scans. The results change only after a completed batch, when
 * the sheets are averaged and a summary of that average joins the history. Lines and the plots
 * then read from the engine and the history.
 */
#include "vetra/alignment/AlignmentRun.h"

AlignmentRun::AlignmentRun(AlignmentEnvironment environment, SheetSource& scanner, BatchProgress& progress,
                           AlignmentViews& views)
    : environment(environment),
      scanner(scanner),
      progress(progress),
      views(views),
      engine(environment.cells, environment.twoSided ? 2 : 1, environment.modelGroup),
      sheets(std::make_unique<std::array<SheetRecord, AlignmentEngine::Sheets>>()) {}

int AlignmentRun::ExpectedBackTMs() const {
    // One-sided: the back is not checked (a second head would otherwise ask the retry question).
    return environment.twoSided ? AlignmentEngine::SheetTMs : -1;
}

bool AlignmentRun::Scan() {
    if (!views.AskPlacement()) return false;
    // Clearing the sheets loses no results even if the batch then fails, because the list, image
    // and plots use the engine's average.
    for (SheetRecord& r : *sheets) r.Clear();
    SheetBatchOptions options;
    options.sheets = AlignmentEngine::Sheets;
    options.start = SheetBatchOptions::Start::WaitUntilReady;
    options.checkTMs = true;
    options.expectedFront = AlignmentEngine::SheetTMs;
    options.expectedBack = ExpectedBackTMs();
    options.stacker = 1;
    // The batch writes straight into this run's sheets through the returned reference; its index
    // must stay below Sheets.
    if (RunSheetBatch(scanner, progress, options, [this](uint32_t i) -> SheetRecord& { return (*sheets)[i]; }) !=
        BatchResult::Completed)
        return false;
    std::array<const SheetRecord*, AlignmentEngine::Sheets> read;
    for (int i = 0; i < AlignmentEngine::Sheets; ++i) read[i] = &(*sheets)[i];
    engine.Average(read);
    scanner.FlushTransport(-1);
    // Has to follow Average, or the entry would describe the previous scan.
    history.push_back(Summarize(engine));
    return true;
}

std::vector<std::string> AlignmentRun::Lines() const {
    return engine.HasAverage() ? engine.ResultLines(details) : std::vector<std::string>{};
}

AlignmentScanSummary Summarize(const AlignmentEngine& engine) {
    AlignmentScanSummary summary;
    for (int s = 0; s < engine.Sides(); ++s) {
        const int n = engine.Cells(s);
        float distance = 0, skew = 0;
        for (int tm : DistanceTMs)
            distance += engine.RunAverage(s, tm, OddCells(n)) - engine.RunAverage(s, tm, EvenCells(n));
        for (const auto& tms : {SkewTopTMs, SkewBottomTMs})
            for (int tm : tms)
                skew += engine.RunAverage(s, tm, InboardCells(n)) - engine.RunAverage(s, tm, OutboardCells(n));
        // The divisors are the row counts, four distance and eight skew rows, and must follow the
        // TM lists. The differences keep their signs: 4, 2, 3 and -1 average to 2. A side not read
        // keeps 0.
        summary.distance[s] = distance / 4;
        summary.skew[s] = skew / 8;
    }
    return summary;
}
