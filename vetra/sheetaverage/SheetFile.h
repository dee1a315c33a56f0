// Sheet files: exactly the bytes of one sheet read record, no header.
#pragma once

#include <string>

#include "drivers/interface/SheetRecord.h"

enum class SheetFileResult { Ok, Missing, CannotOpen, CannotRead, CannotCreate, CannotWrite };

// Reads the first record's worth of bytes (a longer file is accepted, the rest not read). On
// anything but Ok the record is left as it was: the bytes go to a scratch record first.
SheetFileResult LoadSheetFile(const std::string& path, SheetRecord& record);
// Replaces the file in one step (temporary file beside it, then rename): a failed save leaves
// the earlier file whole. CannotCreate when the temporary file cannot be made.
SheetFileResult SaveSheetFile(const std::string& path, const SheetRecord& record);

// "Sheet file \"%s\" does not exist." and the others; empty for Ok.
std::string SheetFileMessage(SheetFileResult result, const std::string& path);
