// corvan-modules: tells for each model whether its driver module is found and loads, and if
// not, why (a missing file, a file the loader refuses and its text, one without Create), so a
// technician can tell a missing module from a broken one.
#include <cstdio>
#include <cstring>
#include <string>

#include "markhub/OMRFactory.h"

namespace {

const char* FailureName(OMRFactory::Failure failure) {
    switch (failure) {
    case OMRFactory::Failure::None: return "loads";
    case OMRFactory::Failure::UnknownModel: return "unknown model";
    case OMRFactory::Failure::ModuleMissing: return "missing";
    case OMRFactory::Failure::LoadFailed: return "broken (does not load)";
    case OMRFactory::Failure::NoEntryPoint: return "broken (no Create)";
    case OMRFactory::Failure::CreateFailed: return "broken (Create made no driver)";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        printf(
            "Usage: corvan-modules\n"
            "  For each model value 0..%d: whether its driver module is found and loads, its\n"
            "  driver version, or the reason it is missing or broken. CORVAN_MODULE_DIR (a\n"
            "  ':'-separated list) is searched first.\n",
            ModelCount - 1);
        return !strcmp(argv[1], "--help") || !strcmp(argv[1], "-h") ? 0 : 2;
    }
    int broken = 0;
    for (int model = 0; model < ModelCount; ++model) {
        // A factory per model: each line stands on its own.
        OMRFactory factory;
        try {
            OMRScanner* driver = factory.Create(static_cast<Model>(model));
            std::string version;
            try {
                char text[64] = {};
                driver->GetDriverVersion(text, sizeof text);
                version = text;
            } catch (const OMRScanner::Error& e) {
                version = std::string("unreadable (") + e.message + ")";
            }
            printf("model %2d: loads, driver version %s\n", model, version.c_str());
        } catch (const OMRFactory::Error&) {
            const OMRFactory::Failure failure = factory.LastFailure();
            if (failure != OMRFactory::Failure::ModuleMissing) ++broken;
            printf("model %2d: %s: %s\n", model, FailureName(failure), factory.LastFailureText().c_str());
        }
    }
    return broken == 0 ? 0 : 1;
}
