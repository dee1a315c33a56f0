// CRC-32 accumulator (reflected polynomial 0xEDB88320, initial register all ones,
// final inversion): the check of the diagnostics program's configuration file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "winkit/core/WinkitCoreExport.h"

class WINKIT_EXPORT CRC32 {
public:
    // Register left by a block followed by its own CRC, least significant byte first.
    static constexpr uint32_t GoodResidue = 0xDEBB20E3u;

    CRC32();

    void PreCondition();
    void Accumulate(uint8_t byte);
    void Accumulate(const void* data, size_t length);

    uint32_t GetResidue() const;
    uint32_t GetCRC() const;
    uint32_t GetByteReversedCRC() const;
    bool IsGoodResidue() const;

private:
    static const std::array<uint32_t, 256> CRC32Table;
    uint32_t m_register;
};
