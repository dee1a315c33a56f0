/*
 * Checks a registry-style key class whose data lives in a text settings file found through an
 * environment variable. Each test starts from a fresh copy of the same store text, opens keys by
 * path with read, write or full access, and checks the values, the error types and the text of
 * LastDiagnostic. Key objects go back to the file for their calls, so several tests change or
 * break it behind an open key and watch the next call. Failed writes are checked by comparing the
 * file's contents before and after.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "winkit/core/RegistryKey.h"
#include "winkit/core/SettingsStore.h"
#include "testsupport/ScratchDirectory.h"

namespace {

const char* const Store =
    "[HKEY_LOCAL_MACHINE\\Software\\Pellam]\n"
    "\"RootDirectory\"=\"/srv/vetra\"\n"
    "\"Count\"=dword:0000002a\n"
    "\"Blob\"=hex:de,ad,be,ef\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Pellam\\Corvan System Files]\n"
    "\"Model\"=\"15USB\"\n"
    "\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Pellam\\Corvan System Files\\Files\\Software]\n"
    "\"Bed\"=\"/opt/corvan/bed.hex\"\n";

class RegistryKeyTest : public ::testing::Test {
protected:
    // Runs before each test, so changes made to the file by one test do not reach the next.
    void SetUp() override { file_ = folder_.UseAsSettingsStore(Store); }
    // Reads from disk each time, so it shows what a key really stored and not what it holds in
    // memory.
    std::string Contents() const { return ScratchDirectory::Read(file_); }

    ScratchDirectory folder_;  // puts the store variable back when it goes
    std::string file_;
};

TEST_F(RegistryKeyTest, ReadsTheThreeValueTypes) {
    RegistryKey key(HKEY_LOCAL_MACHINE, "Software\\Pellam", RegistryKey::ReadAccess);
    EXPECT_EQ(key.StoreFile(), file_);
    char text[260];
    key.GetValue("RootDirectory", text, sizeof text);
    EXPECT_STREQ(text, "/srv/vetra");
    // The form without a buffer returns the number itself: 0x2a is 42.
    EXPECT_EQ(key.GetValue("Count"), 42u);
    uint8_t bytes[8] = {};
    uint32_t size = 0;
    key.GetValue("Blob", bytes, sizeof bytes, size);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::memcmp(bytes, "\xde\xad\xbe\xef", 4), 0);

    // Key paths and value names are matched without regard to case; the file spells these "Corvan
    // System Files" and "Bed".
    RegistryKey sub(HKEY_LOCAL_MACHINE, "software\\pellam\\corvan system files\\Files\\Software",
                    RegistryKey::ReadAccess);
    sub.GetValue("bed", text, sizeof text);
    EXPECT_STREQ(text, "/opt/corvan/bed.hex");
}

TEST_F(RegistryKeyTest, OpenFailsForMissingOrInvalidKeys) {
    // One key that does not exist, then three malformed paths: a trailing, a leading and a doubled
    // backslash each leave an empty name between separators.
    const char* const paths[] = {"Software\\Missing", "Software\\Pellam\\", "\\Software", "Software\\\\Pellam"};
    for (const char* p : paths) {
        EXPECT_THROW(RegistryKey(HKEY_LOCAL_MACHINE, p, RegistryKey::ReadAccess), RegistryKey::KeyOpenError) << p;
        EXPECT_NE(RegistryKey::LastDiagnostic().find(p), std::string::npos) << RegistryKey::LastDiagnostic();
    }
    ::setenv(SettingsStore::PathVariable, folder_.File("absent.reg").c_str(), 1);
    // The variable is looked up again on each open, so the new path takes effect at once. A
    // missing file counts as an empty store, and the open fails because the key is not in it.
    EXPECT_THROW(RegistryKey(HKEY_LOCAL_MACHINE, "Software\\Pellam", RegistryKey::ReadAccess),
                 RegistryKey::KeyOpenError);
    EXPECT_NE(RegistryKey::LastDiagnostic().find("absent.reg"), std::string::npos);
    // The root exists even in an empty store.
    EXPECT_NO_THROW(RegistryKey(HKEY_LOCAL_MACHINE, "", RegistryKey::ReadAccess));
}

TEST_F(RegistryKeyTest, BadSyntaxFailsTheOpenOrTheReadWithFileAndLine) {
    folder_.Write("settings.reg", std::string(Store) + "\"Orphan\" 1\n");
    EXPECT_THROW(RegistryKey(HKEY_LOCAL_MACHINE, "Software\\Pellam", RegistryKey::ReadAccess),
                 RegistryKey::KeyOpenError);
    // Searching backwards from position 0 can match just at the start, so this tells whether the
    // diagnostic begins with the file and line.
    EXPECT_EQ(RegistryKey::LastDiagnostic().rfind(file_ + " line 11: ", 0), 0u) << RegistryKey::LastDiagnostic();

    folder_.Write("settings.reg", Store);
    // Opened while the file is still good. The read after the next rewrite must then meet the new
    // text, which shows that GetValue parses the file again instead of using what the open loaded.
    RegistryKey key(HKEY_LOCAL_MACHINE, "Software\\Pellam", RegistryKey::ReadAccess);
    folder_.Write("settings.reg", "[HKEY_LOCAL_MACHINE\\Software\\Pellam]\n\"Count\"=dword:xyz\n");
    EXPECT_THROW(key.GetValue("Count"), RegistryKey::ValueReadError);
    EXPECT_EQ(RegistryKey::LastDiagnostic().rfind(file_ + " line 2: ", 0), 0u) << RegistryKey::LastDiagnostic();
}

// Each read form on a value of another type, a missing value, or too small a buffer.
TEST_F(RegistryKeyTest, ReadsOfTheWrongTypeOrSizeFail) {
    RegistryKey key(HKEY_LOCAL_MACHINE, "Software\\Pellam", RegistryKey::ReadAccess);
    char text[64];
    uint8_t bytes[64];
    // A value none of the reads would produce, so that the check after the loop can tell whether a
    // failed read stored a size.
    uint32_t size = 99;
    // "/srv/vetra" has 10 characters and needs 11 bytes with its zero, so a buffer of 10 is
    // refused rather than filled with a cut string. A null name stands for the default value,
    // which diagnostics call @.
    const struct {
        const char* what;
        std::function<void()> read;
        const char* says;
    } cases[] = {
        {"number from string", [&] { key.GetValue("RootDirectory"); }, "is a string, not a 32-bit number"},
        {"number from binary", [&] { key.GetValue("Blob"); }, "is binary"},
        {"string from number", [&] { key.GetValue("Count", text, sizeof text); }, "is a 32-bit number"},
        {"string from binary", [&] { key.GetValue("Blob", text, sizeof text); }, "is binary"},
        {"binary from string", [&] { key.GetValue("RootDirectory", bytes, sizeof bytes, size); }, "is a string"},
        {"binary from number", [&] { key.GetValue("Count", bytes, sizeof bytes, size); }, "is a 32-bit number"},
        {"missing value", [&] { key.GetValue("Nothing"); }, "not found"},
        {"default value absent", [&] { key.GetValue(nullptr, text, sizeof text); }, "value @"},
        {"string without room for its zero", [&] { key.GetValue("RootDirectory", text, 10); }, "needs 11 bytes"},
        {"binary too big", [&] { key.GetValue("Blob", bytes, 3, size); }, "holds 4 bytes"},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(c.read(), RegistryKey::ValueReadError) << c.what;
        EXPECT_NE(RegistryKey::LastDiagnostic().find(c.says), std::string::npos)
            << c.what << ": " << RegistryKey::LastDiagnostic();
    }
    EXPECT_EQ(size, 99u) << "failed reads report no size";
    // The key stays open and usable after value errors; an exact fit is enough.
    key.GetValue("RootDirectory", text, 11);
    EXPECT_STREQ(text, "/srv/vetra");
}

TEST_F(RegistryKeyTest, WritesKeepEveryOtherKeyAndValue) {
    RegistryKey key(HKEY_LOCAL_MACHINE, "Software\\Pellam", RegistryKey::AllAccess);
    key.SetValue("Count", 7u);
    key.SetValue("Name", "Corvan \"21\" C:\\x");
    const uint8_t blob[] = {0, 1, 2};
    key.SetValue("Blob", blob, sizeof blob);
    key.SetValue("Count", 8u);

    // Makes the same edits directly on a store and compares the whole text, so a lost or altered
    // key or value elsewhere would show. The intermediate Count of 7 is left out because the later
    // 8 replaces it.
    SettingsStore expected;
    ASSERT_TRUE(expected.Parse(Store));
    const std::string pellam = SettingsStore::MachineKey("Software\\Pellam");
    expected.SetNumber(pellam, "Count", 8);
    expected.SetString(pellam, "Name", "Corvan \"21\" C:\\x");
    expected.SetBinary(pellam, "Blob", blob, sizeof blob);
    EXPECT_EQ(Contents(), expected.Serialise());

    char text[64];
    key.GetValue("Name", text, sizeof text);
    EXPECT_STREQ(text, "Corvan \"21\" C:\\x");
    EXPECT_EQ(key.GetValue("Count"), 8u);

    // A value takes up one line of the file, so a string with a line break cannot be stored and is
    // refused, as is a null string.
    EXPECT_THROW(key.SetValue("Bad", "two\nlines"), RegistryKey::ValueWriteError);
    EXPECT_THROW(key.SetValue("Bad", static_cast<const char*>(nullptr)), RegistryKey::ValueWriteError);
    key.DeleteValue("Name");
    // The second delete finds nothing, and that is an error here, not a silent success.
    EXPECT_THROW(key.DeleteValue("Name"), RegistryKey::ValueDeleteError);
    EXPECT_THROW(key.GetValue("Name", text, sizeof text), RegistryKey::ValueReadError);
}

TEST_F(RegistryKeyTest, ReadOnlyKeyAndBrokenStoreRefuseWritesAndLeaveTheFile) {
    RegistryKey readOnly(HKEY_LOCAL_MACHINE, "Software\\Pellam", RegistryKey::ReadAccess);
    const std::string before = Contents();
    // Each kind of change has its own error type, and the comparison below shows that none of them
    // touched the file.
    EXPECT_THROW(readOnly.SetValue("Count", 1u), RegistryKey::ValueWriteError);
    EXPECT_THROW(readOnly.CreateKey("New", RegistryKey::AllAccess), RegistryKey::KeyCreateError);
    EXPECT_THROW(readOnly.DeleteKey("Corvan System Files"), RegistryKey::KeyDeleteError);
    EXPECT_THROW(readOnly.DeleteValue("Count"), RegistryKey::ValueDeleteError);
    EXPECT_EQ(Contents(), before);

    // Write access does not include reading, although the value is there.
    RegistryKey writeOnly(HKEY_LOCAL_MACHINE, "Software\\Pellam", RegistryKey::WriteAccess);
    EXPECT_THROW(writeOnly.GetValue("Count"), RegistryKey::ValueReadError);

    RegistryKey key(HKEY_LOCAL_MACHINE, "Software\\Pellam", RegistryKey::AllAccess);
    const std::string broken = std::string(Store) + "garbage\n";
    folder_.Write("settings.reg", broken);
    EXPECT_THROW(key.SetValue("Count", 1u), RegistryKey::ValueWriteError);
    EXPECT_NE(RegistryKey::LastDiagnostic().find("line 11"), std::string::npos) << RegistryKey::LastDiagnostic();
    EXPECT_EQ(Contents(), broken) << "a hand-written file with a mistake is never overwritten";
}

TEST_F(RegistryKeyTest, CreateAndDeleteSubKeys) {
    RegistryKey key(HKEY_LOCAL_MACHINE, "Software\\Pellam", RegistryKey::AllAccess);
    const std::string before = Contents();
    // Differs from the existing key just in case, and still counts as the same one.
    EXPECT_THROW(key.CreateKey("corvan system files", RegistryKey::AllAccess), RegistryKey::KeyAlreadyExists);
    EXPECT_EQ(Contents(), before) << "an existing sub-key is left unchanged";
    EXPECT_NE(RegistryKey::LastDiagnostic().find("exists already"), std::string::npos);

    key.CreateKey("Ports", RegistryKey::AllAccess);
    // Creating a key opens nothing that the test keeps, so the new key is opened through its full
    // path.
    RegistryKey ports(HKEY_LOCAL_MACHINE, "Software\\Pellam\\Ports", RegistryKey::AllAccess);
    ports.SetValue("COM3", "/dev/ttyUSB0");
    EXPECT_THROW(key.DeleteKey("Corvan System Files"), RegistryKey::KeyDeleteError) << "has sub-keys";
    EXPECT_THROW(key.DeleteKey("Nothing"), RegistryKey::KeyDeleteError);
    // The key still holds the value COM3: values do not stand in the way of a delete, but sub-keys
    // do.
    key.DeleteKey("Ports");
    EXPECT_THROW(RegistryKey(HKEY_LOCAL_MACHINE, "Software\\Pellam\\Ports", RegistryKey::ReadAccess),
                 RegistryKey::KeyOpenError);
    // A key deleted behind an open handle fails its value calls.
    EXPECT_THROW(ports.SetValue("COM3", "x"), RegistryKey::ValueWriteError);
    // The failed write must not have brought the key back, so the read fails as well.
    EXPECT_THROW(ports.GetValue("COM3"), RegistryKey::ValueReadError);
    // An empty name and an empty part between two backslashes are both refused, even with full
    // access.
    EXPECT_THROW(key.CreateKey("", RegistryKey::AllAccess), RegistryKey::KeyCreateError);
    EXPECT_THROW(key.CreateKey("A\\\\B", RegistryKey::AllAccess), RegistryKey::KeyCreateError);
}

TEST_F(RegistryKeyTest, EveryFailureIsARegistryKeyError) {
    RegistryKey key(HKEY_LOCAL_MACHINE, "Software\\Pellam", RegistryKey::ReadAccess);
    // The first opens a key that does not exist and the read asks for a missing value; the other
    // four attempt changes through a key opened for reading. A caller can catch the common base
    // type for all six.
    const std::function<void()> failures[] = {
        [] { RegistryKey(HKEY_LOCAL_MACHINE, "No\\Such", RegistryKey::ReadAccess); },
        [&] { key.CreateKey("X", RegistryKey::AllAccess); },
        [&] { key.DeleteKey("X"); },
        [&] { key.SetValue("X", 1u); },
        [&] { key.GetValue("X"); },
        [&] { key.DeleteValue("X"); },
    };
    for (const auto& f : failures) EXPECT_THROW(f(), RegistryKey::Error);
}

}  // namespace
