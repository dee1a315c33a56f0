// A sheet file read from disk may hold anything: counts above 256, raw levels, any cell count
// passed along. The text rendering must stay inside the record and keep its line shape.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "vetra/sheetimage/SheetImageText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    SheetViewState state;
    const int cellChoices[4] = {0, 24, 40, 47};
    state.frontCells = cellChoices[data[0] & 3];
    state.backCells = cellChoices[(data[0] >> 2) & 3];
    state.showTMValue = (data[0] & 0x10) != 0;
    state.rangeLow = data[1] & 15;
    state.rangeHigh = data[2] & 15;
    auto record = std::make_unique<SheetRecord>();
    record->Clear();
    const size_t n = std::min(size - 3, sizeof(SheetRecord));
    std::memcpy(record.get(), data + 3, n);
    state.record = record.get();
    std::tm when{};
    when.tm_wday = data[3] % 7;
    when.tm_mon = data[3] % 12;
    const std::string text = FormatSheetImageText(state, "Vetra\xAE II", when);
    // Every line ends in CR LF and no line is longer than the widest row.
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos || end - start > 120) std::abort();
        start = end + 2;
    }
    return 0;
}
