// Reading a run of sheets under the "Scanning..." window, as the multi-sheet procedures do:
// the ready check or call first, then per sheet the Stop check, the window's sheet number, the
// read (with or without the timing mark count check) and the caller's use of the sheet; at the
// end the window completes and the transport is flushed. Nothing here knows of windows: the
// sheets come from a SheetSource and the window through the small interface below.
#pragma once

#include <cstdint>
#include <functional>

#include "drivers/interface/SheetRecord.h"
#include "vetra/core/SheetSource.h"

// The "Scanning..." window of one batch.
class BatchProgress {
public:
    virtual ~BatchProgress() = default;
    virtual void Open(uint32_t total) = 0;
    virtual void Update(uint32_t index) = 0;  // the sheet now read, from 0
    virtual bool StopPressed() = 0;           // polls the window; true hides it
    virtual void Complete() = 0;
    virtual void Close() = 0;  // destroys the window (also after Stop or a failure)
};

enum class BatchResult { Completed, Stopped, Failed };

struct SheetBatchOptions {
    uint32_t sheets = 1;
    // Before the window opens: WaitUntilReady (cancel stops the batch), SetReady(true), or nothing.
    enum class Start { WaitUntilReady, SetReady, Nothing } start = Start::WaitUntilReady;
    // Check the timing mark counts (-1: any count on that side); off reads with ReadSheet.
    bool checkTMs = false;
    int expectedFront = -1;
    int expectedBack = -1;
    int stacker = 1;
    // FlushTransport(-1) once the window has completed.
    bool flushAfter = true;
};

// The record each sheet is read into (index from 0); the same record may serve every sheet.
using BatchRecord = std::function<SheetRecord&(uint32_t index)>;
// What the caller does with a sheet once read; false ends the batch as Failed.
using BatchSheetRead = std::function<bool(uint32_t index, SheetRecord& record)>;

// Stopped: the ready check was cancelled or Stop was pressed. Failed: a read failed, a timing
// mark retry was refused or the callback refused the sheet. The window is closed in every case.
BatchResult RunSheetBatch(SheetSource& scanner, BatchProgress& progress, const SheetBatchOptions& options,
                          const BatchRecord& record, const BatchSheetRead& sheetRead = {});
