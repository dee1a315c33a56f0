// The first byte picks the reader kind and form position; the rest is an option area of at
// most 256 bytes, copied into a buffer of exactly its size so a read past it is caught.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "vetra/readers/BarCodeQA.h"
#include "vetra/readers/ReaderData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t pick = data[0];
    ++data, --size;
    if (size > SheetRecord::OptionTextSize) size = SheetRecord::OptionTextSize;
    const std::unique_ptr<char[]> area(new char[size]);
    if (size) std::memcpy(area.get(), data, size);

    const std::vector<std::string> strings = ReaderStrings(area.get(), size);
    const LabelTable table = ParseReaderData(strings, (pick & 1) != 0);
    for (const auto& channel : table.labels)
        for (const BarCodeLabel& label : channel)
            if (label.text.size() > BarCodeLabel::MaxText) __builtin_trap();
    (void)OpticalCharacterText(strings);

    const int kinds[] = {ReaderNone, ReaderBCR1, ReaderBCR2, ReaderOCR, ReaderBCR3};
    const int kind = kinds[(pick >> 1) % 5];
    const std::vector<std::string> positions = FormPositions(kind);
    const std::string position = positions.empty() ? "30" : positions[(pick >> 4) % positions.size()];
    BarCodeQAStatistics qa(kind, ExpectedLabels(kind, position));
    for (int sheet = 0; sheet < 3; ++sheet) (void)qa.AddSheet(strings);
    if (qa.TotalRateTenths() > 1000 || qa.Good(0) > qa.Sheets()) __builtin_trap();
    (void)qa.PositionSummaryLines();
    return 0;
}
