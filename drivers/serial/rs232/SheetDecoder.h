// Turns a decoded sheet reply into a SheetRecord: 'a', 'b' and 'c' switch between the
// front digits, back digits and option data; digits are uppercase hexadecimal levels in
// rows of 48; option fields end with 'd'.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drivers/interface/SheetRecord.h"

namespace rs232 {

inline constexpr size_t SideSectionCapacity = 16384;
inline constexpr size_t OptionSectionCapacity = 256;
inline constexpr size_t FullStatusLength = 50;
inline constexpr size_t SheetReplyCapacity = 32768;

// Fills the record's sides, option text and (when a 50-byte full status is given) the
// thickness. Expects a cleared record. Throws OMRScanner::ImageError at the first digit
// of a complete row that is not one of "0123456789ABCDEF"; what came before stays.
void DecodeSheetReply(const uint8_t* reply, size_t count, const uint8_t* fullStatus, SheetRecord& record);

// Thickness from full status bytes 24 and 25 (low nibbles, high first).
inline uint32_t ThicknessFromStatus(const uint8_t* fullStatus) {
    return static_cast<uint32_t>((fullStatus[24] & 0x0F) << 4 | (fullStatus[25] & 0x0F));
}

}  // namespace rs232
