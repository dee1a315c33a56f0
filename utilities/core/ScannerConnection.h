// One operation's connection to the scanner: a driver from the factory, opened on the
// configured port's four controller lines, closed when the operation ends (also by an error).
#pragma once

#include "drivers/interface/OMRScanner.h"
#include "drivers/interface/ScannerController.h"

struct UtilityContext;

class ScannerConnection {
public:
    // Controller indices of GetController.
    enum : int { Bed = 0, TopHead = 1, BottomHead = 2, Printer = 3 };

    ScannerConnection(UtilityContext& context, bool flushAtOpen, bool flushAtClose);
    ~ScannerConnection();
    ScannerConnection(const ScannerConnection&) = delete;
    ScannerConnection& operator=(const ScannerConnection&) = delete;

    OMRScanner& Driver() { return *driver; }
    ScannerController& Controller(int index);
    // Flushes when asked to (ignoring its failure), then closes the driver; runs once.
    void Close();

private:
    OMRScanner* driver = nullptr;
    bool flushAtClose;
};
