// The PellamScore driver module.
#include <new>

#include "ModuleVersion.h"
#include "RS232Scanner.h"

// Binds the shared RS232Scanner code to a hand-fed Series2 profile and supplies the entry that
// creates its driver.
CORVAN_MODULE_VERSION(CORVAN_MODULE_VERSION_TEXT);

namespace {
using namespace rs232;
// Apart from name and model value, these are the values of the Corvan2 profile, waiting for a
// sheet included.
constexpr Profile modelProfile{
    "PellamScore",
    ModelPellamScore,
    Family::Series2,
    FeedMode::AlwaysManual,
    /*waitsForSheet*/ true,
    /*sheetByteTimeoutMs*/ 5000,
    ReaderMapping::Bit1Only,
    /*opticalCharacterReader*/ false,
    /*selectStacker*/ true,
};
}  // namespace

class PellamScore final : public rs232::RS232Scanner {
public:
    PellamScore() : RS232Scanner(modelProfile) {}
};

CORVAN_MODULE_ENTRY {
    try {
        return new PellamScore;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
