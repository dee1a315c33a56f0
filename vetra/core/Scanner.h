// A procedure's scoped connection to one scanner driver: open and set up for the configured
// model, read sheets with one fixed error policy, close on leaving scope. No driver error ever
// passes through a Scanner to its caller: Open and ReadSheet show one message and return false,
// the wrappers return false (or 0). It is the procedures' SheetSource: their runs take it as
// that, and its messages belong to the message owner (the procedure's parent window unless a
// dialog that drives the run names itself).
#pragma once

#include <cstdint>
#include <functional>

#include "drivers/interface/OMRScanner.h"
#include "vetra/core/ProcedureContext.h"
#include "vetra/core/SheetSource.h"

class QWidget;

class Scanner : public SheetSource {
public:
    explicit Scanner(ProcedureContext& context);
    ~Scanner() override;  // Close()
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // Obtains a driver for the configured model, opens it on the configured port and brings it
    // into the configured state; checks the optional reader (a missing one is switched off in
    // the live configuration). False after a message box.
    bool Open(QWidget* owner);
    // Flushes the transport and closes the driver; the driver object stays the factory's.
    void Close();
    bool IsOpen() const { return opened; }

    // Where the windows ReadSheet raises run: in place until a runner is installed (SheetSource).
    void RunWindowsThrough(WindowRunner runner, std::function<bool()> stopRequested) override;

    // The window the SheetSource calls' messages and questions belong to (SheetSource); the
    // procedure's parent window at first.
    QWidget* SetMessageOwner(QWidget* owner) override;
    QWidget* MessageOwner() const { return messageOwner; }

    // SheetSource, with the message owner's windows.
    bool ReadSheet(SheetRecord& record, int stacker) override { return ReadSheet(messageOwner, record, stacker); }
    bool ReadSheetCheckingTMs(SheetRecord& record, int expectedFront, int expectedBack, int stacker) override {
        return ReadSheetCheckingTMs(messageOwner, record, expectedFront, expectedBack, stacker);
    }
    bool WaitUntilReady() override { return WaitUntilReady(messageOwner); }

    // The same with the windows of a given owner. ReadSheet: true when a sheet was read or the
    // operator chose Ignore; Abort clears the whole record.
    bool ReadSheet(QWidget* owner, SheetRecord& record, int stacker);
    // expectedFront/expectedBack: -1 accepts any timing mark count.
    bool ReadSheetCheckingTMs(QWidget* owner, SheetRecord& record, int expectedFront, int expectedBack, int stacker);
    // True to go on, false when the operator cancels.
    bool WaitUntilReady(QWidget* owner);
    // "Front was 2 timing marks short.  Retry?" and the like; true for Yes.
    bool AskTimingMarkRetry(QWidget* owner, bool back, uint32_t expected, uint32_t actual);

    // Thin wrappers: the driver's result, or false / 0 when it raises any error.
    int GetReaderOption() override;
    bool SetThicknessMode(int mode) override;
    bool SetThicknessLimits(int low, int high) override;
    bool SetPrintInverted(int mode) override;
    bool SetReady(bool ready) override;
    bool Print(const char* text, int length, int position) override;
    bool StackSheet(int stacker) override;
    bool FlushTransport(int stacker) override;
    bool Display(const char* text, int length) override;  // null text clears the panel
    bool IsDisplayButtonPressed(int button) override;

    // The open driver, for procedures that need an operation without a wrapper (null when closed).
    // Such callers catch OMRScanner::Error themselves.
    OMRScanner* Driver() const { return driver; }
    ProcedureContext& Context() const { return context; }

private:
    void OpenAndSetUp();
    void CheckOptionalReader(QWidget* owner);

    ProcedureContext& context;
    void InWindow(const std::function<void()>& window);

    OMRScanner* driver = nullptr;
    bool opened = false;
    QWidget* messageOwner;
    WindowRunner windowRunner;
    std::function<bool()> stopRequested;
};
