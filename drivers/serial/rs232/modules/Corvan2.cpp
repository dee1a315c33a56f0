// The Corvan2 driver module.
#include <new>

#include "ModuleVersion.h"
#include "RS232Scanner.h"

// Binds the shared RS232Scanner code to the facts of one hand-fed Series2 model and supplies the
// entry that creates its driver.
CORVAN_MODULE_VERSION(CORVAN_MODULE_VERSION_TEXT);

namespace {
using namespace rs232;
constexpr Profile modelProfile{
    "Corvan2",
    ModelCorvan2,
    Family::Series2,
    FeedMode::AlwaysManual,
    /*waitsForSheet*/ true,
    /*sheetByteTimeoutMs*/ 5000,
    ReaderMapping::Bit1Only,
    /*opticalCharacterReader*/ false,
    /*selectStacker*/ true,
};
}  // namespace

class Corvan2 final : public rs232::RS232Scanner {
public:
    Corvan2() : RS232Scanner(modelProfile) {}
};

CORVAN_MODULE_ENTRY {
    try {
        return new Corvan2;
    } catch (const std::bad_alloc&) {
        // A failed allocation becomes a null result; an exception of another type leaves the
        // entry.
        return nullptr;
    }
}
