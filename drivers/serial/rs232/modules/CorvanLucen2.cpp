// The CorvanLucen2 driver module.
#include <new>

#include "ModuleVersion.h"
#include "RS232Scanner.h"

// Binds the shared RS232Scanner code to the facts of one hand-fed Lucen model and supplies the
// entry that creates its driver.
CORVAN_MODULE_VERSION(CORVAN_MODULE_VERSION_TEXT);

namespace {
using namespace rs232;
// The Lucen family is what gives this model the read mode and form type calls.
constexpr Profile modelProfile{
    "CorvanLucen2",
    ModelCorvanLucen2,
    Family::Lucen,
    FeedMode::AlwaysManual,
    /*waitsForSheet*/ true,
    /*sheetByteTimeoutMs*/ 5000,
    ReaderMapping::Bit1Only,
    /*opticalCharacterReader*/ false,
    /*selectStacker*/ true,
};
}  // namespace

class CorvanLucen2 final : public rs232::RS232Scanner {
public:
    CorvanLucen2() : RS232Scanner(modelProfile) {}
};

CORVAN_MODULE_ENTRY {
    try {
        return new CorvanLucen2;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
