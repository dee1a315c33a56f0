/*
 * Runs a batch of sheets from the start step to the flush. The start step comes before the window
 * opens; then each sheet passes the Stop check, the read and the optional callback, and the first
 * refusal ends the run. A guard object closes the opened window on every way out of its block,
 * which ends before the flush.
 */
#include "vetra/core/SheetBatch.h"

namespace {

// Closes the window however the batch ends.
class OpenWindow {
public:
    OpenWindow(BatchProgress& progress, uint32_t total) : progress(progress) { progress.Open(total); }
    ~OpenWindow() { progress.Close(); }
    OpenWindow(const OpenWindow&) = delete;
    OpenWindow& operator=(const OpenWindow&) = delete;

private:
    BatchProgress& progress;
};

}  // namespace

BatchResult RunSheetBatch(SheetSource& scanner, BatchProgress& progress, const SheetBatchOptions& options,
                          const BatchRecord& record, const BatchSheetRead& sheetRead) {
    switch (options.start) {
    case SheetBatchOptions::Start::WaitUntilReady:
        if (!scanner.WaitUntilReady()) return BatchResult::Stopped;
        break;
    case SheetBatchOptions::Start::SetReady: scanner.SetReady(true); break;
    case SheetBatchOptions::Start::Nothing: break;
    }
    {
        OpenWindow window(progress, options.sheets);
        for (uint32_t i = 0; i < options.sheets; ++i) {
            // Stop is polled only before a read, so a press during the last sheet still ends as
            // Completed.
            if (progress.StopPressed()) return BatchResult::Stopped;
            progress.Update(i);
            SheetRecord& r = record(i);
            const bool read = options.checkTMs ? scanner.ReadSheetCheckingTMs(r, options.expectedFront,
                                                                              options.expectedBack, options.stacker)
                                               : scanner.ReadSheet(r, options.stacker);
            if (!read) return BatchResult::Failed;
            if (sheetRead && !sheetRead(i, r)) return BatchResult::Failed;
        }
        progress.Complete();
    }
    // Reached only after a full batch; the result of the flush does not change the outcome.
    if (options.flushAfter) scanner.FlushTransport(-1);
    return BatchResult::Completed;
}
