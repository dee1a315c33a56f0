#include "vetra/core/Configuration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "vetra/core/SettingsAccess.h"
#include "winkit/core/AtomicFile.h"
#include "winkit/core/InputFile.h"

// Each row gives front kind and cells, then back kind and cells. Settings files store the row
// number, so reordering rows would change the meaning of saved files.
const std::array<ReadHeadType, 11> ReadHeadTypes = {{
    {"Single Bubble .166", 1, 47, 0, 0},
    {"Single Bubble .200", 1, 40, 0, 0},
    {"Single Line .166", 2, 47, 0, 0},
    {"Single Line .200", 2, 40, 0, 0},
    {"Single Line .300", 2, 24, 0, 0},
    {"Dual Bubble .166", 1, 47, 1, 47},
    {"Dual Bubble .200", 1, 40, 1, 40},
    {"Dual Line .166", 2, 47, 2, 47},
    {"Dual Line .200", 2, 40, 2, 40},
    {"Dual Line .300", 2, 24, 2, 24},
    {"7146/.166", 1, 40, 1, 47},
}};

const char* const DefaultRootDirectory = "/var/lib/corvan/Scanner";
const char* const MissingRootDirectoryMessage = "Missing 'RootDirectory' registry value";
const char* const Configuration::FileName = "Vetra.cfg";
const char* const Configuration::BackupSuffix = ".bak";

namespace {

// Past this a file is no configuration of any version; it is replaced without a copy.
constexpr size_t BackupLimit = 16 * 1024 * 1024;

// No bounds check: both the model and its head type must already be in range, as IndicesInRange
// ensures for a loaded file.
const ReadHeadType& HeadTypeOf(const ConfigurationRecord& r) { return ReadHeadTypes[r.ReadHeadTypeIndex()]; }

ConfigurationRecord MakeDefault() {
    // Zeroing leaves both rectangles empty, both check flags off and the CRC at 0 until Save
    // computes it.
    ConfigurationRecord r{};
    std::memcpy(r.signature, "VTII", 4);
    r.version = Configuration::Version;
    r.model = 9;
    static_assert(ConfigurationRecord::ModelCount == ModelCount, "one settings block per model");
    for (int m = 0; m < ConfigurationRecord::ModelCount; ++m) {
        ModelSettings& s = r.models[m];
        const ModelDefaults& differing = ModelEntryOf(m).defaults;
        // Row 5 of ReadHeadTypes, "Dual Bubble .166": 47 cells on each side.
        s.readHeadType = 5;
        s.optionalReader = 0;
        s.transportPrinter = 1;
        s.selectStacker = differing.selectStacker;
        s.secondarySelectStacker = differing.secondarySelectStacker;
        s.displayPanel = differing.displayPanel;
        s.feedMode = differing.feedMode;
        s.prePick = differing.prePick;
        s.thicknessMode = 0;
        s.sheetThickness = 4;
        s.characterFont = 2;
        s.spaces = 0;
        s.inverted = 0;
        s.formType = 0;
        s.readMode = 5;
        s.port = differing.port;
        s.baudRate = 5;
        s.dataBits = 0;
        s.parity = 1;
        s.stopBits = 1;
    }
    return r;
}

// The indices the program uses to reach into its own tables. A record that passes the CRC
// but names a model or read head type outside them would make every accessor read past the
// end of a table.
bool IndicesInRange(const ConfigurationRecord& r) {
    if (r.model < 0 || r.model >= ConfigurationRecord::ModelCount) return false;
    // Every block is checked, not just the selected model's, because a later change of model makes
    // another block current.
    for (const ModelSettings& s : r.models)
        if (s.readHeadType < 0 || s.readHeadType >= static_cast<int>(ReadHeadTypes.size())) return false;
    return true;
}

}  // namespace

bool ConfigurationRecord::IsLineReadHead() const { return HeadTypeOf(*this).frontKind == 2; }
bool ConfigurationRecord::IsTwoSided() const { return HeadTypeOf(*this).backKind != 0; }
// Side 0 is the front and any other number the back. The sides can differ: the last table row
// gives 40 and 47. A one-sided head gives 0 for the back.
int ConfigurationRecord::CellsOnSide(int side) const {
    return side == 0 ? HeadTypeOf(*this).frontCells : HeadTypeOf(*this).backCells;
}
namespace {

// Little-endian field writer and reader over the file image.
class Packer {
public:
    // Nothing checks the end of the buffer; the caller provides room for everything it puts.
    explicit Packer(uint8_t* at) : at(at) {}
    void Put(uint8_t v) { *at++ = v; }
    void Put(uint32_t v) {
        // Lowest byte first whatever the machine's own order: 699 (0x2BB) becomes BB 02 00 00.
        for (int i = 0; i < 4; ++i) *at++ = static_cast<uint8_t>(v >> (8 * i));
    }
    void Put(int32_t v) { Put(static_cast<uint32_t>(v)); }
    void Put(const ConfigRect& r) {
        Put(r.left);
        Put(r.top);
        Put(r.right);
        Put(r.bottom);
    }

private:
    uint8_t* at;
};

class Unpacker {
public:
    explicit Unpacker(const uint8_t* at) : at(at) {}
    void Get(uint8_t& v) { v = *at++; }
    void Get(uint32_t& v) {
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(*at++) << (8 * i);
    }
    void Get(int32_t& v) {
        // Read through an unsigned local because a uint32_t reference cannot bind to an int32_t.
        // The conversion restores negatives: FF FF FF FF comes back as -1.
        uint32_t u;
        Get(u);
        v = static_cast<int32_t>(u);
    }
    void Get(ConfigRect& r) {
        Get(r.left);
        Get(r.top);
        Get(r.right);
        Get(r.bottom);
    }

private:
    const uint8_t* at;
};

// Every field of a block in file order; the same walk packs and unpacks.
template <typename Io, typename Settings>
void WalkModelSettings(Io& io, Settings& s) {
    // This order is the file format. Each field's type sets its width, 13 fields of four bytes and
    // 7 of one, which makes the 59 bytes of a block.
    io(s.readHeadType);
    io(s.optionalReader);
    io(s.transportPrinter);
    io(s.selectStacker);
    io(s.secondarySelectStacker);
    io(s.displayPanel);
    io(s.feedMode);
    io(s.prePick);
    io(s.thicknessMode);
    io(s.sheetThickness);
    io(s.characterFont);
    io(s.spaces);
    io(s.inverted);
    io(s.formType);
    io(s.readMode);
    io(s.port);
    io(s.baudRate);
    io(s.dataBits);
    io(s.parity);
    io(s.stopBits);
}

}  // namespace

// The sizes add up as 44 bytes up to the model, 11 blocks of 59 to reach 693, two flags to 695,
// then the four CRC bytes. A changed field must keep this total equal to FileSize.
std::array<uint8_t, ConfigurationRecord::FileSize> ConfigurationRecord::Serialize() const {
    std::array<uint8_t, FileSize> bytes{};
    std::memcpy(bytes.data(), signature, 4);
    Packer p(bytes.data() + 4);
    auto put = [&p](const auto& v) { p.Put(v); };
    put(version);
    put(mainWindow);
    put(scanningErrorDialog);
    put(model);
    for (const ModelSettings& s : models) WalkModelSettings(put, s);
    put(noReadHeadCheck);
    put(noDataLostCheck);
    put(crc);
    return bytes;
}

// Reads 699 bytes without judging them, so the caller must supply that many and check the result.
ConfigurationRecord ConfigurationRecord::Deserialize(const uint8_t* bytes) {
    ConfigurationRecord r{};
    std::memcpy(r.signature, bytes, 4);
    Unpacker u(bytes + 4);
    auto get = [&u](auto& v) { u.Get(v); };
    get(r.version);
    get(r.mainWindow);
    get(r.scanningErrorDialog);
    get(r.model);
    for (ModelSettings& s : r.models) WalkModelSettings(get, s);
    get(r.noReadHeadCheck);
    get(r.noDataLostCheck);
    get(r.crc);
    return r;
}

uint32_t ConfigurationCRC(const ConfigurationRecord& record) {
    const auto bytes = record.Serialize();
    // The stored CRC lies just past the range summed, so its old value has no influence on the new
    // one.
    return SettingsAccess::CRC(bytes.data(), ConfigurationRecord::CRCOffset);
}

const char* ConfigurationStatusMessage(ConfigurationStatus status) {
    switch (status) {
    case ConfigurationStatus::NotFound:
        return "The configuration file was not found.\nA default configuration file has been created.  "
               "Check configuration settings.";
    case ConfigurationStatus::Invalid:
        return "The configuration file is invalid.\nA new configuration file has been created.  "
               "Check configuration settings.";
    case ConfigurationStatus::Incompatible:
        return "The configuration file is incompatible with this version of the program.\nA new "
               "configuration file has been created.  Check configuration settings.";
    case ConfigurationStatus::Loaded: break;
    }
    return "";
}

std::string GetRootDirectory(const std::function<void()>& missing) {
    std::string root;
    if (!SettingsAccess::ReadRootDirectory(root, 260 - 1)) {
        // Discards whatever a failed read left behind, so the default is used. A value that reads
        // as empty also gives the default, but without the callback.
        root.clear();
        if (missing) missing();
    }
    if (root.empty()) root = DefaultRootDirectory;
    // back() needs a non-empty string, which the line above guarantees.
    if (root.back() != '/') root += '/';
    return root;
}

Configuration::Configuration() : record(Default()) {}

const ConfigurationRecord& Configuration::Default() {
    // Built on the first call and shared afterwards.
    static const ConfigurationRecord image = MakeDefault();
    return image;
}

void Configuration::Load(const std::string& rootDirectory) {
    path = rootDirectory + FileName;
    status = ConfigurationStatus::Loaded;
    FILE* file = InputFile(path).ReleaseAsStream();
    if (!file) {
        status = ConfigurationStatus::NotFound;
    } else {
        std::vector<uint8_t> bytes(Size + 1);
        // One byte more than the record shows a file that is too long.
        const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        const ConfigurationRecord loaded = ConfigurationRecord::Deserialize(bytes.data());
        if (got != Size)
            status = ConfigurationStatus::Invalid;
        else if (!SettingsAccess::IsGoodResidue(bytes.data(), Size) || std::memcmp(bytes.data(), "VTII", 4) != 0)
            status = ConfigurationStatus::Invalid;
        else if (loaded.version != Version)
            status = ConfigurationStatus::Incompatible;
        else if (!IndicesInRange(loaded))
            status = ConfigurationStatus::Invalid;
        else
            record = loaded;
    }
    if (status != ConfigurationStatus::Loaded) {
        // A file that was there is kept for the technician before the defaults replace it.
        if (status != ConfigurationStatus::NotFound) CopyFileAtomically(path, path + BackupSuffix, BackupLimit);
        record = Default();
        Save();
    }
}

bool Configuration::Save() {
    record.crc = ConfigurationCRC(record);
    if (path.empty()) return false;
    const auto image = record.Serialize();
    return ReplaceFileAtomically(path, image.data(), Size);
}
