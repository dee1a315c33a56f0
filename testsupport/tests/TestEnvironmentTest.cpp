// ctest hands every test program each entry of the environment corvan_test gives it. (Handed on
// as one flat list, only the first entry once arrived: the driver modules were then found by
// the factory's own fallback, and the race detector's options never arrived at all.)
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

struct Entry {
    const char* name;
    std::string expected;
    bool whole;  // the whole value, or a part of it
};

TEST(TestEnvironment, CtestHandsEveryEntryToEachTest) {
    // ctest starts each test in the folder's build directory; a program run by hand elsewhere has
    // only its caller's environment.
    if (std::filesystem::current_path() != std::filesystem::path(CORVAN_TEST_WORKING_DIRECTORY))
        GTEST_SKIP() << "run through ctest";
    const Entry entries[] = {
        {"QT_QPA_PLATFORM", "offscreen", true},
        {"CORVAN_MODULE_DIR", CORVAN_EXPECTED_MODULE_DIR, true},
        // A program a test starts without its own folders takes no lock and reads no store.
        {"XDG_RUNTIME_DIR", CORVAN_EXPECTED_RUNTIME_DIR, true},
        {"CORVAN_SETTINGS_STORE", CORVAN_EXPECTED_SETTINGS_STORE, true},
#ifdef CORVAN_EXPECTED_TSAN_SUPPRESSIONS
        {"TSAN_OPTIONS", "suppressions=" CORVAN_EXPECTED_TSAN_SUPPRESSIONS, false},
#endif
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.name);
        const std::string value = Variable(entry.name);
        if (entry.whole)
            EXPECT_EQ(value, entry.expected);
        else
            EXPECT_NE(value.find(entry.expected), std::string::npos) << value;
    }
}

}  // namespace
