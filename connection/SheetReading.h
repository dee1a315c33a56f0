// The program-neutral scanner connection policy: one sheet read at a time in the program, the
// read with its Retry / Ignore / Abort recovery, and the texts of failures. The programs hand in
// their own texts and windows; no driver error passes through to a procedure.
#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <string>

#include "drivers/interface/OMRScanner.h"
#include "connection/ScanningWindows.h"

class QWidget;

// Held while a sheet read is in progress. The windows a read shows process events, so a click
// may try to start another read (or open another connection, whose factory call would destroy
// the driver in use): such a second attempt finds the guard not acquired and must leave the
// driver alone.
class ReadInProgress {
public:
    ReadInProgress();
    ~ReadInProgress();
    ReadInProgress(const ReadInProgress&) = delete;
    ReadInProgress& operator=(const ReadInProgress&) = delete;
    // False when another read was already in progress.
    bool Acquired() const { return acquired; }
    // Whether any read is in progress now.
    static bool Active();

private:
    bool acquired;
};

// How the program reads a sheet.
struct SheetReadOptions {
    bool handFed = false;          // show "Waiting for sheet..." through the wait callback
    QWidget* owner = nullptr;      // over this window
    QString title;                 // captioned with the program's title
    bool noReadHeadCheck = false;  // passed to the driver
    bool checkDataLost = true;     // a data-lost count makes the read a document read error
    // Where the read's windows run (the waiting window, the messages, "Scanning Error"): in
    // place when empty. A read on a worker thread hands in a runner that runs each on the
    // user-interface thread and returns once it has ended.
    std::function<void(const std::function<void()>& window)> windowRunner;
    // Once true, a hand-fed wait gives up, and a read that ends aborted is no scanning error.
    std::function<bool()> stopRequested;
};

// What the program says when a read ends without a sheet (other than through Abort).
struct SheetReadTexts {
    std::string unsupportedMode;    // SetReadModeError
    std::string driverErrorFormat;  // any other OMRScanner::Error; "%s" takes its message
    std::string unexpected;         // anything else
};

// The program's parts of a read: its "Scanning Error" window (the choice for a record) and its
// error message box.
struct SheetReadWindows {
    std::function<ScanningErrorChoice(const SheetRecord& record)> scanningError;
    std::function<void(const std::string& text)> showError;
};

enum class SheetReadResult { Read, Ignored, Aborted, Failed, Stopped, Busy };

// Reads one sheet: a document read error opens the "Scanning Error" window, Retry readies the
// scanner and reads again (for as long as the operator keeps choosing it), Ignore keeps what
// was read, Abort clears the whole record; any other error shows one message. Stopped when the
// caller's stop request ended the read. Busy (and no driver call at all) when another read is
// in progress.
SheetReadResult ReadSheetWithRecovery(OMRScanner& driver, SheetRecord& record, int stacker,
                                      const SheetReadOptions& options, const SheetReadTexts& texts,
                                      const SheetReadWindows& windows);

// The failure texts of opening a connection, tried in this order by the error's class.
struct OpenFailureTexts {
    std::string factory;           // OMRFactory::Error
    std::string deviceOpenFormat;  // OMRScanner::DeviceOpenError; "%s" takes its device text
    std::string deviceSetup;       // OMRScanner::DeviceSetupError
    std::string device;            // any other OMRScanner::DeviceError
    std::string unexpected;        // OMRScanner::UnexpectedError
    std::string other;             // anything else (other OMRScanner errors included)
};

// The text for a failure of opening, and what the message leaves unsaid (the loader's reason
// from `factoryReason`, or the error's detail) written to the debug log.
std::string DescribeOpenFailure(std::exception_ptr failure, const OpenFailureTexts& texts,
                                const std::string& factoryReason = {});
