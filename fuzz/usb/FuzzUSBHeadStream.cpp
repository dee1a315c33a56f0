// Any bytes a read head might send, arriving in any pieces: the end-of-data check after each
// piece, the pad byte trim and the decoding into a side must stay inside their buffers and
// keep the record's invariants. The reader text decoding gets the same input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drivers/interface/SheetRecord.h"
#include "drivers/usb/USBLinkBytes.h"
#include "drivers/usb/USBSheetDecoding.h"

namespace {
constexpr size_t HeadBufferSize = 32768;  // as the driver's
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int readMode = data[0] % 5;
    const bool nZeb = (data[0] & 0x80) != 0;
    const uint8_t pieceSeed = data[1];
    data += 2;
    size -= 2;

    // The sheet read loop: take whatever arrived, then look for the end of the stream.
    std::vector<uint8_t> buffer(HeadBufferSize);
    size_t count = 0;
    size_t at = 0;
    bool done = false;
    unsigned piece = pieceSeed;
    while (at < size && !done) {
        piece = piece * 1103515245u + 12345u;
        size_t n = 1 + (piece >> 16) % 97;
        if (n > size - at) n = size - at;
        if (n > HeadBufferSize - count) n = HeadBufferSize - count;
        std::memcpy(buffer.data() + count, data + at, n);
        count += n;
        at += n;
        if (nZeb) {
            const size_t before = count;
            done = USBLink::StripEndOfDataMarker(buffer.data(), count);
            if (done && (before - count != USBLink::EndOfDataLength)) abort();
        }
        if (count == HeadBufferSize) break;  // a full buffer takes no more
    }
    if (count > HeadBufferSize) abort();

    for (int head = 0; head < 2; ++head) {
        const size_t trimmed = USBSheet::TrimPadByte(buffer.data(), count, readMode, head);
        if (trimmed > count || count - trimmed > 1) abort();
        SheetSide side{};
        USBSheet::DecodeHeadStream(buffer.data(), trimmed, readMode, side);
        if (side.tmCount > SheetSide::MaxTMs || side.dataLost >= SheetSide::RowBytes) abort();
        const size_t levels = readMode == USBSheet::Packed ? 2 * trimmed : readMode == USBSheet::OneByte ? trimmed : 0;
        if (levels / SheetSide::RowBytes <= SheetSide::MaxTMs && side.tmCount != levels / SheetSide::RowBytes) abort();
    }

    SheetRecord record{};
    const size_t readerCount = size < 256 ? size : 256;  // the driver's reader buffer
    USBSheet::DecodeOptionText(data, readerCount, record);
    if (record.optionTextLength < 1 || record.optionTextLength > SheetRecord::OptionTextSize) abort();
    if (record.optionText[record.optionTextLength - 1] != '\0') abort();
    return 0;
}
