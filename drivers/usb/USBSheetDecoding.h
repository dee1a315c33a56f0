// Turning what the read heads and the bar code reader delivered during a sheet read into
// the sheet record. Pure functions: no ports, so they can be tested and fuzzed alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drivers/interface/SheetRecord.h"

namespace USBSheet {

// Read modes of the USB family.
enum ReadMode : int {
    NoHeads = 0,
    Packed = 1,   // both heads, two 4-bit levels per byte
    OneByte = 2,  // both heads, one byte per cell
    TopOnly = 3,
    BottomOnly = 4,
};

// The heads close a stream with a pad byte 0 after the data; head is 0 top, 1 bottom.
// Returns the count without it.
size_t TrimPadByte(const uint8_t* data, size_t count, int readMode, int head);

// Places the levels of one head's stream into a cleared side: two per byte (high nibble first)
// in read mode 1, one per byte in read mode 2, none in the other modes.
void DecodeHeadStream(const uint8_t* data, size_t count, int readMode, SheetSide& side);

// The reader's text: fields end with CR LF, each replaced by one NUL; text after the last CR LF
// is dropped; a final NUL closes the list.
void DecodeOptionText(const uint8_t* data, size_t count, SheetRecord& record);

}  // namespace USBSheet
