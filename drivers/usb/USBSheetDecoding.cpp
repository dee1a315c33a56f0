/*
 * Turns the raw bytes gathered during a sheet read into the fields of a sheet record. A head's
 * stream first loses its end marker, where the board sends one, then a possible pad byte, and is
 * then split into rows of levels. The reader's text becomes a list of NUL-ended fields. The
 * functions keep no state between calls.
 */
#include "drivers/usb/USBSheetDecoding.h"

#include <cstring>

#include "drivers/usb/USBLinkBytes.h"

namespace USBSheet {

// A trailing zero may be a real level, so the two-head modes drop it only when it is one byte past
// whole rows: in OneByte mode 49 bytes become 48, while 48 stay 48. The single-head modes have no
// such length test.
size_t TrimPadByte(const uint8_t* data, size_t count, int readMode, int head) {
    if (count == 0 || data[count - 1] != 0) return count;
    switch (readMode) {
    case Packed: return count % 24 == 1 ? count - 1 : count;
    case OneByte: return count % 48 == 1 ? count - 1 : count;
    case TopOnly: return head == 0 ? count - 1 : count;
    case BottomOnly: return head == 1 ? count - 1 : count;
    default: return count;
    }
}

namespace {

struct LevelPlacer {
    SheetSide& side;
    size_t levels = 0;

    // Levels beyond MaxTMs rows are counted but not stored, which keeps the write inside the
    // array.
    void Put(uint8_t level) {
        const size_t row = levels / SheetSide::RowBytes;
        if (row < SheetSide::MaxTMs) side.rows[row][levels % SheetSide::RowBytes] = level;
        ++levels;
    }
    // Only whole rows count. With rows of 48, 100 levels give tmCount 2 and dataLost 4.
    void Finish() {
        const size_t rows = levels / SheetSide::RowBytes;
        side.tmCount = static_cast<uint32_t>(rows < SheetSide::MaxTMs ? rows : SheetSide::MaxTMs);
        side.dataLost = static_cast<uint32_t>(levels % SheetSide::RowBytes);
    }
};

}  // namespace

void DecodeHeadStream(const uint8_t* data, size_t count, int readMode, SheetSide& side) {
    if (readMode != Packed && readMode != OneByte) return;
    LevelPlacer placer{side};
    for (size_t i = 0; i < count; ++i) {
        if (readMode == Packed) {
            // The high half comes first: 0x3A gives level 3, then 10.
            placer.Put(static_cast<uint8_t>(data[i] >> 4));
            placer.Put(static_cast<uint8_t>(data[i] & 0x0F));
        } else {
            placer.Put(data[i]);
        }
    }
    placer.Finish();
}

// "AB\r\nCD\r\nEF" becomes AB, NUL, CD, NUL; EF is wiped and the length is 7, counting one closing
// NUL. Empty input gives length 1.
void DecodeOptionText(const uint8_t* data, size_t count, SheetRecord& record) {
    char* out = record.optionText;
    const size_t capacity = SheetRecord::OptionTextSize;
    size_t written = 0;  // bytes placed in the text
    size_t kept = 0;     // bytes up to and including the NUL of the last complete field
    for (size_t i = 0; i < count && written < capacity - 1; ++i) {
        if (data[i] == '\r' && i + 1 < count && data[i + 1] == '\n') {
            out[written++] = '\0';
            kept = written;
            ++i;
        } else {
            out[written++] = static_cast<char>(data[i]);
        }
    }
    // Text after the last CR LF is not part of the list.
    std::memset(out + kept, 0, capacity - kept);
    record.optionTextLength = static_cast<uint32_t>(kept + 1);
}

}  // namespace USBSheet

// Looks for a run of zeros closed by the end byte at the very end of the data. count changes only
// on a match, and the length test keeps the pointer from going before the buffer.
bool USBLink::StripEndOfDataMarker(const uint8_t* data, size_t& count) {
    if (count < EndOfDataLength) return false;
    const uint8_t* marker = data + count - EndOfDataLength;
    if (marker[EndOfDataZeros] != EndOfOperation) return false;
    for (size_t i = 0; i < EndOfDataZeros; ++i)
        if (marker[i] != 0) return false;
    count -= EndOfDataLength;
    return true;
}
