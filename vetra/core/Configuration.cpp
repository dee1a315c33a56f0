#include "Configuration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "SettingsAccess.h"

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

const std::array<const char*, 11> ModelTexts = {
    "Corvan 2",        "Corvan 3",           "Corvan 4/4U",
    "Corvan 5/6",      "Corvan 7/8",         "Corvan 10 (USB)",
    "Corvan 15/16 (USB)", "Corvan 21 (USB)", "Corvan Lucen 2 (RS-232)",
    "Corvan Lucen 4 (RS-232)", "Pellam Score",
};

const char* const DefaultRootDirectory = "/var/lib/corvan/Scanner";
const char* const MissingRootDirectoryMessage = "Missing 'RootDirectory' registry value";
const char* const Configuration::FileName = "Vetra.cfg";

namespace {

const ReadHeadType& HeadTypeOf(const ConfigurationRecord& r) { return ReadHeadTypes[r.ReadHeadTypeIndex()]; }

ConfigurationRecord MakeDefault() {
    ConfigurationRecord r;
    std::memset(static_cast<void*>(&r), 0, sizeof r);
    std::memcpy(r.signature, "VTII", 4);
    r.version = Configuration::Version;
    r.model = 9;
    // Per model: select stacker, secondary select, display panel, feed mode, pre-pick, port.
    static const int differing[11][6] = {
        {0, 0, 1, 1, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0},
        {1, 0, 1, 0, 0, 0}, {1, 0, 0, 0, 0, 2}, {1, 1, 0, 0, 1, 2}, {1, 1, 0, 0, 1, 2},
        {0, 0, 1, 1, 0, 0}, {0, 0, 1, 0, 0, 0}, {0, 0, 1, 1, 0, 0},
    };
    for (int m = 0; m < ConfigurationRecord::ModelCount; ++m) {
        ModelSettings& s = r.models[m];
        s.readHeadType = 5;
        s.optionalReader = 0;
        s.transportPrinter = 1;
        s.selectStacker = static_cast<uint8_t>(differing[m][0]);
        s.secondarySelectStacker = static_cast<uint8_t>(differing[m][1]);
        s.displayPanel = static_cast<uint8_t>(differing[m][2]);
        s.feedMode = differing[m][3];
        s.prePick = static_cast<uint8_t>(differing[m][4]);
        s.thicknessMode = 0;
        s.sheetThickness = 4;
        s.characterFont = 2;
        s.spaces = 0;
        s.inverted = 0;
        s.formType = 0;
        s.readMode = 5;
        s.port = differing[m][5];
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
    for (const ModelSettings& s : r.models)
        if (s.readHeadType < 0 || s.readHeadType >= static_cast<int>(ReadHeadTypes.size())) return false;
    return true;
}

}  // namespace

bool ConfigurationRecord::IsLineReadHead() const { return HeadTypeOf(*this).frontKind == 2; }
bool ConfigurationRecord::IsTwoSided() const { return HeadTypeOf(*this).backKind != 0; }
int ConfigurationRecord::CellsOnSide(int side) const {
    return side == 0 ? HeadTypeOf(*this).frontCells : HeadTypeOf(*this).backCells;
}
bool ConfigurationRecord::operator==(const ConfigurationRecord& other) const {
    return std::memcmp(this, &other, sizeof *this) == 0;
}

uint32_t ConfigurationCRC(const ConfigurationRecord& record) {
    return SettingsAccess::CRC(reinterpret_cast<const uint8_t*>(&record), offsetof(ConfigurationRecord, crc));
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
    case ConfigurationStatus::Loaded:
        break;
    }
    return "";
}

std::string GetRootDirectory(const std::function<void()>& missing) {
    std::string root;
    if (!SettingsAccess::ReadRootDirectory(root, 260 - 1)) {
        root.clear();
        if (missing) missing();
    }
    if (root.empty()) root = DefaultRootDirectory;
    if (root.back() != '/') root += '/';
    return root;
}

Configuration::Configuration() : record(Default()) {}

const ConfigurationRecord& Configuration::Default() {
    static const ConfigurationRecord image = MakeDefault();
    return image;
}

void Configuration::Load(const std::string& rootDirectory) {
    path = rootDirectory + FileName;
    status = ConfigurationStatus::Loaded;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        status = ConfigurationStatus::NotFound;
    } else {
        std::vector<uint8_t> bytes(Size + 1);
        // One byte more than the record shows a file that is too long.
        const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        ConfigurationRecord loaded;
        std::memcpy(&loaded, bytes.data(), Size);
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
        record = Default();
        Save();
    }
}

bool Configuration::Save() {
    record.crc = ConfigurationCRC(record);
    if (path.empty()) return false;
    // Write beside the target and rename over it: the old file stays whole until the new one is.
    std::string temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    const uint8_t* data = Bytes();
    size_t done = 0;
    bool ok = true;
    while (ok && done < Size) {
        const ssize_t n = ::write(fd, data + done, Size - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (!(n < 0 && errno == EINTR))
            ok = false;
    }
    ok = ok && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}
