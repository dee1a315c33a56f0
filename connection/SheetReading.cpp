/*
 * Runs a sheet read to its final result and turns the driver's exceptions into results and texts.
 * ReadSheetWithRecovery takes the process-wide read slot, then loops: a pass installs the wait
 * callback for a hand-fed sheet, reads, and sorts what was thrown into a message that ends the
 * read or a question to the operator, whose Retry starts the next pass. Its windows go through one
 * helper, so the same loop serves the user-interface thread and a worker. DescribeOpenFailure does
 * similar sorting for errors of opening.
 */
#include "connection/SheetReading.h"

#include <atomic>
#include <cstdio>

#include "winkit/ui/DebugWnd.h"
#include "markhub/OMRFactory.h"

namespace {

std::atomic<int> readsInProgress{0};  // a read may run on a worker thread

// The text is used as a printf format and must hold a single "%s"; a result longer than 2047
// characters is cut.
std::string Formatted(const std::string& format, const char* text) {
    char buffer[2048];
    std::snprintf(buffer, sizeof buffer, format.c_str(), text);
    return buffer;
}

void LogDetail(const char* what, const OMRScanner::Error& e) {
    if (*e.Detail()) DebugWnd("%s: %s (%s)", what, e.message, e.Detail());
}

}  // namespace

ReadInProgress::ReadInProgress() {
    int none = 0;
    // Only a change from 0 to 1 succeeds, in one atomic step, so of two threads arriving together
    // one gets the slot.
    acquired = readsInProgress.compare_exchange_strong(none, 1);
}

ReadInProgress::~ReadInProgress() {
    // A refused guard leaves the count alone; lowering it would free the slot while the first read
    // still runs.
    if (acquired) --readsInProgress;
}

bool ReadInProgress::Active() { return readsInProgress > 0; }

SheetReadResult ReadSheetWithRecovery(OMRScanner& driver, SheetRecord& record, int stacker,
                                      const SheetReadOptions& options, const SheetReadTexts& texts,
                                      const SheetReadWindows& windows) {
    // Held through the error windows and retries as well, so a click handled meanwhile gets Busy.
    ReadInProgress guard;
    if (!guard.Acquired()) {
        DebugWnd("%s", "sheet read refused: another read is in progress");
        return SheetReadResult::Busy;
    }
    // A runner must return only after the window has ended: the functions passed to it write to
    // locals here, such as choice.
    const auto inWindow = [&options](const std::function<void()>& window) {
        if (options.windowRunner)
            options.windowRunner(window);
        else
            window();
    };
    const auto stopped = [&options] { return options.stopRequested && options.stopRequested(); };
    for (;;) {
        std::string failure;
        bool documentError = false;
        try {
            // However the read ends, the waiting window goes with it: a read that ends with an
            // error never reports WaitEnds.
            struct CloseWaiting {
                std::function<void()> close;
                ~CloseWaiting() {
                    if (close) close();
                }
            } waiting;
            if (options.handFed) {
                inWindow([&options] { WaitingForSheet::SetOwner(options.owner, options.title); });
                // The destructor runs while an exception unwinds, before the catch blocks below,
                // so the waiting window is gone when "Scanning Error" opens.
                waiting.close = [&inWindow] { inWindow([] { WaitingForSheet::Close(); }); };
                if (options.windowRunner) {
                    driver.SetWaitCallback(
                        [runner = options.windowRunner, stop = options.stopRequested](int32_t* state) {
                            if (state && *state == WaitGoesOn && stop && stop()) return false;
                            bool goOn = true;
                            runner([&] { goOn = WaitingForSheet::Callback(state); });
                            return goOn;
                        });
                } else {
                    driver.SetWaitCallback(&WaitingForSheet::Callback);
                }
            }
            driver.ReadSheet(&record, stacker, options.noReadHeadCheck);
            // Thrown inside the try, so lost data on either side takes the same Retry, Ignore or
            // Abort path as the driver's own document errors.
            if (options.checkDataLost &&
                (record.Side(SheetRecord::Front).dataLost != 0 || record.Side(SheetRecord::Back).dataLost != 0))
                throw OMRScanner::DocumentReadError();
            return SheetReadResult::Read;
        } catch (const OMRScanner::DocumentReadAborted&) {
            // A wait the caller's own Stop ended is no scanning error.
            if (stopped()) return SheetReadResult::Stopped;
            documentError = true;
        } catch (const OMRScanner::DocumentReadError&) {
            documentError = true;
        } catch (const OMRScanner::SetReadModeError&) {
            failure = texts.unsupportedMode;
        } catch (const OMRScanner::Error& e) {
            LogDetail("sheet read", e);
            failure = Formatted(texts.driverErrorFormat, e.message);
        } catch (...) {
            failure = texts.unexpected;
        }
        if (!documentError) {
            if (windows.showError) inWindow([&] { windows.showError(failure); });
            return SheetReadResult::Failed;
        }
        // Stays Abort when the program hands in no "Scanning Error" window.
        ScanningErrorChoice choice = ScanningErrorAbort;
        if (windows.scanningError) inWindow([&] { choice = windows.scanningError(record); });
        if (choice == ScanningErrorIgnore) return SheetReadResult::Ignored;
        if (choice == ScanningErrorAbort) {
            record.Clear();
            return SheetReadResult::Aborted;
        }
        try {
            driver.SetReady(true);  // Retry, for as long as the operator keeps choosing it
        } catch (...) {
        }
    }
}

std::string DescribeOpenFailure(std::exception_ptr failure, const OpenFailureTexts& texts,
                                const std::string& factoryReason) {
    // Rethrowing lets the catch clauses sort by type. Derived classes must stay above their bases,
    // or DeviceError would take the setup errors too.
    try {
        if (failure) std::rethrow_exception(failure);
        return texts.other;
    } catch (const OMRFactory::Error&) {
        if (!factoryReason.empty()) DebugWnd("driver module: %s", factoryReason.c_str());
        return texts.factory;
    } catch (const OMRScanner::DeviceOpenError& e) {
        return Formatted(texts.deviceOpenFormat, e.device);
    } catch (const OMRScanner::DeviceSetupError& e) {
        LogDetail("open", e);
        return texts.deviceSetup;
    } catch (const OMRScanner::DeviceError& e) {
        LogDetail("open", e);
        return texts.device;
    } catch (const OMRScanner::UnexpectedError& e) {
        LogDetail("open", e);
        return texts.unexpected;
    } catch (const OMRScanner::Error& e) {
        LogDetail("open", e);
        return texts.other;
    } catch (...) {
        return texts.other;
    }
}
