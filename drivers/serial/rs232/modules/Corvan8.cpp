// The Corvan8 driver module.
#include <new>

#include "ModuleVersion.h"
#include "RS232Scanner.h"

// Supplies the entry that creates a Series8 driver with an optical character reader and a select
// stacker.
CORVAN_MODULE_VERSION(CORVAN_MODULE_VERSION_TEXT);

namespace {
using namespace rs232;
// Three reader bits count here: status bits 4 alone give reader option 3, where Bits0And1 would
// give 0.
constexpr Profile modelProfile{
    "Corvan8",
    ModelCorvan8,
    Family::Series8,
    FeedMode::FromStatus,
    /*waitsForSheet*/ true,
    /*sheetByteTimeoutMs*/ 10000,
    ReaderMapping::Bits0To2,
    /*opticalCharacterReader*/ true,
    /*selectStacker*/ true,
};
}  // namespace

class Corvan8 final : public rs232::RS232Scanner {
public:
    Corvan8() : RS232Scanner(modelProfile) {}
};

CORVAN_MODULE_ENTRY {
    try {
        return new Corvan8;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
