// Any bytes as "Vetra.cfg": a record is taken only whole and sound (its bytes come back the
// same), anything else leaves the defaults, written back so that the next start loads them.
// The loaded window rectangles then meet the placement rules, which keep the main window on
// the work area whatever numbers the file holds.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "vetra/core/Configuration.h"
#include "vetra/core/ConfigureRules.h"
#include "vetra/core/SettingsAccess.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz_configuration_XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        static std::string made;
        made = pattern;
        std::atexit([] { std::filesystem::remove_all(made); });
        return pattern + "/";
    }();
    return folder;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

void CheckPlacement(const ConfigRect& stored) {
    static const ConfigRect areas[] = {{0, 0, 1024, 768}, {-1920, 0, 0, 1080}, {100, 50, 900, 650}};
    for (const ConfigRect& area : areas) {
        const ConfigRect r = MainWindowRectangle(stored, area);
        if (r.Width() <= 0 || r.Height() <= 0) std::abort();
        if (stored.IsEmpty()) continue;
        // A stored rectangle is moved or cut to lie on the work area.
        if (r.left < area.left || r.right > area.right || r.top < area.top || r.bottom > area.bottom) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A CRC cannot be guessed: an input of one byte more than the file, ending in 'S', is
    // sealed with a good CRC first, so the checks behind the CRC and a loaded record's use see
    // every value too.
    std::vector<uint8_t> sealed;
    if (size == Configuration::Size + 1 && data[Configuration::Size] == 'S') {
        sealed.assign(data, data + Configuration::Size);
        const uint32_t crc = SettingsAccess::CRC(sealed.data(), ConfigurationRecord::CRCOffset);
        for (int i = 0; i < 4; ++i) sealed[ConfigurationRecord::CRCOffset + i] = static_cast<uint8_t>(crc >> (8 * i));
        data = sealed.data();
        size = sealed.size();
    }
    const std::string path = Folder() + Configuration::FileName;
    WriteFile(path, data, size);
    Configuration configuration;
    configuration.Load(Folder());
    if (configuration.Status() == ConfigurationStatus::Loaded) {
        const auto bytes = configuration.Bytes();
        if (size != bytes.size() || std::memcmp(bytes.data(), data, size) != 0) std::abort();
        if (configuration.ModelIndex() < 0 || configuration.ModelIndex() >= ConfigurationRecord::ModelCount)
            std::abort();
        for (int side = 0; side < configuration.SideCount(); ++side)
            if (configuration.CellsOnSide(side) <= 0 || configuration.CellsOnSide(side) > 47) std::abort();
    } else {
        // The defaults, sealed with their CRC.
        const auto defaults = Configuration().Bytes();
        if (std::memcmp(configuration.Bytes().data(), defaults.data(), ConfigurationRecord::CRCOffset) != 0)
            std::abort();
        if (*ConfigurationStatusMessage(configuration.Status()) == '\0') std::abort();
        // The defaults written back load as they are.
        Configuration again;
        again.Load(Folder());
        if (again.Status() != ConfigurationStatus::Loaded || !(again.Record() == configuration.Record())) std::abort();
    }
    CheckPlacement(configuration.Record().mainWindow);
    CheckPlacement(configuration.Record().scanningErrorDialog);
    return 0;
}
