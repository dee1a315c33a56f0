// Arbitrary bytes as a template file; a loaded template then meets a record made of the same
// bytes, so identification and comparison also see whatever the loader accepted.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "winkit/core/CommentFile.h"
#include "vetra/verification/VerificationEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = ::memfd_create("template", MFD_CLOEXEC);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    ReadVerificationTemplate tpl;
    bool loaded = false;
    try {
        tpl.Load(path);
        loaded = true;
    } catch (const ReadVerificationTemplate::Error&) {
        (void)TemplateLoadErrorMessage();
    } catch (const CommentFile::Error&) {
        (void)TemplateLoadErrorMessage();
    }
    ::close(fd);
    if (!loaded) {
        if (tpl.SheetCount() != 0) __builtin_trap();  // a failed load must leave nothing
        return 0;
    }
    auto record = std::make_unique<SheetRecord>();
    record->Clear();
    std::memcpy(record.get(), data, std::min(size, sizeof(SheetRecord)));
    for (int sides = 1; sides <= 2; ++sides) {
        VerificationEngine engine(tpl, sides,
                                  {static_cast<uint32_t>(size % 16), static_cast<uint32_t>(size / 16 % 16)});
        for (uint32_t i = 0; i < tpl.SheetCount(); ++i) {
            record->sides[0].tmCount = tpl.TMCount(i, 0);
            record->sides[1].tmCount = tpl.TMCount(i, 1);
            (void)engine.Identify(*record);
            engine.CompareSheet(i, *record);
            (void)engine.ErrorOverlay();
        }
    }
    return 0;
}
