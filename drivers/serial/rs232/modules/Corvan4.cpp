// The Corvan4 driver module.
#include <new>

#include "ModuleVersion.h"
#include "RS232Scanner.h"

// Supplies the entry that creates an automatic-feed Series2 driver, whose class adds nothing to
// RS232Scanner but its profile.
CORVAN_MODULE_VERSION(CORVAN_MODULE_VERSION_TEXT);

namespace {
using namespace rs232;
// Fields are positional: a value moved or left out shifts the meaning of those after it.
constexpr Profile modelProfile{
    "Corvan4",
    ModelCorvan4,
    Family::Series2,
    FeedMode::AlwaysAutomatic,
    /*waitsForSheet*/ false,
    /*sheetByteTimeoutMs*/ 5000,
    ReaderMapping::Bit1Only,
    /*opticalCharacterReader*/ false,
    /*selectStacker*/ true,
};
}  // namespace

class Corvan4 final : public rs232::RS232Scanner {
public:
    Corvan4() : RS232Scanner(modelProfile) {}
};

CORVAN_MODULE_ENTRY {
    try {
        return new Corvan4;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
