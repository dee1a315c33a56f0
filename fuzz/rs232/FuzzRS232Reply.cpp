// Arbitrary line bytes through the reply reader and the sheet decoder: errors are fine,
// crashes and overruns are not.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "drivers/serial/rs232/ReplyReader.h"
#include "drivers/serial/rs232/SheetDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> reply(rs232::SheetReplyCapacity);
    static auto record = std::make_unique<SheetRecord>();

    // The first byte picks a reply buffer size, so short buffers get their share.
    size_t capacity = reply.size();
    if (size > 0) {
        const size_t sizes[] = {reply.size(), 50, 6, 3, 1, 0, 10, 49};
        capacity = sizes[data[0] & 7];
        ++data;
        --size;
    }
    uint8_t status[rs232::FullStatusLength] = {};
    std::memcpy(status, data, size < sizeof status ? size : sizeof status);

    MemoryByteSource source(data, size, "fuzz");
    for (int replies = 0; replies < 4; ++replies) {
        size_t count = 0;
        try {
            count = rs232::DecodeReply(source, reply.data(), capacity, 100);
        } catch (const OMRScanner::Error&) {
            break;  // cut short or endless
        }
        if (count > capacity) __builtin_trap();
        record->Clear();
        try {
            rs232::DecodeSheetReply(reply.data(), count, status, *record);
        } catch (const OMRScanner::ImageError&) {
            continue;
        }
        for (const SheetSide& side : record->sides)
            if (side.tmCount > SheetSide::MaxTMs || side.dataLost >= SheetSide::RowBytes) __builtin_trap();
        if (record->optionTextLength < 1 || record->optionTextLength > SheetRecord::OptionTextSize) __builtin_trap();
        if (record->optionText[record->optionTextLength - 1] != '\0') __builtin_trap();
    }
    return 0;
}
