// What a procedure started from the main menu receives. Procedures run synchronously on the
// user-interface thread, one at a time, so the context is never shared between threads.
#pragma once

#include <functional>
#include <string>

#include "OMRScanner.h"

class QWidget;
class OMRFactory;
class Configuration;

// Set once from the command line and never changed. Manufacturing mode implies maintenance mode.
struct ProgramModes {
    bool manufacturing = false;
    bool maintenance = false;

    // "/MFG" or "/MAINT" anywhere in the command line, in any case.
    static ProgramModes FromCommandLine(const std::string& commandLine);
};

// Outcome of the "Scanning Error" dialog.
enum ScanningErrorChoice : int { ScanningErrorAbort = -1, ScanningErrorIgnore = 0, ScanningErrorRetry = 1 };

struct VetraContext {
    QWidget* parent = nullptr;           // the main window (owner of every dialog)
    Configuration* configuration = nullptr;  // the live configuration
    OMRFactory* factory = nullptr;       // the program-wide driver factory
    ProgramModes modes;
    std::string rootDirectory;           // scanner root directory, ends in '/'

    // Where Scanner gets its drivers: the factory unless a test puts a driver of its own here.
    // The returned driver is owned by the factory (or the test), never by the caller.
    std::function<OMRScanner*(Model)> createDriver;

    // The "Scanning Error" dialog; empty means the real dialog. Tests script the choice here.
    std::function<ScanningErrorChoice(QWidget* owner, OMRScanner* driver, const SheetRecord& record)>
        scanningError;

    bool IsManufacturingMode() const { return modes.manufacturing; }
    bool IsMaintenanceMode() const { return modes.maintenance; }
};

// Menu commands implemented by the procedure libraries. The main window calls them with the
// directory of the program as the current directory; each reports its own failures.
void RunSheetImage(VetraContext& context);        // "Sheet &Image"
void RunReadVerification(VetraContext& context);  // "Read &Verification..."
