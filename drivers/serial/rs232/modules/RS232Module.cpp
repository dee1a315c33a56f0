// One RS-232 driver module, built once per model: CORVAN_RS232_MODULE names the module and its
// driver class (Corvan2, ...), CORVAN_RS232_MODEL its Model value; the facts come from the
// profile table.
#include <new>
#include <string_view>

#include "drivers/module/ModuleVersion.h"
#include "drivers/serial/rs232/RS232Profile.h"
#include "drivers/serial/rs232/RS232Scanner.h"

#define CORVAN_TEXT(x) CORVAN_TEXT_(x)
#define CORVAN_TEXT_(x) #x

CORVAN_MODULE_VERSION(CORVAN_MODULE_VERSION_TEXT);

namespace {
constexpr int profileIndex = rs232::ProfileIndex(CORVAN_RS232_MODEL);
static_assert(profileIndex >= 0, "no RS-232 profile for this model");
constexpr const rs232::Profile& modelProfile = rs232::Profiles[profileIndex];
static_assert(std::string_view(modelProfile.name) == CORVAN_TEXT(CORVAN_RS232_MODULE),
              "the module name and its profile disagree");
}  // namespace

class CORVAN_RS232_MODULE final : public rs232::RS232Scanner {
public:
    CORVAN_RS232_MODULE() : RS232Scanner(modelProfile) {}
};

CORVAN_MODULE_ENTRY {
    try {
        return new CORVAN_RS232_MODULE;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
