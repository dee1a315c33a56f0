// The Corvan 15/16 USB driver module.
#include <new>

#include "drivers/module/ModuleVersion.h"
#include "drivers/usb/USBScannerDriver.h"

CORVAN_MODULE_VERSION(CORVAN_MODULE_VERSION_TEXT);

CORVAN_MODULE_ENTRY { return new (std::nothrow) Corvan15USB(); }
