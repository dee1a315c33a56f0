// Any bytes as a calibration table file: each table takes exactly its first bytes or is refused
// with the read error, and a conversion table read from any bytes shows references inside its
// 64 readings and levels inside 0..F for every cell (what the curves picture draws from).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/winkit/MemoryFile.h"
#include "utilities/calibration/CalibrationMath.h"
#include "utilities/calibration/TableFiles.h"
#include "utilities/core/UtilityErrors.h"

using namespace Calibration;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile file;
    file.Fill(data, size);
    for (const size_t tableSize : {ThicknessTableSize, GainTableSize, ConversionTableSize}) {
        std::vector<uint8_t> table(tableSize, 0xA5);
        bool read = true;
        try {
            ReadTableFile(file.Path(), table.data(), table.size());
        } catch (const Utilities::FileReadError&) {
            read = false;
        }
        if (read != (size >= tableSize)) std::abort();
        if (read && std::memcmp(table.data(), data, tableSize) != 0) std::abort();
    }
    if (size < ConversionTableSize) return 0;

    ConversionTable table;
    ReadTableFile(file.Path(), table.data(), table.size());
    for (int c = 0; c < CellCount; ++c) {
        for (int v = 0; v < RawReadings; ++v)
            if (LevelAt(table, c, v) < 0 || LevelAt(table, c, v) > 15) std::abort();
        const CellReferences r = ReferencesOf(table, c);
        if (r.white < -1 || r.white >= RawReadings) std::abort();
        if (r.level7 < 0 || r.level7 > RawReadings || r.levelF < 0 || r.levelF > RawReadings) std::abort();
        // Level F counts as level 7 or above, so it is never met before the first of those.
        if (r.levelF < r.level7) std::abort();
        if (r.Separated() && (r.LowMargin() < 7 || r.HighMargin() < 8)) std::abort();
    }
    return 0;
}
