// The scanner as every procedure's run sees it: the sheet reads and the few transport calls the
// procedures make. `Scanner` is the one implementation on a real connection; the runs take a
// SheetSource and never a Scanner, so they run in tests on a list of sheets. Every failure is a
// false result (or 0): the connection has already shown its message or asked its question.
#pragma once

#include <cstdint>
#include <functional>

#include "drivers/interface/SheetRecord.h"

class QWidget;

class SheetSource {
public:
    virtual ~SheetSource() = default;

    // True to go on, false when the operator cancels "Load sheets and ready the scanner.".
    virtual bool WaitUntilReady() = 0;
    virtual bool SetReady(bool ready) = 0;
    // True when a sheet was read or the operator chose Ignore; stacker 0 leaves the sheet in the
    // transport for a StackSheet after it.
    virtual bool ReadSheet(SheetRecord& record, int stacker) = 0;
    // expectedFront/expectedBack: -1 accepts any timing mark count; a wrong count asks whether
    // to read the sheet again.
    virtual bool ReadSheetCheckingTMs(SheetRecord& record, int expectedFront, int expectedBack, int stacker) = 0;
    virtual bool StackSheet(int stacker) = 0;
    virtual bool FlushTransport(int stacker) = 0;

    // The optional reader the scanner reports (0 when none or on failure).
    virtual int GetReaderOption() = 0;
    virtual bool SetThicknessMode(int mode) = 0;
    virtual bool SetThicknessLimits(int low, int high) = 0;
    virtual bool SetPrintInverted(int mode) = 0;
    virtual bool Print(const char* text, int length, int position) = 0;
    virtual bool Display(const char* text, int length) = 0;  // null text clears the panel
    virtual bool IsDisplayButtonPressed(int button) = 0;

    // Where the windows of the calls above belong and run (their messages and questions, the
    // "Scanning Error" window, a manual feed's "Waiting for sheet..."), for a dialog that drives
    // the calls. SetMessageOwner names the window they belong to and returns the one before, for
    // the dialog to hand back when it goes. RunWindowsThrough is for calls made on a worker
    // thread: each window runs through runner (on the user-interface thread, returning when it
    // has ended), and once stopRequested() is true a manual-feed wait gives up; an empty runner
    // runs them in place again. A source without windows (a list of sheets) keeps neither.
    using WindowRunner = std::function<void(const std::function<void()>& window)>;
    virtual QWidget* SetMessageOwner(QWidget* /*owner*/) { return nullptr; }
    virtual void RunWindowsThrough(WindowRunner /*runner*/, std::function<bool()> /*stopRequested*/) {}
};
