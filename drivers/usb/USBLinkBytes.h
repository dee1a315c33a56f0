// The bytes and command numbers of the USB controller link, shared by the link, the driver
// and the tools that look at head streams.
#pragma once

#include <cstddef>
#include <cstdint>

namespace USBLink {
inline constexpr uint8_t CommandPrefix = 0x1E;
inline constexpr uint8_t Ack = 0xC6;
inline constexpr uint8_t Nak = 0xD5;
inline constexpr uint8_t EndOfOperation = 0xCD;
inline constexpr size_t EndOfDataZeros = 24;  // the end-of-data marker: 24 zero bytes, then 0xCD
inline constexpr size_t EndOfDataLength = EndOfDataZeros + 1;

inline constexpr uint8_t SetAddressCommand = 1;
inline constexpr uint8_t ReadRegisterCommand = 2;
inline constexpr uint8_t ReadMemoryCommand = 3;
inline constexpr uint8_t WriteRegistersCommand = 4;
inline constexpr uint8_t WriteMemoryCommand = 5;
inline constexpr uint8_t ExecuteCommand = 6;

inline constexpr int EarlierBoardBaudIndex = 7;  // 76800
inline constexpr int NZebBaudIndex = 9;          // 153600

// True when the last 25 bytes of data[0..count) are the N-ZEB end-of-data marker; count is
// then reduced by the marker's length. Pure, so the stream decoding can be tested alone.
bool StripEndOfDataMarker(const uint8_t* data, size_t& count);
}  // namespace USBLink
