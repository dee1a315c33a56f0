// The Corvan3 driver module.
#include <new>

#include "ModuleVersion.h"
#include "RS232Scanner.h"

// Binds the shared RS232Scanner code to the facts of one automatic Series2 model and supplies the
// entry that creates its driver.
CORVAN_MODULE_VERSION(CORVAN_MODULE_VERSION_TEXT);

namespace {
using namespace rs232;
// The feeder is automatic, so a silent line ends a sheet read with a timeout.
constexpr Profile modelProfile{
    "Corvan3",
    ModelCorvan3,
    Family::Series2,
    FeedMode::AlwaysAutomatic,
    /*waitsForSheet*/ false,
    /*sheetByteTimeoutMs*/ 5000,
    ReaderMapping::Bit1Only,
    /*opticalCharacterReader*/ false,
    /*selectStacker*/ true,
};
}  // namespace

class Corvan3 final : public rs232::RS232Scanner {
public:
    Corvan3() : RS232Scanner(modelProfile) {}
};

CORVAN_MODULE_ENTRY {
    try {
        return new Corvan3;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
