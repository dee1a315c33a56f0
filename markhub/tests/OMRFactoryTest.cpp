/*
 * Runs the factory against small fake modules and checks what it hands out, when it destroys
 * drivers and how it reports failures. Each test first points CORVAN_MODULE_DIR at a directory
 * through a guard object, because the factory reads the variable when it searches for a module.
 * Driver lifetimes are observed from outside, through a counter exported by the fake module. That
 * counter is lost if the module is unloaded, so the tests that read it after the factory is gone
 * hold a handle of their own.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "markhub/OMRFactory.h"

namespace fs = std::filesystem;

namespace {

// Points the factory at one directory for the duration of a test.
class ModuleDirectory {
public:
    explicit ModuleDirectory(const std::string& dir) {
        // The old value is copied before setenv, which may invalidate the pointer from getenv.
        // hadOld tells a variable that was set but empty from one that was not set, so each is
        // restored as it was.
        if (const char* old = ::getenv("CORVAN_MODULE_DIR")) saved = old, hadOld = true;
        ::setenv("CORVAN_MODULE_DIR", dir.c_str(), 1);
    }
    ~ModuleDirectory() {
        if (hadOld)
            ::setenv("CORVAN_MODULE_DIR", saved.c_str(), 1);
        else
            ::unsetenv("CORVAN_MODULE_DIR");
    }

private:
    std::string saved;
    bool hadOld = false;
};

std::string FakeDir(const char* which) { return std::string(CORVAN_FAKE_MODULE_DIR) + "/" + which; }

int LiveFakeDrivers() {
    const std::string path = FakeDir("good") + "/libCorvan3.so";
    // RTLD_NOLOAD gives a handle only if the module is already mapped, so counting never loads it.
    // The handle still adds a reference, which the dlclose below gives back.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return 0;  // not loaded: nothing alive
    auto count = reinterpret_cast<int (*)()>(::dlsym(handle, "FakeLiveDrivers"));
    // A missing counter gives -1, which matches none of the expected counts.
    const int n = count != nullptr ? count() : -1;
    ::dlclose(handle);
    return n;
}

}  // namespace

TEST(OMRFactory, LoadsModuleAndHandsOutWorkingDriver) {
    ModuleDirectory dir(FakeDir("good"));
    OMRFactory factory;
    OMRScanner* driver = factory.Create(ModelCorvan3);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->GetModel(), ModelCorvan3);
    // Operations the module does not implement come from the shared interface.
    EXPECT_THROW(driver->SetPrePick(true), OMRScanner::FunctionNotImplemented);
}

TEST(OMRFactory, DestroysEarlierDriverOfSameModelAndAllAtExit) {
    ModuleDirectory dir(FakeDir("good"));
    // Keep the module mapped past the factory, so the count after it is real.
    void* keep = ::dlopen((FakeDir("good") + "/libCorvan3.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(keep, nullptr);
    {
        // The inner scope destroys the factory before the last count is taken.
        OMRFactory factory;
        OMRScanner* first = factory.Create(ModelCorvan3);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(LiveFakeDrivers(), 1);
        // From here on first points to a deleted object, so only second may be used.
        OMRScanner* second = factory.Create(ModelCorvan3);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(LiveFakeDrivers(), 1) << "the earlier driver must be gone before the new one is handed out";
        EXPECT_EQ(second->GetModel(), ModelCorvan3);
    }
    // The module is still mapped through keep, so this zero comes from the counter and not from
    // the early return for an unloaded module.
    EXPECT_EQ(LiveFakeDrivers(), 0);
    ::dlclose(keep);
}

TEST(OMRFactory, ErrorCases) {
    // The process id keeps test runs going on at the same time out of each other's directories.
    const fs::path scratch = fs::temp_directory_path() / ("markhub_test_" + std::to_string(::getpid()));
    fs::create_directories(scratch / "corrupt");
    fs::create_directories(scratch / "empty");
    std::ofstream(scratch / "corrupt" / "libCorvan4.so") << "this is not a shared object";

    struct Case {
        const char* what;
        std::string dir;
        // An int, so that the table can also hold values outside the enumeration, such as -1 and
        // ModelCount.
        int model;
        OMRFactory::Failure failure;
        std::vector<std::string> textHas;  // the reason names the file or place and the loader's text
    };
    // The factory's own text has " does not load: " right after the file name, so "libCorvan4.so:
    // " with its colon can only match in the loader's message.
    const std::string corrupt = (scratch / "corrupt" / "libCorvan4.so").string();
    // This directory is searched first and others always follow it in the joined list, hence the
    // colon expected after it. The case also needs those others to lack libCorvan10USB.so.
    const std::string empty = (scratch / "empty").string();
    const Case cases[] = {
        {"module without Create",
         FakeDir("nocreate"),
         ModelCorvan3,
         OMRFactory::Failure::NoEntryPoint,
         {FakeDir("nocreate") + "/libCorvan3.so", "Create"}},
        {"file that does not load",
         (scratch / "corrupt").string(),
         ModelCorvan4,
         OMRFactory::Failure::LoadFailed,
         {corrupt + " does not load: ", "libCorvan4.so: "}},
        {"model 5 has no module",
         empty,
         ModelCorvan10,
         OMRFactory::Failure::ModuleMissing,
         {"libCorvan10USB.so not found in ", empty + ":"}},
        {"model value below the table", empty, -1, OMRFactory::Failure::UnknownModel, {"-1"}},
        {"model value above the table",
         empty,
         ModelCount,
         OMRFactory::Failure::UnknownModel,
         {std::to_string(ModelCount)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ModuleDirectory dir(c.dir);
        // A new factory for each case, so no reason is carried over and the starting state None
        // can be checked.
        OMRFactory factory;
        EXPECT_EQ(factory.LastFailure(), OMRFactory::Failure::None);
        EXPECT_THROW(factory.Create(static_cast<Model>(c.model)), OMRFactory::Error);
        EXPECT_EQ(factory.LastFailure(), c.failure);
        const std::string text = factory.LastFailureText();
        for (const std::string& part : c.textHas) EXPECT_NE(text.find(part), std::string::npos) << text;
    }
    fs::remove_all(scratch);
}

TEST(OMRFactory, FailedCreateLeavesFactoryUsable) {
    ModuleDirectory dir(FakeDir("good"));
    OMRFactory factory;
    // The "good" directory serves ModelCorvan3 but has no module for ModelCorvan10, so the same
    // factory fails first and then succeeds.
    EXPECT_THROW(factory.Create(ModelCorvan10), OMRFactory::Error);
    EXPECT_EQ(factory.LastFailure(), OMRFactory::Failure::ModuleMissing);
    OMRScanner* driver = factory.Create(ModelCorvan3);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->GetModel(), ModelCorvan3);
    EXPECT_EQ(factory.LastFailure(), OMRFactory::Failure::None) << "a success clears the earlier reason";
    EXPECT_EQ(factory.LastFailureText(), "");
}

TEST(OMRFactory, CreateForAnotherModelDestroysTheEarlierDriver) {
    // Two modules side by side: model 1 from "good", model 5 from "model5".
    ModuleDirectory dir(FakeDir("good") + ":" + FakeDir("model5"));
    void* keep = ::dlopen((FakeDir("good") + "/libCorvan3.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(keep, nullptr);
    {
        OMRFactory factory;
        ASSERT_NE(factory.Create(ModelCorvan3), nullptr);
        EXPECT_EQ(LiveFakeDrivers(), 1);
        ASSERT_NE(factory.Create(ModelCorvan10), nullptr);
        // Only the driver is gone: the factory still holds the first module's handle, so the next
        // Create for ModelCorvan3 makes a new object without loading the file again.
        EXPECT_EQ(LiveFakeDrivers(), 0) << "the other model's driver must be gone, with the ports it holds";
        ASSERT_NE(factory.Create(ModelCorvan3), nullptr);
        EXPECT_EQ(LiveFakeDrivers(), 1);
    }
    EXPECT_EQ(LiveFakeDrivers(), 0);
    ::dlclose(keep);
}

// Model 5 is the catalogue position of ModelCorvan10, whose module file is libCorvan10USB.so.
TEST(OMRFactory, Model5IsServedWhenItsModuleIsInstalled) {
    ModuleDirectory dir(FakeDir("model5"));
    OMRFactory factory;
    OMRScanner* driver = factory.Create(ModelCorvan10);
    ASSERT_NE(driver, nullptr);
    // A usable object: what it lacks answers as the interface says.
    EXPECT_THROW(driver->GetStatus10(nullptr), OMRScanner::FunctionNotImplemented);
}
