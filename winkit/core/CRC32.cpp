/*
 * Computes a CRC-32 byte by byte through a table built at compile time. Accumulate updates the
 * register and the getters only read it, so data may still be added after a result was taken;
 * PreCondition starts a new block.
 */
#include "winkit/core/CRC32.h"

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit) r = (r & 1u) ? (r >> 1) ^ 0xEDB88320u : r >> 1;
        table[i] = r;
    }
    return table;
}

}  // namespace

// constinit rules out run-time initialization, so static objects elsewhere can use the table.
constinit const std::array<uint32_t, 256> CRC32::CRC32Table = MakeTable();

CRC32::CRC32() { PreCondition(); }

void CRC32::PreCondition() { m_register = 0xFFFFFFFFu; }

void CRC32::Accumulate(uint8_t byte) { m_register = (m_register >> 8) ^ CRC32Table[(m_register ^ byte) & 0xFFu]; }

void CRC32::Accumulate(const void* data, size_t length) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < length; ++i) Accumulate(p[i]);
}

uint32_t CRC32::GetResidue() const { return m_register; }

uint32_t CRC32::GetCRC() const { return ~m_register; }

// 0x12345678 becomes 0x78563412.
uint32_t CRC32::GetByteReversedCRC() const {
    const uint32_t c = GetCRC();
    return (c >> 24) | ((c >> 8) & 0x0000FF00u) | ((c << 8) & 0x00FF0000u) | (c << 24);
}

bool CRC32::IsGoodResidue() const { return m_register == GoodResidue; }
