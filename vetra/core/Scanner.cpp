/*
 * Drives one scanner for a procedure, from opening to closing. Open obtains the driver, sets it up
 * for the configured model and then compares the configured optional reader with what the device
 * reports. The read methods and the thin wrappers work on that same driver pointer, which is
 * borrowed and is null before Open and after Close. Driver errors stop here: Open turns them into
 * a message, and the wrappers turn them into false or 0.
 */
#include "vetra/core/Scanner.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "vetra/core/Configuration.h"
#include "markhub/OMRFactory.h"
#include "vetra/core/ProgramTitle.h"
#include "vetra/core/ScanningDialogs.h"
#include "connection/SheetReading.h"
#include "winkit/ui/WaitDialog.h"

Scanner::Scanner(ProcedureContext& context) : context(context), messageOwner(context.parent) {}

// Returns the owner it replaces, so a caller can put it back afterwards.
QWidget* Scanner::SetMessageOwner(QWidget* owner) {
    QWidget* previous = messageOwner;
    messageOwner = owner;
    return previous;
}

Scanner::~Scanner() { Close(); }

void Scanner::OpenAndSetUp() {
    Configuration& config = *context.configuration;
    const int model = config.ModelIndex();
    // A driver function placed in the context takes precedence, and the factory is then not asked.
    if (context.createDriver)
        driver = context.createDriver(static_cast<Model>(model));
    else
        driver = context.factory->Create(static_cast<Model>(model));
    // Thrown rather than returned, so that a missing driver reaches the same catch in Open as a
    // failed set-up.
    if (!driver) throw OMRScanner::UnexpectedError();

    const ModelSettings& m = config.CurrentModelSettings();
    const PortSettings line{m.baudRate, m.dataBits, m.parity, m.stopBits};
    const int t = m.sheetThickness;
    const SetUpKind setUp = ModelEntryOf(model).setUp;
    switch (setUp) {
    case SetUpKind::Series2:
    case SetUpKind::Series8:
    case SetUpKind::Lucen:
        // These three kinds open with line settings and share one sequence. Series8 adds the
        // manual feed setting, and Lucen adds the read mode and form type.
        driver->Open(m.port, line);
        driver->Display(nullptr, 0);
        driver->FlushTransport(-1);
        if (setUp == SetUpKind::Series8) driver->SetManualFeed(m.feedMode);
        driver->SetThicknessMode(m.thicknessMode);
        driver->SetScanMode(4);
        if (setUp == SetUpKind::Lucen) {
            driver->SetReadMode(m.readMode);
            driver->SetFormType(m.formType);
        }
        driver->SetPrintInverted(0);
        break;
    case SetUpKind::Corvan10:
        // The second argument tells the driver whether a bar code reader is configured; an optical
        // character reader counts as none here.
        driver->OpenUSB(m.port, m.optionalReader == 1);
        driver->FlushTransport(-1);
        // The limits lie two steps either side of the configured thickness, kept within 0..15: 8
        // gives 6 and 10, 1 gives 0 and 3, 15 gives 13 and 15.
        driver->SetThicknessLimits(std::max(t - 2, 0), std::min(t + 2, 15));
        break;
    case SetUpKind::Corvan15And21:
        driver->OpenUSB(m.port, m.optionalReader == 1);
        driver->SuppressHeadBreak(true);
        driver->FlushTransport(-1);
        driver->SetPrePick(m.prePick != 0);
        driver->SetThicknessLimits(std::max(t - 2, 0), std::min(t + 2, 15));
        break;
    }
}

// Needs the driver that OpenAndSetUp left open. A reader that is configured but not confirmed
// costs a message and the reader, not the connection: Open still succeeds.
void Scanner::CheckOptionalReader(QWidget* owner) {
    Configuration& config = *context.configuration;
    const int model = config.ModelIndex();
    const ModelSettings& m = config.CurrentModelSettings();
    const char* warning = nullptr;
    const char* error = nullptr;
    if (m.optionalReader == 1) {
        // Asked of the driver directly, not through the GetReaderOption wrapper, so that a
        // communication error fails Open instead of looking like option 0.
        const int option = driver->GetReaderOption();
        const ReaderCheck check = ModelEntryOf(model).readerCheck;
        if (check == ReaderCheck::TwoChannel) {
            // Only 1 and 2 pass for this kind, so an option of 3 disables the reader here, while
            // the other kinds reject 0 alone.
            if (option != 1 && option != 2)
                warning = "The optional bar code reader was not found.\nThe reader will be disabled.";
        } else if (check == ReaderCheck::USB) {
            if (option == 0)
                warning =
                    "The optional bar code reader was not found or failed to initialize.\n"
                    "The reader will be disabled.";
        } else if (option == 0) {
            warning = "The optional bar code reader was not found.\nThe reader will be disabled.";
        }
    } else if (m.optionalReader == 2 && ModelEntryOf(model).capabilities.opticalCharacterReader) {
        if (driver->GetReaderOption() != 3) {
            warning = "The optical character reader option was not found.\nThe reader will be disabled.";
        } else {
            // Only the reader mode error is absorbed and costs just the reader; another exception
            // passes on to Open and fails it.
            try {
                driver->SetOpticalCharacterReaderMode(m.characterFont, m.spaces != 0, m.inverted != 0);
            } catch (const OMRScanner::SetOpticalCharacterReaderModeError&) {
                error =
                    "Unable to set up the optional optical character reader characteristics.\n"
                    "The reader will be disabled.";
            }
        }
    }
    if (warning) ShowWarning(owner, warning);
    if (error) ShowError(owner, error);
    if (warning || error) config.DisableOptionalReader();
}

bool Scanner::Open(QWidget* owner) {
    // A procedure started from a click that came in during another one's read: asking the
    // factory for a driver would destroy the one that read is using.
    if (ReadInProgress::Active()) return false;
    // Stays up until Open returns, so it is still there while a warning or the failure message is
    // shown.
    WaitDialog notice(owner, QStringLiteral("Initializing scanner..."));
    std::exception_ptr failure;
    try {
        OpenAndSetUp();
        CheckOptionalReader(owner);
        opened = true;
        return true;
    } catch (...) {
        // Kept so that the message can be composed and shown after the handler has ended.
        failure = std::current_exception();
    }
    static const OpenFailureTexts texts{
        "The scanner interface module could not be found or is corrupt. (Open Error Scanner)",
        "Unable to open device %s.\nThe device may not be properly installed or may be in use by another program.",
        "Unable to set up device communication characteristics. (Open DeviceSetupError Scanner)",
        "Error communicating with the scanner (Open DeviceError Scanner).",
        "An unexpected error has occurred in the scanner interface module. (Open UnexpectedError Scanner)",
        "An unexpected error has occurred. (Open Catch-all Scanner)"};
    // The factory may be null when the context supplies its own driver, hence the test before
    // asking for its failure text.
    ShowError(owner, DescribeOpenFailure(failure, texts, context.factory ? context.factory->LastFailureText() : ""));
    return false;
}

void Scanner::Close() {
    if (!driver) return;
    // Goes through the wrapper, so a flush that fails does not prevent the driver from being
    // closed.
    FlushTransport(-1);
    driver->Close();
    // Clearing the pointer makes a second Close, such as the destructor's, do nothing. The driver
    // is not deleted, because the factory or the test owns it.
    driver = nullptr;
    opened = false;
}

bool Scanner::ReadSheet(QWidget* owner, SheetRecord& record, int stacker) {
    if (!driver) return false;
    Configuration& config = *context.configuration;
    SheetReadOptions options;
    options.handFed = config.CurrentModelSettings().feedMode == 1;
    options.owner = owner;
    options.title = QString::fromUtf8(ProgramTitle);
    options.noReadHeadCheck = config.NoReadHeadCheck();
    // The configuration stores the switch negatively and the options positively, hence the
    // negation; noReadHeadCheck above is negative in both.
    options.checkDataLost = !config.NoDataLostCheck();
    options.windowRunner = windowRunner;
    options.stopRequested = stopRequested;
    static const SheetReadTexts texts{
        "The scanner does not support the configured Form Type and/or Read Mode.\nCheck configuration scanning "
        "options. (SetReadModeError ReadSheet Scanner)",
        "An error has occurred in the scanner interface module. (Cause:%s ReadSheet Scanner)",
        "An unexpected error has occurred. (Catch-all ReadSheet Scanner)"};
    // These callbacks capture locals and parameters by reference, so they are valid only during
    // this call.
    SheetReadWindows windows;
    windows.scanningError = [&](const SheetRecord& failed) {
        return context.scanningError ? context.scanningError(owner, driver, failed)
                                     : RunScanningErrorDialog(owner, *driver, failed, config);
    };
    windows.showError = [owner](const std::string& text) { ShowError(owner, text); };
    // Busy: a click that came in while another read was in progress; nothing to report.
    const SheetReadResult result = ReadSheetWithRecovery(*driver, record, stacker, options, texts, windows);
    // An ignored sheet error counts as success, so the caller goes on with the record; every other
    // result is false.
    return result == SheetReadResult::Read || result == SheetReadResult::Ignored;
}

// Both are kept and handed to each later ReadSheet through its options; the runner also serves
// InWindow.
void Scanner::RunWindowsThrough(WindowRunner runner, std::function<bool()> stop) {
    windowRunner = std::move(runner);
    stopRequested = std::move(stop);
}

void Scanner::InWindow(const std::function<void()>& window) {
    if (windowRunner)
        windowRunner(window);
    else
        window();
}

bool Scanner::AskTimingMarkRetry(QWidget* owner, bool back, uint32_t expected, uint32_t actual) {
    // The smaller count is taken from the larger because unsigned subtraction would wrap. Expected
    // 48 and actual 47 give "Front was 1 timing mark short.  Retry?"; an actual 50 gives "2 timing
    // marks long".
    const uint32_t difference = expected > actual ? expected - actual : actual - expected;
    char text[2048];
    std::snprintf(text, sizeof text, "%s was %u timing mark%s %s.  Retry?", back ? "Back" : "Front", difference,
                  difference == 1 ? "" : "s", actual < expected ? "short" : "long");
    return AskYesNo(owner, text);
}

// An expected count of -1 leaves that side unchecked. The front is compared first, so a wrong back
// is asked about only when the front matches or is not checked. The loop has no retry limit: it
// ends when the counts match, the operator answers No or a read fails.
bool Scanner::ReadSheetCheckingTMs(QWidget* owner, SheetRecord& record, int expectedFront, int expectedBack,
                                   int stacker) {
    if (!ReadSheet(owner, record, stacker)) return false;
    for (;;) {
        const uint32_t front = record.Side(SheetRecord::Front).tmCount;
        const uint32_t back = record.Side(SheetRecord::Back).tmCount;
        bool retry;
        if (expectedFront != -1 && front != static_cast<uint32_t>(expectedFront)) {
            // Flushed before the question, so the request goes out whether the operator then
            // retries or gives up.
            FlushTransport(-1);
            retry = AskTimingMarkRetry(owner, false, static_cast<uint32_t>(expectedFront), front);
        } else if (expectedBack != -1 && back != static_cast<uint32_t>(expectedBack)) {
            FlushTransport(-1);
            retry = AskTimingMarkRetry(owner, true, static_cast<uint32_t>(expectedBack), back);
        } else {
            return true;
        }
        if (!retry) return false;
        // Readies the scanner again after the flush. The result is not looked at; the read that
        // follows decides.
        SetReady(true);
        if (!ReadSheet(owner, record, stacker)) return false;
    }
}

// True means that the driver reported ready or that the operator pressed OK; after OK the scanner
// is not asked again here.
bool Scanner::WaitUntilReady(QWidget* owner) {
    bool ready = false;
    try {
        // Caught just below, so having no driver leads to the same prompt as a scanner that is not
        // ready.
        if (!driver) throw OMRScanner::NotOpen();
        driver->SetReady(true);
        ready = driver->IsReady();
    } catch (...) {
        ready = false;
    }
    if (ready) return true;
    return AskOkCancel(owner, "Load sheets and ready the scanner.");
}

// Wrappers: any error at all becomes false (or 0).
#define SCANNER_WRAP(expr, onError)  \
    try {                            \
        if (!driver) return onError; \
        expr;                        \
    } catch (...) {                  \
        return onError;              \
    }

// 0 also stands for no driver or a failed call, so it cannot be told from a device reporting 0.
int Scanner::GetReaderOption() { SCANNER_WRAP(return driver->GetReaderOption(), 0) }
bool Scanner::SetThicknessMode(int mode) { SCANNER_WRAP(driver->SetThicknessMode(mode); return true, false) }
bool Scanner::SetThicknessLimits(int low, int high) {
    SCANNER_WRAP(driver->SetThicknessLimits(low, high); return true, false)
}
bool Scanner::SetPrintInverted(int mode) { SCANNER_WRAP(driver->SetPrintInverted(mode); return true, false) }
bool Scanner::SetReady(bool ready) { SCANNER_WRAP(driver->SetReady(ready); return true, false) }
bool Scanner::Print(const char* text, int length, int position) {
    SCANNER_WRAP(driver->Print(text, length, position); return true, false)
}
bool Scanner::StackSheet(int stacker) { SCANNER_WRAP(driver->StackSheet(stacker); return true, false) }
bool Scanner::FlushTransport(int stacker) { SCANNER_WRAP(driver->FlushTransport(stacker); return true, false) }
bool Scanner::Display(const char* text, int length) { SCANNER_WRAP(driver->Display(text, length); return true, false) }
// False means not pressed, no driver or a failed call alike, so a polling loop needs another way
// to end.
bool Scanner::IsDisplayButtonPressed(int button) { SCANNER_WRAP(return driver->IsDisplayButtonPressed(button), false) }
#undef SCANNER_WRAP
