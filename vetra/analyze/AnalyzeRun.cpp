/*
 * Drives the cycle of setup, scan and results until the operator cancels setup. Scan takes each
 * sheet through ReadOne, which repeats a short sheet for as long as the operator agrees, and
 * tallies it only once it is accepted. Settings carry over from one round to the next, while the
 * tallies restart with each scan.
 */
#include "vetra/analyze/AnalyzeRun.h"

#include <memory>

namespace {

constexpr int MainStacker = 1;

}  // namespace

AnalyzeRun::AnalyzeRun(SheetSource& scanner, AnalyzeOperator& op, uint32_t frontCells, uint32_t backCells,
                       bool twoSided)
    : scanner(scanner), op(op), cells{frontCells, backCells}, twoSided(twoSided) {}

void AnalyzeRun::Run() {
    settings = AnalyzeStartSettings(cells[0], cells[1], twoSided);
    while (op.Setup(settings)) {
        if (Scan()) op.ShowResults(settings, tallies);
    }
}

bool AnalyzeRun::ReadOne(SheetRecord& record) {
    for (;;) {
        if (!scanner.ReadSheet(record, MainStacker)) return false;
        // -1 means no short side. The loop stops at the first one found, so the front is named
        // when both are short.
        int shortSide = -1;
        for (int side = 0; side < 2 && shortSide < 0; ++side)
            if (settings.side[side] && record.Side(side).tmCount < settings.rect[side].lastTM) shortSide = side;
        if (shortSide < 0) return true;
        scanner.FlushTransport(-1);
        if (!op.AskRetry(NotEnoughTimingMarksQuestion(shortSide))) return false;
        scanner.SetReady(true);
    }
}

bool AnalyzeRun::Scan() {
    if (!scanner.WaitUntilReady()) return false;
    op.ShowProgress(settings.sheets);
    tallies.Clear();
    // The record is large; keep it off the stack.
    auto record = std::make_unique<SheetRecord>();
    for (uint32_t i = 0; i < settings.sheets; ++i) {
        if (op.StopPressed()) break;
        op.UpdateProgress(i);
        // A failed read and a refused retry both end here, and the progress window must close
        // before leaving.
        if (!ReadOne(*record)) {
            op.CompleteProgress();
            return false;
        }
        for (int side = 0; side < 2; ++side)
            if (settings.side[side]) tallies.Add(*record, side, settings.rect[side]);
    }
    // A Stop pressed while the last sheet was read also leaves no results.
    const bool stopped = op.StopPressed();
    op.CompleteProgress();
    scanner.FlushTransport(-1);
    return !stopped;
}
