// Arbitrary bytes as a sheet file: the loader answers with a message or a whole record, never
// reads past the file or the record; a loaded record is then validated, compared with itself
// and with a blank one, and fed to the composite, identification and alignment arithmetic.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "vetra/alignment/AlignmentEngine.h"
#include "vetra/readqa/ReadQAEngine.h"
#include "vetra/sheetaverage/SheetAverageEngine.h"
#include "vetra/sheetaverage/SheetFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = ::memfd_create("sheet", MFD_CLOEXEC);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    auto record = std::make_unique<SheetRecord>();
    std::memset(record.get(), 0x5A, sizeof *record);
    const SheetFileResult result = LoadSheetFile(path, *record);
    (void)SheetFileMessage(result, path);
    ::close(fd);
    if (result != SheetFileResult::Ok) {
        // A failed load leaves the record as it was.
        for (size_t i = 0; i < sizeof *record; ++i)
            if (reinterpret_cast<const uint8_t*>(record.get())[i] != 0x5A) __builtin_trap();
        return 0;
    }
    if (size < sizeof(SheetRecord) || std::memcmp(record.get(), data, sizeof(SheetRecord)) != 0) __builtin_trap();

    auto blank = std::make_unique<SheetRecord>();
    blank->Clear();
    SheetComparison comparison;
    const uint32_t tms = record->Side(0).tmCount;  // any count, also far past 256
    for (int cells : {47, 40, 24}) {
        for (int side = 0; side < 2; ++side) (void)ValidateSide(*record, side, cells);
        const HeadLayout layout{2, {cells, cells}};
        comparison.Compare(*record, *blank, layout, tms, record->thickness & 15);
        (void)comparison.ErrorLines();
        comparison.Compare(*record, *record, layout, 27, 0);
        if (!comparison.Errors().empty()) __builtin_trap();
    }
    SheetRecord composite;
    ReadQAEngine::BuildComposite({record.get(), record.get(), blank.get(), record.get()}, composite);
    ReadQAEngine qa({47, 40}, true);
    const ReadHead head = qa.Identify(composite);
    (void)qa.Check(composite, head == ReadHead::None ? ReadHead::Top : head);
    (void)qa.ErrorLines();
    (void)qa.ErrorOverlay(ReadHead::Bottom);
    AlignmentEngine alignment({47, 24}, 2, 1);
    std::array<const SheetRecord*, AlignmentEngine::Sheets> eight;
    eight.fill(record.get());
    alignment.Average(eight);
    (void)alignment.ResultLines(true);
    (void)alignment.ImageRecord();
    return 0;
}
