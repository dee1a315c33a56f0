/*
 * Checks the store behind the registry-style keys: a tree of keys with string, number and binary
 * values that is parsed from and written back to registry-file text. The first tests work in
 * memory, covering parsing, writing, diagnostics with line numbers, exported files in 8-bit and
 * UTF-16 form, and editing. The later ones go through Load, Save and Update on real files,
 * including file modes, the default path and several threads at once. Names are compared without
 * regard to case, and calls report failure through their result and an optional diagnostic text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "winkit/core/SettingsStore.h"
#include "testsupport/ScratchDirectory.h"

namespace {

using namespace std::string_literals;

const std::string Pellam = "HKEY_LOCAL_MACHINE\\Software\\Pellam";
// Built from the constant above, so it has to stay below it: within one source file such objects
// are initialised in order.
const std::string Files = Pellam + "\\Corvan System Files";

// Mixes CR LF and LF line ends on purpose, along with a comment, escaped quotes and backslashes, a
// binary value continued on a second line, an empty one and spaces around a name and its equals
// sign.
const char* const Sample =
    "; installed by hand\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Pellam]\r\n"
    "\"RootDirectory\"=\"C:\\\\Corvan\\\\Vetra \\\"2\\\"\"\r\n"
    "\"Model\"=\"15USB\"\r\n"
    "\"TransportPrinterInstalled\"=dword:0000000A\r\n"
    "@=\"default\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Pellam\\Corvan System Files\\Files\\Software]\n"
    "\"Bed\"=\"/opt/corvan/bed.hex\"\n"
    "\"Table\"=hex:01,02,\\\n"
    "  ff,0a\n"
    "\"Empty\"=hex:\n"
    "  \"Spaced\" = dword:1\n";

TEST(SettingsStore, ParsesEveryValueTypeAndImpliedParents) {
    SettingsStore store;
    std::string diagnostic;
    ASSERT_TRUE(store.Parse(Sample, &diagnostic)) << diagnostic;
    EXPECT_EQ(store.GetString(Pellam, "RootDirectory"), "C:\\Corvan\\Vetra \"2\"");
    EXPECT_EQ(store.GetString("hkey_local_machine\\SOFTWARE\\pellam", "model"), "15USB");
    EXPECT_EQ(store.GetNumber(Pellam, "TransportPrinterInstalled"), 10u);
    // The empty name stands for the default value, written as @ in the text.
    EXPECT_EQ(store.GetString(Pellam, ""), "default");
    const std::string software = Files + "\\Files\\Software";
    EXPECT_EQ(store.GetString(software, "Bed"), "/opt/corvan/bed.hex");
    EXPECT_EQ(store.GetBinary(software, "Table"), (std::vector<uint8_t>{1, 2, 0xFF, 0x0A}));
    // An empty binary value is present with no bytes, which differs from the nullopt given for a
    // missing value or another type.
    EXPECT_EQ(store.GetBinary(software, "Empty"), std::vector<uint8_t>{});
    EXPECT_EQ(store.GetNumber(software, "Spaced"), 1u);
    // Typed reads refuse another type.
    EXPECT_EQ(store.GetNumber(Pellam, "Model"), std::nullopt);
    EXPECT_EQ(store.GetString(Pellam, "TransportPrinterInstalled"), std::nullopt);
    EXPECT_EQ(store.GetBinary(Pellam, "Model"), std::nullopt);
    // No header names this key or its child "Files"; both exist because a deeper header passes
    // through them.
    EXPECT_TRUE(store.HasKey(Files));
    EXPECT_TRUE(store.HasKey(Files + "\\Files"));
    // Just the direct children are listed, and by their own name instead of the full path.
    EXPECT_EQ(store.SubKeys(Pellam), std::vector<std::string>{"Corvan System Files"});
    EXPECT_FALSE(store.HasKey(Pellam + "\\Missing"));
}

TEST(SettingsStore, SerialisedTextParsesBackToTheSameStore) {
    SettingsStore store;
    ASSERT_TRUE(store.Parse(Sample));
    // A key without values or sub-keys is implied by nothing else in the text, so it survives the
    // round trip just if Serialise writes a header for it.
    ASSERT_TRUE(store.CreateKey(Pellam + "\\Empty Leaf"));
    const std::string text = store.Serialise();
    SettingsStore again;
    std::string diagnostic;
    ASSERT_TRUE(again.Parse(text, &diagnostic)) << diagnostic << "\n" << text;
    EXPECT_EQ(again.Serialise(), text);
    EXPECT_EQ(again.KeyPaths(), store.KeyPaths());
    EXPECT_EQ(again.GetString(Pellam, "RootDirectory"), store.GetString(Pellam, "RootDirectory"));
    // The text is put into one form, whatever the input looked like: 0000000A comes out in lower
    // case, and the continued hex list is joined into one line.
    EXPECT_NE(text.find("\"TransportPrinterInstalled\"=dword:0000000a\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Table\"=hex:01,02,ff,0a\n"), std::string::npos) << text;
    EXPECT_NE(text.find("@=\"default\"\n"), std::string::npos) << text;
}

// A key path is spelled through its parent, whatever case a later header uses for it.
TEST(SettingsStore, AncestorsKeepTheirFirstSpelling) {
    SettingsStore store;
    // The second header spells the root and "Software" in another case. Both match keys that exist
    // already, so the new keys "1st" and "Ports" are hung below the earlier spelling.
    ASSERT_TRUE(
        store.Parse("[HKEY_LOCAL_MACHINE\\Software\\Pellam]\n"
                    "[hkey_local_machine\\SOFTWARE\\1st\\Ports]\n\"A\"=\"x\"\n"));
    // A parent comes before its children, and "1st" stands before "Pellam" although it was added
    // later, so this is not the order of loading.
    const std::vector<std::string> expected = {
        "HKEY_LOCAL_MACHINE", "HKEY_LOCAL_MACHINE\\Software", "HKEY_LOCAL_MACHINE\\Software\\1st",
        "HKEY_LOCAL_MACHINE\\Software\\1st\\Ports", "HKEY_LOCAL_MACHINE\\Software\\Pellam"};
    EXPECT_EQ(store.KeyPaths(), expected);
    SettingsStore again;
    ASSERT_TRUE(again.Parse(store.Serialise()));
    EXPECT_EQ(again.KeyPaths(), expected);
}

struct BadCase {
    std::string text;
    int line;
    const char* says;
};

TEST(SettingsStore, BadSyntaxNamesFileAndLine) {
    const BadCase cases[] = {
        {"\"A\"=\"x\"\n", 1, "before the first [key]"},
        {"[HKEY_LOCAL_MACHINE\\Software\n", 1, "must end with ']'"},
        {"; c\n[HKEY_CURRENT_USER\\Software]\n", 2, "must start with HKEY_LOCAL_MACHINE"},
        {"[HKEY_LOCAL_MACHINE\\\\Software]\n", 1, "invalid key name"},
        {"[HKEY_LOCAL_MACHINE\\Software\\]\n", 1, "invalid key name"},
        {"[-HKEY_LOCAL_MACHINE\\Software]\n", 1, "removing keys"},
        {"[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"unterminated\n", 2, "missing closing quote"},
        {"[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"C:\\Corvan\"\n", 2, "backslash"},
        {"[HKEY_LOCAL_MACHINE\\S]\n\"A\" \"x\"\n", 2, "expected '='"},
        {"[HKEY_LOCAL_MACHINE\\S]\n\"A\"=dword:123456789\n", 2, "1 to 8"},
        {"[HKEY_LOCAL_MACHINE\\S]\n\"A\"=dword:\n", 2, "1 to 8"},
        {"[HKEY_LOCAL_MACHINE\\S]\n\"A\"=dword:0000000g\n", 2, "not a hexadecimal digit"},
        {"[HKEY_LOCAL_MACHINE\\S]\n\"A\"=hex:1,,2\n", 2, "hex:"},
        {"[HKEY_LOCAL_MACHINE\\S]\n\"A\"=hex:123\n", 2, "hex:"},
        {"[HKEY_LOCAL_MACHINE\\S]\n\"A\"=hex:01,\n", 2, "hex:"},
        {"[HKEY_LOCAL_MACHINE\\S]\n\"A\"=hex(2):41,00\n", 2, "only string"},
        {"[HKEY_LOCAL_MACHINE\\S]\n\"A\"=-\n", 2, "removing values"},
        {"[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"x\" y\n", 2, "after the closing quote"},
        {"[HKEY_LOCAL_MACHINE\\S]\n\"A\"=hex:01,\\\n", 2, "nothing follows"},
        {"[HKEY_LOCAL_MACHINE\\S]\nModel=1\n", 2, "expected a [key]"},
        {"[HKEY_LOCAL_MACHINE\\S]\n\n\"A\"=\"x\0y\"\n"s, 3, "NUL"},
        {"\xFE\xFF\0[\0H"s, 1, "UTF-16"},
        {"\xFF\xFE[\0\n\0\x00\xDC"s, 2, "broken UTF-16"},
        {"REGEDIT4\nREGEDIT4\n"s, 2, "expected a [key]"},
        {"[HKEY_LOCAL_MACHINE\\S]\n\"A\"=\"x\ry\"\n", 2, "control character"},
    };
    for (const auto& c : cases) {
        SettingsStore store;
        // Gives the store a key before the parse, so the last check shows that a failed parse also
        // drops what was there earlier.
        ASSERT_TRUE(store.CreateKey(Pellam));
        std::string diagnostic;
        // The last argument is a name for the diagnostic; the text itself comes from memory.
        EXPECT_FALSE(store.Parse(c.text, &diagnostic, "/etc/corvan/settings.reg")) << c.text;
        const std::string where = "/etc/corvan/settings.reg line " + std::to_string(c.line) + ": ";
        EXPECT_EQ(diagnostic.rfind(where, 0), 0u) << diagnostic;
        EXPECT_NE(diagnostic.find(c.says), std::string::npos) << diagnostic;
        // A failed parse leaves nothing half-loaded.
        EXPECT_FALSE(store.HasKey(Pellam)) << c.text;
    }
}

// A registry export as the service PCs' registry editor writes it: its format line first, in
// 8-bit text or in UTF-16LE with a byte-order mark.
TEST(SettingsStore, RegistryEditorExportsLoadAsTheyAre) {
    const std::string body =
        "\r\n[HKEY_LOCAL_MACHINE\\Software\\Pellam\\Corvan System Files]\r\n"
        "\"Model\"=\"15USB\"\r\n\"Port\"=\"COM3\"\r\n\"Count\"=dword:0000000a\r\n"
        "\"Owner\"=\"Gr\u00fc\u00dfe \U0001F600\"\r\n";
    // Turns UTF-8 into UTF-16LE with its byte-order mark. The input must be well-formed, since
    // continuation bytes are fetched without a length check.
    const auto utf16le = [](const std::string& utf8) {
        std::string out = "\xFF\xFE";
        const auto unit = [&out](uint32_t u) {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        };
        for (size_t i = 0; i < utf8.size();) {
            const auto b = static_cast<uint8_t>(utf8[i]);
            // The first byte gives the length of the sequence, and the mask on the next line keeps
            // its payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. For C3 BC that
            // is 3, then 3 * 64 + 0x3C = 0xFC.
            const size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            uint32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
            for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<uint8_t>(utf8[i + k]) & 0x3F);
            i += n;
            // Code points from 0x10000 up need two units. For U+1F600 the remainder is 0xF600,
            // whose upper bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
            if (c >= 0x10000) {
                unit(0xD800 + ((c - 0x10000) >> 10));
                unit(0xDC00 + ((c - 0x10000) & 0x3FF));
            } else {
                unit(c);
            }
        }
        return out;
    };
    // The same body under both format lines and in both encodings. In the last one a comment
    // precedes the format line, which is still accepted.
    const std::string files[] = {
        "Windows Registry Editor Version 5.00\r\n" + body,
        "REGEDIT4\r\n" + body,
        utf16le("Windows Registry Editor Version 5.00\r\n" + body),
        utf16le("; exported\r\nREGEDIT4\r\n" + body),
    };
    const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Pellam\\Corvan System Files";
    for (const std::string& text : files) {
        SettingsStore store;
        std::string diagnostic;
        ASSERT_TRUE(store.Parse(text, &diagnostic)) << diagnostic;
        EXPECT_EQ(store.GetString(key, "Model"), "15USB");
        EXPECT_EQ(store.GetString(key, "Port"), "COM3");
        EXPECT_EQ(store.GetNumber(key, "Count"), 10u);
        // Strings come back as UTF-8, whichever encoding the file used.
        EXPECT_EQ(store.GetString(key, "Owner"), "Gr\u00fc\u00dfe \U0001F600");
    }
    // A line the UTF-16 file cannot parse is counted in its own lines.
    SettingsStore store;
    std::string diagnostic;
    EXPECT_FALSE(store.Parse(utf16le("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\S]\r\nModel=1\r\n"), &diagnostic, "x.reg"));
    EXPECT_EQ(diagnostic.rfind("x.reg line 4: ", 0), 0u) << diagnostic;
}

TEST(SettingsStore, KeyAndValueEditing) {
    SettingsStore store;
    ASSERT_TRUE(store.Parse(Sample));
    EXPECT_FALSE(store.DeleteKey(Pellam)) << "has sub-keys";
    EXPECT_FALSE(store.DeleteKey("HKEY_LOCAL_MACHINE")) << "the root stays";
    EXPECT_FALSE(store.DeleteKey(Pellam + "\\Nothing"));
    EXPECT_TRUE(store.DeleteKey(Files + "\\Files\\Software"));
    EXPECT_FALSE(store.HasKey(Files + "\\Files\\Software"));
    // Deleting a leaf leaves its parent in place, even one that was created just by being passed
    // through.
    EXPECT_TRUE(store.HasKey(Files + "\\Files"));

    EXPECT_TRUE(store.SetNumber(Pellam, "MODEL", 7));  // same value, other spelling: replaced
    EXPECT_EQ(store.GetNumber(Pellam, "Model"), 7u);
    // Still the four values of the sample; an added one would make five.
    EXPECT_EQ(store.Values(Pellam)->size(), 4u);
    EXPECT_FALSE(store.SetString(Pellam, "A", "two\nlines"));
    EXPECT_FALSE(store.SetString(Pellam, "line\rend", "x"));
    // Setting a value does not create the key it belongs to.
    EXPECT_FALSE(store.SetString(Pellam + "\\Nothing", "A", "x"));
    // A null pointer with a length above zero is refused instead of being read.
    EXPECT_FALSE(store.SetBinary(Pellam, "B", nullptr, 3));
    EXPECT_TRUE(store.DeleteValue(Pellam, "model"));
    EXPECT_FALSE(store.DeleteValue(Pellam, "Model"));
    // Values after a deleted one are still found, and a new one goes last.
    EXPECT_EQ(store.GetNumber(Pellam, "TransportPrinterInstalled"), 10u);
    EXPECT_EQ(store.GetString(Pellam, ""), "default");
    // After the delete the order is RootDirectory, Transport..., default. Model is added at the
    // end, and removing RootDirectory then shifts the other three forward, so the lookup by name
    // below must still find Model at its new place.
    EXPECT_TRUE(store.SetNumber(Pellam, "Model", 9));
    EXPECT_TRUE(store.DeleteValue(Pellam, "RootDirectory"));
    std::vector<std::string> names;
    for (const auto& v : *store.Values(Pellam)) names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::string>{"TransportPrinterInstalled", "", "Model"}));
    EXPECT_EQ(store.GetNumber(Pellam, "model"), 9u);
    EXPECT_FALSE(store.CreateKey("Software\\Pellam")) << "no root";
    // A control character is no more allowed in a key name than a line break is in a value.
    EXPECT_FALSE(store.CreateKey(Pellam + "\\Bad\x01Name"));
}

TEST(SettingsStore, MissingFileLoadsEmptyAndSaveCreatesIt) {
    ScratchDirectory folder;
    // The folder "sub" does not exist yet either, so Save has to create it along with the file.
    const std::string file = folder.File("sub/settings.reg");
    SettingsStore store;
    std::string diagnostic;
    ASSERT_TRUE(store.Load(file, &diagnostic)) << diagnostic;
    // The root is there even when nothing was loaded.
    EXPECT_EQ(store.KeyPaths(), std::vector<std::string>{"HKEY_LOCAL_MACHINE"});
    ASSERT_TRUE(store.CreateKey(Pellam));
    ASSERT_TRUE(store.SetString(Pellam, "Model", "21USB"));
    ASSERT_TRUE(store.Save(file, &diagnostic)) << diagnostic;
    SettingsStore loaded;
    ASSERT_TRUE(loaded.Load(file, &diagnostic)) << diagnostic;
    EXPECT_EQ(loaded.GetString(Pellam, "Model"), "21USB");
    // Only the store file remains: no temporary left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.File("sub")), {}), 1);
}

TEST(SettingsStore, SaveKeepsTheFileModeAndRespectsReadOnlyFiles) {
    ScratchDirectory folder;
    const std::string file = folder.Write("settings.reg", "[HKEY_LOCAL_MACHINE\\S]\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    SettingsStore store;
    ASSERT_TRUE(store.Load(file));
    ASSERT_TRUE(store.Save(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask strips the file type bits and leaves the permissions set by chmod above.
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    std::string diagnostic;
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ASSERT_TRUE(store.SetNumber("HKEY_LOCAL_MACHINE\\S", "N", 1));
    // Replacing a file by renaming another over it needs write permission on the folder, not on
    // the file, so the file's own mode has to be respected by an explicit refusal.
    EXPECT_FALSE(store.Save(file, &diagnostic));
    EXPECT_NE(diagnostic.find("read-only"), std::string::npos) << diagnostic;
    // The text is that of the first save, with the comment line Save puts on top and without the
    // value N set since.
    EXPECT_EQ(ScratchDirectory::Read(file), "; Corvan settings store\n\n[HKEY_LOCAL_MACHINE\\S]\n");

    // Unlike a missing file, a folder in the file's place makes Load fail.
    EXPECT_FALSE(store.Load(folder.Dir().string(), &diagnostic));
    EXPECT_NE(diagnostic.find("not a regular file"), std::string::npos) << diagnostic;
}

TEST(SettingsStore, DefaultPathFollowsTheEnvironment) {
    const char* old = std::getenv(SettingsStore::PathVariable);
    // Copied because the pointer from getenv may no longer hold once the variable is changed. The
    // pointer's being null or not is still used at the end, to tell an unset variable from an
    // empty one.
    const std::string saved = old ? old : "";
    ::unsetenv(SettingsStore::PathVariable);
    EXPECT_EQ(SettingsStore::DefaultPath(), "/etc/corvan/settings.reg");
    ::setenv(SettingsStore::PathVariable, "", 1);
    // An empty variable counts as unset.
    EXPECT_EQ(SettingsStore::DefaultPath(), "/etc/corvan/settings.reg");
    ::setenv(SettingsStore::PathVariable, "/tmp/x.reg", 1);
    EXPECT_EQ(SettingsStore::DefaultPath(), "/tmp/x.reg");
    if (old)
        ::setenv(SettingsStore::PathVariable, saved.c_str(), 1);
    else
        ::unsetenv(SettingsStore::PathVariable);
}

// Writers serialise on the folder lock and a reader never sees a partly written file.
TEST(SettingsStore, ConcurrentUpdatesLoseNothingAndReadersSeeWholeFiles) {
    ScratchDirectory folder;
    const std::string file = folder.File("settings.reg");
    {
        SettingsStore seed;
        ASSERT_TRUE(seed.CreateKey(Pellam));
        // Padding makes each write long enough to be caught half-way if it were not atomic.
        std::vector<uint8_t> padding(20000, 0xAB);
        ASSERT_TRUE(seed.SetBinary(Pellam, "Padding", padding.data(), padding.size()));
        // Saved before any thread starts, so the reader finds the padding from its first load on.
        ASSERT_TRUE(seed.Save(file));
    }
    constexpr int Writes = 40;
    // Shared between the threads without a lock, hence atomic.
    std::atomic<bool> done{false};
    std::atomic<int> badReads{0};
    std::thread reader([&] {
        while (!done) {
            SettingsStore s;
            // A missing file loads as an empty store without an error, so success alone would not
            // show a moment when the file was gone; the padding has to be there as well.
            if (!s.Load(file) || !s.GetBinary(Pellam, "Padding")) ++badReads;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        // The writer's number is captured by value because the loop goes on changing it while the
        // thread runs. The rest is captured by reference and outlives the threads, which are
        // joined below.
        writers.emplace_back([&, w] {
            for (int i = 0; i < Writes; ++i) {
                // The callback changes the store that Update passes in, and Update takes care of
                // loading and saving around it. Its result is not looked at here: a failed or lost
                // update shows in the final check.
                SettingsStore::Update(file, [&](SettingsStore& s, std::string*) {
                    // The names W0_0 to W1_39 are 80 different values, so a writer that saved over
                    // the other's work from an old copy would leave a gap.
                    return s.SetNumber(Pellam, "W" + std::to_string(w) + "_" + std::to_string(i),
                                       static_cast<uint32_t>(i));
                });
            }
        });
    }
    // The reader must keep running until the writers have finished, so the flag is set after their
    // joins. The count of bad reads is taken once the reader has ended too.
    for (auto& t : writers) t.join();
    done = true;
    reader.join();
    EXPECT_EQ(badReads, 0);
    SettingsStore result;
    ASSERT_TRUE(result.Load(file));
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < Writes; ++i)
            EXPECT_EQ(result.GetNumber(Pellam, "W" + std::to_string(w) + "_" + std::to_string(i)),
                      static_cast<uint32_t>(i));
}

}  // namespace
