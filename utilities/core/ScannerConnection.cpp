/*
 * Opens a driver for the configured model and port and closes it again however the operation ends.
 * The constructor opens and, if asked, flushes; Controller hands out links while the driver is
 * held.
 */
#include "utilities/core/ScannerConnection.h"

#include "utilities/core/ControllerFailure.h"
#include "utilities/core/UtilityContext.h"

ScannerConnection::ScannerConnection(UtilityContext& context, bool flushAtOpen, bool flushAtClose)
    : flushAtClose(flushAtClose) {
    OMRScanner* created = context.CreateDriver(context.settings.model);
    if (!created) throw OMRScanner::UnexpectedError();
    ControllerLinks::Remember(context.settings.port);
    created->OpenUSB(context.settings.port, false);
    driver = created;
    try {
        if (flushAtOpen) driver->FlushTransport(-1);
    } catch (...) {
        // A constructor that throws gets no destructor call, so the open driver is closed here.
        Close();
        throw;
    }
}

ScannerConnection::~ScannerConnection() { Close(); }

ScannerController& ScannerConnection::Controller(int index) {
    if (!driver) throw OMRScanner::NotOpen();
    ScannerController* link = driver->GetController(index);
    if (!link) throw OMRScanner::UnexpectedError();
    return *link;
}

void ScannerConnection::Close() {
    if (!driver) return;
    OMRScanner* closing = driver;
    // Cleared before the flush and the close, so a second call returns at once.
    driver = nullptr;
    if (flushAtClose) {
        try {
            closing->FlushTransport(-1);
        } catch (...) {
        }
    }
    closing->Close();
}
