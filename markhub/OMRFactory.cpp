/*
 * Loads driver modules with dlopen when a model is first asked for, and hands out the object that
 * the module's Create function makes. A loaded module stays in its model's slot until the factory
 * is destroyed, while at most one slot holds a live driver. Create looks up the module's name in
 * the model catalogue, searches the directories in order, checks the entry point and then makes
 * the driver. When one of these steps fails, the reason is stored before Error is thrown, so the
 * caller can read it afterwards. One mutex guards the slots and the stored reason.
 */
#include "markhub/OMRFactory.h"

#include "models/ModelCatalogue.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

// Defined out of line so that the vtable and type information of Error are emitted in this
// library.
OMRFactory::Error::~Error() = default;

namespace {

// stat follows symbolic links, so a link to a regular file counts, while a directory or a dangling
// link does not.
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

// The order is the precedence: the environment's directories, then those beside this library, then
// the installed one. Empty parts are dropped, so "a::b" gives a and b.
std::vector<std::string> SearchDirectories() {
    std::vector<std::string> dirs;
    if (const char* env = std::getenv("CORVAN_MODULE_DIR"); env != nullptr && *env != '\0') {
        std::string list = env;
        size_t start = 0;
        // Using <= lets a trailing colon end cleanly: for "a:" start becomes 2, the size, the
        // empty rest is skipped and the loop breaks.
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

std::string JoinDirectories(const std::vector<std::string>& dirs) {
    std::string text;
    for (const std::string& dir : dirs) text += (text.empty() ? "" : ":") + dir;
    return text;
}

// dlerror clears its message as it returns it, so it is called once and the result kept.
std::string LoaderText() {
    const char* text = ::dlerror();
    return text != nullptr ? text : "no loader message";
}

}  // namespace

struct OMRFactory::State {
    mutable std::mutex mutex;
    std::array<Slot, ModelCount> slots{};
    Failure failure = Failure::None;
    std::string failureText;

    // Call with the mutex held. The reason is written before the throw, and unwinding releases the
    // caller's lock.
    [[noreturn]] void Fail(Failure kind, std::string text) {
        failure = kind;
        failureText = std::move(text);
        throw Error();
    }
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

// The returned pointer is valid until the next Create with a known model, even one that then
// fails, or until the factory is destroyed. An unknown model is refused before any driver is
// deleted.
OMRScanner* OMRFactory::Create(Model model) {
    std::lock_guard lock(state->mutex);
    state->failure = Failure::None;
    state->failureText.clear();

    const int index = static_cast<int>(model);
    if (index < 0 || index >= ModelCount)
        state->Fail(Failure::UnknownModel, "no driver module for model value " + std::to_string(index));

    // One scanner at a time: every earlier driver goes before the new one is made, so the
    // ports it may still hold (a USB driver keeps its reader port until destroyed) are free
    // for the next model, whichever it is.
    for (Slot& earlier : state->slots) {
        delete earlier.driver;
        // Cleared at once because a later step may throw, and the destructor would then delete the
        // same driver twice.
        earlier.driver = nullptr;
    }

    const char* const stem = ModelEntryOf(index).moduleStem;
    Slot& slot = state->slots[index];
    if (slot.handle == nullptr) {
        const std::string file = std::string("lib") + stem + ".so";
        const std::vector<std::string> dirs = SearchDirectories();
        std::string found;
        // The first directory holding the file wins. If that file turns out to be broken, later
        // directories are not tried.
        for (const std::string& dir : dirs) {
            if (IsFile(dir + "/" + file)) {
                found = dir + "/" + file;
                break;
            }
        }
        if (found.empty()) state->Fail(Failure::ModuleMissing, file + " not found in " + JoinDirectories(dirs));
        ::dlerror();
        // RTLD_NOW makes unresolved symbols fail here instead of at a first call. RTLD_LOCAL keeps
        // the modules' equally named Create functions out of the global scope.
        void* handle = ::dlopen(found.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) state->Fail(Failure::LoadFailed, found + " does not load: " + LoaderText());
        ::dlerror();
        if (::dlsym(handle, "Create") == nullptr) {
            // The text is built before dlclose, which could replace the loader's message.
            std::string text = found + " has no Create entry point: " + LoaderText();
            ::dlclose(handle);
            state->Fail(Failure::NoEntryPoint, std::move(text));
        }
        slot.handle = handle;
    }

    auto create = reinterpret_cast<OMRScannerCreateFunction>(::dlsym(slot.handle, "Create"));
    if (create == nullptr) state->Fail(Failure::NoEntryPoint, std::string(stem) + " lost its Create entry point");
    OMRScanner* driver = create();
    if (driver == nullptr)
        state->Fail(Failure::CreateFailed, std::string("Create of ") + stem + " made no driver (out of memory)");
    slot.driver = driver;
    return driver;
}

OMRFactory::Failure OMRFactory::LastFailure() const {
    std::lock_guard lock(state->mutex);
    return state->failure;
}

std::string OMRFactory::LastFailureText() const {
    std::lock_guard lock(state->mutex);
    return state->failureText;
}
