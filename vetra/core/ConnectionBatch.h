// The sheet batch on a real connection: a Scanner with the owner of its messages, and the
// "Scanning..." window.
#pragma once

#include <memory>

#include "vetra/core/Scanner.h"
#include "vetra/core/ScanningDialogs.h"
#include "vetra/core/SheetBatch.h"

class QWidget;

// Passes each batch request on to the Scanner, adding the owner for the calls that can show a
// message box. Both are borrowed, so the Scanner and the widget must outlive this object.
class ConnectionBatchScanner : public BatchScanner {
public:
    ConnectionBatchScanner(Scanner& scanner, QWidget* owner) : scanner(scanner), owner(owner) {}
    bool WaitUntilReady() override { return scanner.WaitUntilReady(owner); }
    bool SetReady(bool ready) override { return scanner.SetReady(ready); }
    bool ReadSheet(SheetRecord& record, int stacker) override { return scanner.ReadSheet(owner, record, stacker); }
    bool ReadSheetCheckingTMs(SheetRecord& record, int expectedFront, int expectedBack, int stacker) override {
        return scanner.ReadSheetCheckingTMs(owner, record, expectedFront, expectedBack, stacker);
    }
    bool FlushTransport(int stacker) override { return scanner.FlushTransport(stacker); }

private:
    Scanner& scanner;
    QWidget* owner;
};

// The window exists only between Open and Close, and the pointer itself is the open state. Update
// and Complete do nothing without a window, so a late call after Close is harmless.
class ScanningWindow : public BatchProgress {
public:
    explicit ScanningWindow(QWidget* owner) : owner(owner) {}
    void Open(uint32_t total) override { window = std::make_unique<ScanningProgress>(owner, total); }
    void Update(uint32_t index) override {
        if (window) window->Update(index);
    }
    // Without a window the answer is false and Poll is not called.
    bool StopPressed() override { return window && window->Poll(); }
    void Complete() override {
        if (window) window->Complete();
    }
    // Destroys the window, so the next Open starts with a fresh one.
    void Close() override { window.reset(); }
    // The open window (null between batches), for tests.
    ScanningProgress* Window() const { return window.get(); }

private:
    QWidget* owner;
    std::unique_ptr<ScanningProgress> window;
};
