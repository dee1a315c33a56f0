// Vetra's side of the scanning windows: the "Scanning Error" window with the decoded status of
// the configured model and its place kept in the configuration. The windows themselves
// ("Scanning Error", "Scanning...", "Waiting for sheet...") are the connection library's,
// shared with the service program.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vetra/core/Configuration.h"
#include "drivers/interface/OMRScanner.h"
#include "vetra/core/ProcedureContext.h"
#include "connection/ScanningWindows.h"
#include "vetra/core/SheetBatch.h"

class QWidget;

// Moves a rectangle's top-left corner back into the work area (position only): a left edge
// left of it or a right edge beyond it shifts horizontally by the difference at that edge; the
// same vertically.
void ShiftIntoWorkArea(const ConfigRect& workArea, ConfigRect& rect);

// The modal "Scanning Error" window for a failed read: the decoded status, the data-lost counts
// and the thickness in a list; "&Abort", "&Retry" (default), "&Ignore". The watcher ends it as
// Retry when the operator clears the fault and readies the scanner. Its rectangle is kept in
// the configuration.
ScanningErrorChoice RunScanningErrorDialog(QWidget* owner, OMRScanner& driver, const SheetRecord& record,
                                           Configuration& configuration);

// The list lines the window shows for this driver and record (status read included).
std::vector<std::string> ScanningErrorDialogLines(OMRScanner& driver, int model, const SheetRecord& record);

// A sheet batch's "Scanning..." window on the screen.
class ScanningWindow : public BatchProgress {
public:
    explicit ScanningWindow(QWidget* owner) : owner(owner) {}
    void Open(uint32_t total) override { window = std::make_unique<ScanningProgress>(owner, total); }
    void Update(uint32_t index) override {
        if (window) window->Update(index);
    }
    bool StopPressed() override { return window && window->Poll(); }
    void Complete() override {
        if (window) window->Complete();
    }
    void Close() override { window.reset(); }
    // The open window (null between batches), for tests.
    ScanningProgress* Window() const { return window.get(); }

private:
    QWidget* owner;
    std::unique_ptr<ScanningProgress> window;
};
