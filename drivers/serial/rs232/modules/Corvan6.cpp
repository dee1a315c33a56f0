// The Corvan6 driver module.
#include <new>

#include "ModuleVersion.h"
#include "RS232Scanner.h"

// Supplies the entry that creates a Series8 driver whose feed mode is read from the scanner's
// status.
CORVAN_MODULE_VERSION(CORVAN_MODULE_VERSION_TEXT);

namespace {
using namespace rs232;
// With no select stacker, stacker 2 is refused as an argument and a flush to the last stacker uses
// stacker 1.
constexpr Profile modelProfile{
    "Corvan6",
    ModelCorvan6,
    Family::Series8,
    FeedMode::FromStatus,
    /*waitsForSheet*/ true,
    /*sheetByteTimeoutMs*/ 10000,
    ReaderMapping::Bits0And1,
    /*opticalCharacterReader*/ false,
    /*selectStacker*/ false,
};
}  // namespace

class Corvan6 final : public rs232::RS232Scanner {
public:
    Corvan6() : RS232Scanner(modelProfile) {}
};

CORVAN_MODULE_ENTRY {
    try {
        return new Corvan6;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
