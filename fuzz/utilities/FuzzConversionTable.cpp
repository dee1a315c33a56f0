// Four arbitrary deck records (any byte in any reading), the head, and a thickness pair: the
// arithmetic either refuses them with its own errors or builds tables whose every block holds
// only its own cell's levels.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "utilities/calibration/CalibrationMath.h"

using namespace Calibration;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t RecordBytes = DeckTMs * RowBytes;
    if (size < 3) return 0;
    const Head head = data[0] & 1 ? Head::Bottom : Head::Top;
    try {
        BuildThicknessTable(data[1], data[2]);
    } catch (const Utilities::RangeError&) {
    }
    data += 3;
    size -= 3;
    static SheetSide sides[4];
    for (int k = 0; k < 4; ++k) {
        std::memset(&sides[k], 0, sizeof sides[k]);
        sides[k].tmCount = DeckTMs;
        const size_t offset = k * RecordBytes;
        if (offset < size) std::memcpy(sides[k].rows, data + offset, std::min(RecordBytes, size - offset));
    }
    try {
        CheckSheetFormat(sides[0], head);
    } catch (const Utilities::SheetFormatError&) {
    }
    const DeckRows averaged = AverageRecords({&sides[0], &sides[1], &sides[2], &sides[3]});
    ConversionTable table;
    try {
        table = BuildConversionTable(averaged, head);
    } catch (const Utilities::SeparationError& e) {
        if (e.cell < 0 || e.cell >= CellCount || (e.selector != 0 && e.selector != 1)) std::abort();
        return 0;
    }
    for (int c = 0; c < CellCount; ++c) {
        int previous = 0;
        for (int v = 0; v < RawReadings; ++v) {
            const uint8_t byte = table[c * RawReadings + v];
            // The cell's own nibble only, and levels never fall as the reading rises: a walk
            // that ran into this block from another cell would break one or the other.
            if (c % 2 == 0 ? (byte & 0x0F) != 0 : (byte & 0xF0) != 0) std::abort();
            const int level = c % 2 == 0 ? byte >> 4 : byte;
            if (level < previous) std::abort();
            previous = level;
        }
    }
    return 0;
}
