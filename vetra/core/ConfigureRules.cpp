#include "vetra/core/ConfigureRules.h"

#include "winkit/ui/DecimalText.h"

namespace ConfigureRules {

int32_t SheetThicknessFromText(const std::string& text) {
    uint32_t value = 0;
    if (!DecStrToDWORD(text, value) || value == 0) return 1;
    return value >= 15 ? 15 : static_cast<int32_t>(value);
}

}  // namespace ConfigureRules

namespace {

// One axis: wider than the area takes the area's edges; else a low edge before the area moves
// forward, else a high edge beyond it moves back.
// In 64 bits: the stored edges may be any values the file held.
void FitAxis(int32_t& low, int32_t& high, int32_t areaLow, int32_t areaHigh) {
    const int64_t size = int64_t{high} - low;
    if (size > int64_t{areaHigh} - areaLow) {
        low = areaLow;
        high = areaHigh;
    } else if (low < areaLow) {
        high = static_cast<int32_t>(areaLow + size);
        low = areaLow;
    } else if (high > areaHigh) {
        low = static_cast<int32_t>(areaHigh - size);
        high = areaHigh;
    }
}

}  // namespace

ConfigRect MainWindowRectangle(const ConfigRect& stored, const ConfigRect& workArea) {
    if (stored.IsEmpty()) return ConfigRect{100, 100, 700, 500};
    ConfigRect r = stored;
    FitAxis(r.left, r.right, workArea.left, workArea.right);
    FitAxis(r.top, r.bottom, workArea.top, workArea.bottom);
    return r;
}
