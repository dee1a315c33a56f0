#include "OMRFactory.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

OMRFactory::Error::~Error() = default;

namespace {

// Module file stem of each model; model 5 is served only when someone installs its module.
constexpr std::array<const char*, ModelCount> moduleNames = {
    "Corvan2",      "Corvan3",      "Corvan4",      "Corvan6",     "Corvan8",    "Corvan10USB",
    "Corvan15USB",  "Corvan21USB",  "CorvanLucen2", "CorvanLucen4", "PellamScore",
};

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The directory this library was loaded from, so a build tree or an installed tree finds
// the modules beside it without any configuration.
std::string OwnDirectory() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&OwnDirectory), &info) == 0 || info.dli_fname == nullptr) return {};
    std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::vector<std::string> SearchDirectories() {
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("CORVAN_MODULE_DIR"); env != nullptr && *env != '\0') {
        std::string list = env;
        size_t start = 0;
        while (start <= list.size()) {
            const size_t end = list.find(':', start);
            const std::string dir = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!dir.empty()) dirs.push_back(dir);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    const std::string own = OwnDirectory();
    if (!own.empty()) {
        dirs.push_back(own + "/corvan");         // build tree and <prefix>/lib
        dirs.push_back(own + "/../corvan");      // <prefix>/lib/<arch>
        dirs.push_back(own + "/../lib/corvan");  // a library kept in <prefix>/bin
    }
    dirs.push_back(CORVAN_INSTALLED_MODULE_DIR);
    return dirs;
}

struct Slot {
    void* handle = nullptr;
    OMRScanner* driver = nullptr;
};

}  // namespace

struct OMRFactory::State {
    std::mutex mutex;
    std::array<Slot, ModelCount> slots{};
};

OMRFactory::OMRFactory() : state(new State) {}

OMRFactory::~OMRFactory() {
    // Drivers first: their destructors are code inside the modules.
    for (Slot& slot : state->slots) {
        delete slot.driver;
        slot.driver = nullptr;
    }
    for (Slot& slot : state->slots)
        if (slot.handle != nullptr) ::dlclose(slot.handle);
    delete state;
}

OMRScanner* OMRFactory::Create(Model model) {
    const int index = static_cast<int>(model);
    if (index < 0 || index >= ModelCount) throw Error();

    std::lock_guard lock(state->mutex);
    Slot& slot = state->slots[index];

    // An earlier driver of this model may still hold its ports (a USB driver keeps its
    // reader port until destroyed), so it goes before the new one is made.
    delete slot.driver;
    slot.driver = nullptr;

    if (slot.handle == nullptr) {
        const std::string file = std::string("lib") + moduleNames[index] + ".so";
        std::string found;
        for (const std::string& dir : SearchDirectories()) {
            if (IsFile(dir + "/" + file)) {
                found = dir + "/" + file;
                break;
            }
        }
        if (found.empty()) throw Error();
        void* handle = ::dlopen(found.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) throw Error();
        if (::dlsym(handle, "Create") == nullptr) {
            ::dlclose(handle);
            throw Error();
        }
        slot.handle = handle;
    }

    auto create = reinterpret_cast<OMRScannerCreateFunction>(::dlsym(slot.handle, "Create"));
    if (create == nullptr) throw Error();
    OMRScanner* driver = create();
    if (driver == nullptr) throw Error();
    slot.driver = driver;
    return driver;
}
