// Which part of the scanner a driver error is about, told to the operator in one line under the
// message box's text: the link errors name the device of the controller they met, and the
// connection opened last says which controller sits on that device. Every failure report of
// the program (tables, workers, the editor) takes its line from here.
#pragma once

#include <exception>
#include <string>

#include "drivers/interface/OMRScanner.h"

namespace ControllerLinks {
// The four links of the connection being opened, bed first, from the first port on: what the
// lines name. Called by every connection before it opens its driver.
void Remember(int firstPort);
}  // namespace ControllerLinks

// A controller that does not answer: no acknowledgement of a command (the N-ZEB board), no end
// of an operation, no reply byte in time. Reported as the link failure it is, with the device
// errors, wherever an operation has a row for those.
bool IsUnanswered(const OMRScanner::Error& error);

// "The top read head controller (COM4) does not answer: command 2Ah not acknowledged within
// 200 ms." for an error that names a controller's link, the controller a read head's
// unconfirmed download names, or the controllers of a sheet read; empty for any other error.
std::string ControllerFailureLine(const std::exception_ptr& error);
