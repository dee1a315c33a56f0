// Arbitrary text as a settings store file: the parser accepts it or names a line, and
// whatever it accepts is written back as text that parses to the same store.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "winkit/core/SettingsStore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SettingsStore store;
    std::string diagnostic;
    if (!store.Parse(text, &diagnostic, "fuzz")) {
        if (diagnostic.rfind("fuzz line ", 0) != 0) std::abort();
        if (store.KeyPaths().size() != 1) std::abort();
        return 0;
    }
    const std::string written = store.Serialise();
    SettingsStore again;
    if (!again.Parse(written, &diagnostic, "fuzz")) std::abort();
    if (again.Serialise() != written || again.KeyPaths() != store.KeyPaths()) std::abort();
    for (const std::string& path : store.KeyPaths()) {
        const auto* values = store.Values(path);
        if (!values) std::abort();
        for (const auto& v : *values) {
            const auto* copy = again.FindValue(path, v.name);
            if (!copy || copy->type != v.type || copy->text != v.text || copy->number != v.number ||
                copy->bytes != v.bytes)
                std::abort();
        }
    }
    // Parents come before their children, so deleting in reverse order always meets a leaf
    // and empties the store down to its root.
    const auto paths = again.KeyPaths();
    for (size_t i = paths.size(); i-- > 1;) {
        if (!again.DeleteKey(paths[i])) std::abort();
    }
    if (again.KeyPaths().size() != 1) std::abort();
    return 0;
}
