/*
 * Keeps a tree of keys with typed values in memory and reads and writes it as registry-export
 * text. Keys live in one sorted map under folded paths, so a parent stands directly before its
 * sub-keys; each key has its values in order of arrival and an index from the folded name to the
 * position. Parse stores through CreateKey and the Set methods, so a loaded file obeys the same
 * rules as values set by code. Update is the path for changes: it locks the folder, loads, applies
 * the caller's change and saves, while Load and Save alone take no lock.
 */
#include "winkit/core/SettingsStore.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "winkit/core/AtomicFile.h"
#include "winkit/core/InputFile.h"

namespace {

// Folds ASCII letters only, whatever the locale. Bytes of 0x80 and above stay as they are, so
// names that differ in the case of an accented letter are different names.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Characters a line-based file cannot carry inside a name or a text.
bool Storable(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

// Also drops a carriage return, which is how files with CR LF line ends parse like those with LF.
std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string LowerName(std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = Lower(c);
    return lower;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && SameName(s.substr(0, prefix.size()), prefix);
}

// The reverse of ParseQuoted: a\b is written "a\\b". Only these two characters need an escape;
// Storable keeps out those that a line cannot carry.
std::string Quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string DisplayName(std::string_view name) { return name.empty() ? std::string("@") : Quote(name); }

void SetDiagnostic(std::string* diagnostic, std::string text) {
    if (diagnostic) *diagnostic = std::move(text);
}

// Example: U+00E9 is below 0x800 and gives 0xC0 | 3 = C3 and 0x80 | 0x29 = A9. The largest code
// point DecodeUtf16Le passes is 0x10FFFF, which fits the four-byte form.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16LE (after its byte-order mark) as UTF-8; false with the line of the first broken unit.
bool DecodeUtf16Le(std::string_view bytes, std::string& out, size_t& lineNumber) {
    lineNumber = 1;
    out.reserve(bytes.size() / 2);
    // The cast to uint8_t comes before the widening, since a signed char such as 0xFF would
    // otherwise spread its sign over the upper bits.
    const auto unit = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[i])) |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    };
    if (bytes.size() % 2 != 0) return false;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00) {
            if (i + 3 >= bytes.size()) return false;
            const uint32_t low = unit(i + 2);
            if (low < 0xDC00 || low >= 0xE000) return false;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra step of i skips the second half.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (c >= 0xDC00 && c < 0xE000) {
            return false;
        }
        if (c == '\n') ++lineNumber;
        AppendUtf8(out, c);
    }
    return true;
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool ParseQuoted(std::string_view s, size_t& pos, std::string& out, std::string& error) {
    // The caller has already seen the opening quote, so it is stepped over unchecked. After a
    // failure out holds the part read so far and must not be used.
    out.clear();
    ++pos;
    while (pos < s.size()) {
        const char c = s[pos++];
        if (c == '"') return true;
        if (c == '\\') {
            if (pos >= s.size()) break;
            const char e = s[pos++];
            if (e != '\\' && e != '"') {
                error = "a backslash in quotes must be written \\\\ (or \\\" for a quote)";
                return false;
            }
            out += e;
            continue;
        }
        // A line feed needs no test, because Parse splits the text at line feeds before this runs.
        if (c == '\r' || c == '\0') {
            error = "control character in quoted text";
            return false;
        }
        out += c;
    }
    error = "missing closing quote";
    return false;
}

}  // namespace

std::string SettingsStore::DefaultPath() {
    const char* env = std::getenv(PathVariable);
    if (env && *env) return env;
    return DefaultFile;
}

std::string SettingsStore::MachineKey(std::string_view subKey) {
    std::string path = MachineRoot;
    if (!subKey.empty()) {
        path += '\\';
        path += subKey;
    }
    return path;
}

bool SettingsStore::IsValidKeyPath(std::string_view path) {
    // No control characters: besides line ends, the sort order uses one internally.
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    const size_t slash = path.find('\\');
    if (!SameName(path.substr(0, slash), MachineRoot)) return false;
    if (slash == std::string_view::npos) return true;
    std::string_view rest = path.substr(slash + 1);
    for (;;) {
        const size_t next = rest.find('\\');
        // Refuses an empty name anywhere below the root: a doubled separator or one at the end
        // leaves an empty piece here.
        if (rest.substr(0, next).empty()) return false;
        if (next == std::string_view::npos) return true;
        rest.remove_prefix(next + 1);
    }
}

// The root exists from the start, and DeleteKey refuses a path without a separator, so it cannot
// be removed.
SettingsStore::SettingsStore() { CreateKey(MachineRoot); }

// Lower case, with the separator sorting below every other character so that a key's
// sub-keys follow it directly.
std::string SettingsStore::SortKey(std::string_view path) {
    // Example: a\b becomes a, 0x01, b and sorts before "a b", whose space is 0x20; with the
    // backslash itself (0x5C), "a b" would come between a and its sub-key. The length does not
    // change, which SubKeys relies on.
    std::string key(path);
    for (char& c : key) c = (c == '\\') ? '\x01' : Lower(c);
    return key;
}

SettingsStore::Key* SettingsStore::FindKey(std::string_view path) {
    const auto it = m_keys.find(SortKey(path));
    return it == m_keys.end() ? nullptr : &it->second;
}

const SettingsStore::Key* SettingsStore::FindKey(std::string_view path) const {
    const auto it = m_keys.find(SortKey(path));
    return it == m_keys.end() ? nullptr : &it->second;
}

// The path is checked first because FindKey would take a 0x01 character in it for the separator.
bool SettingsStore::HasKey(std::string_view path) const { return IsValidKeyPath(path) && FindKey(path); }

bool SettingsStore::CreateKey(std::string_view path) {
    if (!IsValidKeyPath(path)) return false;
    // Parents first. Each key keeps the spelling it was first given, and its path is spelled
    // as its parent's, so one key never shows two spellings of the same ancestor.
    size_t start = 0;
    std::string spelled;
    for (;;) {
        const size_t end = path.find('\\', start);
        const std::string_view prefix = path.substr(0, end);
        const std::string_view name = path.substr(start, end == std::string_view::npos ? end : end - start);
        // Example: when Software exists below the root, creating SOFTWARE\App there stores
        // Software\App, because spelled is read back from the map at each level.
        const std::string candidate = spelled.empty() ? std::string(MachineRoot) : spelled + '\\' + std::string(name);
        // An entry that is already there is left alone, so creating an existing key changes
        // nothing and still returns true.
        spelled = m_keys.try_emplace(SortKey(prefix), Key{candidate, {}, {}}).first->second.path;
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

bool SettingsStore::DeleteKey(std::string_view path) {
    if (!IsValidKeyPath(path) || path.find('\\') == std::string_view::npos) return false;
    const auto it = m_keys.find(SortKey(path));
    if (it == m_keys.end()) return false;
    // Sub-keys sort directly after their key, so looking at the next entry is enough. The added
    // 0x01 keeps App2 from passing for a sub-key of App.
    const auto next = std::next(it);
    if (next != m_keys.end() && next->first.size() > it->first.size() &&
        next->first.compare(0, it->first.size() + 1, it->first + '\x01') == 0)
        return false;
    m_keys.erase(it);
    return true;
}

std::vector<std::string> SettingsStore::SubKeys(std::string_view path) const {
    std::vector<std::string> names;
    if (!HasKey(path)) return names;
    const std::string prefix = SortKey(path) + '\x01';
    for (auto it = m_keys.lower_bound(prefix); it != m_keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        // A further separator marks a deeper key, which is skipped. Sort key and path have equal
        // lengths, so the prefix size also cuts the spelled path.
        if (it->first.find('\x01', prefix.size()) == std::string::npos)
            names.push_back(it->second.path.substr(prefix.size()));
    }
    return names;
}

std::vector<std::string> SettingsStore::KeyPaths() const {
    std::vector<std::string> paths;
    for (const auto& [sortKey, key] : m_keys) paths.push_back(key.path);
    return paths;
}

// Null for an unknown key, an empty list for one without values. The pointer lasts until the key
// is deleted or the store is loaded again or destroyed.
const std::vector<SettingsStore::Value>* SettingsStore::Values(std::string_view path) const {
    const Key* key = FindKey(path);
    return key ? &key->values : nullptr;
}

// The pointer leads into the key's vector, so adding a value or deleting one can leave it
// dangling.
const SettingsStore::Value* SettingsStore::FindValue(std::string_view path, std::string_view name) const {
    const Key* key = FindKey(path);
    if (!key) return nullptr;
    const auto it = key->index.find(LowerName(name));
    return it == key->index.end() ? nullptr : &key->values[it->second];
}

// The typed getters do not convert: a value of another type reads as missing.
std::optional<std::string> SettingsStore::GetString(std::string_view path, std::string_view name) const {
    const Value* v = FindValue(path, name);
    if (!v || v->type != Type::String) return std::nullopt;
    return v->text;
}

std::optional<uint32_t> SettingsStore::GetNumber(std::string_view path, std::string_view name) const {
    const Value* v = FindValue(path, name);
    if (!v || v->type != Type::Number) return std::nullopt;
    return v->number;
}

std::optional<std::vector<uint8_t>> SettingsStore::GetBinary(std::string_view path, std::string_view name) const {
    const Value* v = FindValue(path, name);
    if (!v || v->type != Type::Binary) return std::nullopt;
    return v->bytes;
}

SettingsStore::Value* SettingsStore::PrepareValue(std::string_view path, std::string_view name) {
    if (!Storable(name)) return nullptr;
    Key* key = FindKey(path);
    if (!key) return nullptr;
    // The new position is the size before the value is appended, so index and vector agree: with
    // two values present, the third gets 2. An existing value keeps its place and its first
    // spelling.
    const auto [it, added] = key->index.try_emplace(LowerName(name), key->values.size());
    if (added) key->values.push_back(Value{std::string(name), Type::String, {}, 0, {}});
    Value& v = key->values[it->second];
    // Everything is cleared, so no content of a former type is left behind; each setter then has
    // to set the type and its own field.
    v.text.clear();
    v.bytes.clear();
    v.number = 0;
    return &v;
}

bool SettingsStore::SetString(std::string_view path, std::string_view name, std::string_view text) {
    // Tested before PrepareValue, which clears the old value: a refused text leaves that value as
    // it was.
    if (!Storable(text)) return false;
    Value* v = PrepareValue(path, name);
    if (!v) return false;
    v->type = Type::String;
    v->text = std::string(text);
    return true;
}

bool SettingsStore::SetNumber(std::string_view path, std::string_view name, uint32_t number) {
    Value* v = PrepareValue(path, name);
    if (!v) return false;
    v->type = Type::Number;
    v->number = number;
    return true;
}

bool SettingsStore::SetBinary(std::string_view path, std::string_view name, const void* data, size_t size) {
    if (size && !data) return false;
    Value* v = PrepareValue(path, name);
    if (!v) return false;
    v->type = Type::Binary;
    const auto* p = static_cast<const uint8_t*>(data);
    // A null pointer with size 0 gets this far and stores an empty value.
    v->bytes.assign(p, p + size);
    return true;
}

bool SettingsStore::DeleteValue(std::string_view path, std::string_view name) {
    Key* key = FindKey(path);
    if (!key) return false;
    const auto it = key->index.find(LowerName(name));
    if (it == key->index.end()) return false;
    const size_t position = it->second;
    key->values.erase(key->values.begin() + static_cast<std::ptrdiff_t>(position));
    key->index.erase(it);
    // Values behind the erased one moved down, so their positions follow: after deleting the one
    // at 1, position 2 becomes 1.
    for (auto& [lower, at] : key->index)
        if (at > position) --at;
    return true;
}

bool SettingsStore::Parse(std::string_view text, std::string* diagnostic, std::string_view fileName) {
    m_keys.clear();
    CreateKey(MachineRoot);
    size_t lineNumber = 0;
    // A failed parse leaves just the root key, not the part read so far. lineNumber is captured by
    // reference, so the text names the line reached when the failure occurs.
    const auto fail = [&](const std::string& what) {
        m_keys.clear();
        CreateKey(MachineRoot);
        SetDiagnostic(diagnostic, std::string(fileName) + " line " + std::to_string(lineNumber) + ": " + what);
        return false;
    };

    // The registry editor writes its exports in UTF-16LE with a byte-order mark.
    std::string decoded;
    if (text.size() >= 2 && text[0] == '\xFF' && text[1] == '\xFE') {
        if (!DecodeUtf16Le(text.substr(2), decoded, lineNumber)) return fail("broken UTF-16 text");
        // text now views decoded, which is declared outside the branch so that it outlives the
        // loop below.
        text = decoded;
    } else if (text.size() >= 2 && text[0] == '\xFE' && text[1] == '\xFF') {
        lineNumber = 1;
        return fail("the file is in big-endian UTF-16; save it as UTF-16LE or as plain 8-bit text");
    }
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    std::string currentKey;
    bool seenContent = false;
    size_t pos = 0;
    size_t nextLineNumber = 1;
    while (pos < text.size()) {
        // One logical line: physical lines joined where a line ends in a backslash.
        lineNumber = nextLineNumber;
        std::string line;
        for (;;) {
            const size_t end = text.find('\n', pos);
            std::string_view physical =
                text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
            pos = (end == std::string_view::npos) ? text.size() : end + 1;
            ++nextLineNumber;
            physical = TrimRight(physical);
            if (!line.empty()) physical = TrimLeft(physical);
            line += physical;
            // Comments and key headers do not continue, so a comment that ends in a backslash does
            // not swallow the line below. A complete quoted value is no risk, as it ends in a
            // quote.
            const std::string_view start = TrimLeft(line);
            const bool continues =
                !line.empty() && line.back() == '\\' && !start.empty() && start.front() != ';' && start.front() != '[';
            if (!continues) break;
            line.pop_back();
            if (pos >= text.size()) return fail("the last line ends in a backslash but nothing follows");
        }
        if (line.find('\0') != std::string::npos) return fail("NUL byte in the file");

        std::string_view s = TrimLeft(line);
        if (s.empty() || s.front() == ';') continue;
        // An export's first line names the editor's format.
        if (!seenContent && (s == "Windows Registry Editor Version 5.00" || s == "REGEDIT4")) {
            // The banner is accepted as the first content only; further down it would fail as an
            // unknown line.
            seenContent = true;
            continue;
        }
        seenContent = true;

        if (s.front() == '[') {
            // Also catches a lone "[", so the length taken below cannot fall under zero.
            if (s.back() != ']') return fail("a key line must end with ']'");
            const std::string_view path = s.substr(1, s.size() - 2);
            if (!path.empty() && path.front() == '-')
                return fail("removing keys ([-...]) is not supported in the store");
            if (!SameName(path.substr(0, path.find('\\')), MachineRoot))
                return fail("the key path must start with " + std::string(MachineRoot));
            if (!IsValidKeyPath(path)) return fail("empty or invalid key name in [" + std::string(path) + "]");
            // A header may appear again: the key and its values stay, and a repeated value name
            // replaces the earlier value in place.
            CreateKey(path);
            // Copied, because path is a view of line, which ends with this pass of the loop.
            currentKey = std::string(path);
            continue;
        }

        if (s.front() != '"' && s.front() != '@') return fail("expected a [key], a \"name\"=value line or a ; comment");
        if (currentKey.empty()) return fail("a value stands before the first [key] line");

        std::string name;
        size_t i = 0;
        std::string error;
        if (s.front() == '@') {
            // name stays empty, which stands for the default value; a quoted empty name means the
            // same.
            i = 1;
        } else if (!ParseQuoted(s, i, name, error)) {
            return fail("value name: " + error);
        }
        while (i < s.size() && IsBlank(s[i])) ++i;
        if (i >= s.size() || s[i] != '=') return fail("expected '=' after the value name");
        ++i;
        while (i < s.size() && IsBlank(s[i])) ++i;
        std::string_view data = s.substr(i);

        if (!data.empty() && data.front() == '"') {
            size_t j = 0;
            std::string value;
            if (!ParseQuoted(data, j, value, error)) return fail("value \"" + name + "\": " + error);
            // Only blanks may follow, so a ; comment behind a quoted value is an error.
            if (!TrimLeft(data.substr(j)).empty()) return fail("unexpected text after the closing quote");
            // Cannot be refused: the key was created with its header, and neither name nor value
            // can hold a character that Storable rejects.
            SetString(currentKey, name, value);
        } else if (StartsWithNoCase(data, "dword:")) {
            data.remove_prefix(6);
            // Blanks can be left here when they stood before a continuation backslash with an
            // empty line after it.
            data = TrimRight(data);
            // Eight digits fill 32 bits, so the shifts below lose nothing: 1f gives 1, then 0x1f =
            // 31.
            if (data.empty() || data.size() > 8) return fail("dword: needs 1 to 8 hexadecimal digits");
            uint32_t number = 0;
            for (char c : data) {
                const int d = HexDigit(c);
                if (d < 0) return fail(std::string("dword: '") + c + "' is not a hexadecimal digit");
                number = (number << 4) | static_cast<uint32_t>(d);
            }
            SetNumber(currentKey, name, number);
        } else if (StartsWithNoCase(data, "hex:")) {
            data.remove_prefix(4);
            std::vector<uint8_t> bytes;
            data = TrimLeft(data);
            // Nothing after the colon is valid and gives an empty value; a,0b gives the bytes 0x0a
            // and 0x0b.
            while (!data.empty()) {
                size_t digits = 0;
                unsigned value = 0;
                while (digits < data.size() && HexDigit(data[digits]) >= 0) {
                    value = (value << 4) | static_cast<unsigned>(HexDigit(data[digits]));
                    ++digits;
                }
                if (digits == 0 || digits > 2)
                    return fail("hex: each byte is one or two hexadecimal digits, separated by commas");
                bytes.push_back(static_cast<uint8_t>(value));
                data = TrimLeft(data.substr(digits));
                if (data.empty()) break;
                if (data.front() != ',') return fail("hex: expected ',' between bytes");
                data = TrimLeft(data.substr(1));
                if (data.empty()) return fail("hex: a byte must follow the last ','");
            }
            SetBinary(currentKey, name, bytes.data(), bytes.size());
        } else if (data == "-") {
            return fail("removing values (=-) is not supported in the store");
        } else if (StartsWithNoCase(data, "hex(")) {
            return fail("only string, dword: and hex: values are supported");
        } else {
            return fail("expected a \"text\", dword: or hex: value");
        }
    }
    return true;
}

std::string SettingsStore::Serialise() const {
    // Starts with ; so that Parse skips it. Comments of a loaded file are not kept in the store,
    // so saving writes only this one.
    std::string out = "; Corvan settings store\n";
    for (auto it = m_keys.begin(); it != m_keys.end(); ++it) {
        const Key& key = it->second;
        // A key without values that has sub-keys is implied by their headers.
        const auto next = std::next(it);
        // Worked out at each save: a key without values whose last sub-key was deleted gets its
        // own header again, and so stays in the file.
        const bool hasChildren = next != m_keys.end() && next->first.size() > it->first.size() &&
                                 next->first.compare(0, it->first.size() + 1, it->first + '\x01') == 0;
        const bool isRoot = key.path.find('\\') == std::string::npos;
        if (key.values.empty() && (hasChildren || isRoot)) continue;
        out += "\n[" + key.path + "]\n";
        for (const Value& v : key.values) {
            out += DisplayName(v.name) + "=";
            switch (v.type) {
            case Type::String: out += Quote(v.text); break;
            case Type::Number: {
                char buf[16];
                // Padded to eight digits: 10 becomes dword:0000000a, which takes 15 bytes with its
                // terminating zero.
                std::snprintf(buf, sizeof buf, "dword:%08x", v.number);
                out += buf;
                break;
            }
            case Type::Binary:
                out += "hex:";
                for (size_t i = 0; i < v.bytes.size(); ++i) {
                    // Room for a comma, two digits and the terminating zero.
                    char buf[4];
                    std::snprintf(buf, sizeof buf, "%s%02x", i ? "," : "", v.bytes[i]);
                    out += buf;
                }
                break;
            }
            out += '\n';
        }
    }
    return out;
}

bool SettingsStore::Load(const std::string& file, std::string* diagnostic) {
    m_keys.clear();
    CreateKey(MachineRoot);
    InputFile input;
    if (!input.Open(file)) {
        // A missing file is a valid empty store, which lets the first Update create it. An empty
        // file name ends here too, since InputFile reports it as ENOENT.
        if (input.Error() == ENOENT) return true;
        SetDiagnostic(diagnostic,
                      file + (input.NotRegular() ? ": not a regular file" : ": cannot open: " + input.Describe()));
        return false;
    }
    // The descriptor belongs to this function from here, so each way out has to close it.
    const int fd = input.Release();
    std::string text;
    char buf[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            SetDiagnostic(diagnostic, file + ": read failed: " + std::strerror(err));
            return false;
        }
        if (n == 0) break;
        // Tested before appending, so text does not grow past the limit; a file of exactly
        // MaxFileSize bytes is accepted.
        if (text.size() + static_cast<size_t>(n) > MaxFileSize) {
            ::close(fd);
            SetDiagnostic(diagnostic, file + ": larger than " + std::to_string(MaxFileSize) + " bytes");
            return false;
        }
        text.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return Parse(text, diagnostic, file);
}

bool SettingsStore::Save(const std::string& file, std::string* diagnostic) const {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target(file);
    // Replace what a link points at, not the link.
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::create_directories(folder, ec);

    struct stat st {};
    // With no file yet there is nothing to protect, so a first save goes on. A mode of 0444 shares
    // no bit with 0222 and is refused.
    if (::stat(target.c_str(), &st) == 0) {
        const mode_t mode = st.st_mode & 07777;
        // The rename would replace a file the writer may not change; a file without any write
        // bit is one a technician protected on purpose, even from the administrator.
        if ((mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) {
            SetDiagnostic(diagnostic, file + ": the file is read-only");
            return false;
        }
    }

    AtomicFileWriter out;
    if (!out.Open(target.string())) {
        SetDiagnostic(diagnostic, file + ": cannot create a temporary file: " + std::strerror(out.Error()));
        return false;
    }
    if (!out.Write(Serialise()) || !out.Commit()) {
        SetDiagnostic(diagnostic, file + ": cannot write: " + std::strerror(out.Error()));
        return false;
    }
    return true;
}

// The change must not call Update for a file in the same folder: that call would open the folder
// anew and wait forever for the lock held here.
bool SettingsStore::Update(const std::string& file, const std::function<bool(SettingsStore&, std::string*)>& change,
                           std::string* diagnostic) {
    namespace fs = std::filesystem;
    const fs::path target(file);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The folder is locked rather than the file, because the file is replaced by each write.
    const int lockFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lockFd < 0) {
        SetDiagnostic(diagnostic, file + ": cannot open its folder: " + std::strerror(errno));
        return false;
    }
    int rc;
    do {
        rc = ::flock(lockFd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    SettingsStore store;
    // Loading under the lock makes the change start from the latest saved state, which keeps two
    // callers of Update from losing each other's changes. The order of the && matters: after a
    // failed load or a change that returns false, nothing is saved and the file stays as it was.
    bool ok = store.Load(file, diagnostic) && change(store, diagnostic) && store.Save(file, diagnostic);
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    return ok;
}
