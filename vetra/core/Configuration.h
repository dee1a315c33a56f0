// Vetra's settings: one fixed-size binary file "Vetra.cfg" in the scanner root directory,
// loaded once before the main window exists and saved after every accepted edit and at exit.
// Plain class, no widgets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "models/ModelCatalogue.h"

// The record as the program holds it. The file keeps the same fields packed, little-endian, in
// 699 bytes (Serialize/Deserialize); in memory every field keeps its natural alignment, so
// references to fields are always safe.
// The edges come from a file and may be any 32-bit values: sizes are taken in 64 bits.
struct ConfigRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool IsEmpty() const { return Width() <= 0 || Height() <= 0; }
    int64_t Width() const { return int64_t{right} - left; }
    int64_t Height() const { return int64_t{bottom} - top; }
    bool operator==(const ConfigRect&) const = default;
};

// One block per model: 59 bytes in the file, with 32-bit fields at odd offsets.
struct ModelSettings {
    int32_t readHeadType;    // 0..10 into ReadHeadTypes
    int32_t optionalReader;  // 0 none, 1 bar code, 2 optical character
    uint8_t transportPrinter;
    uint8_t selectStacker;
    uint8_t secondarySelectStacker;
    uint8_t displayPanel;
    int32_t feedMode;  // 0 automatic, 1 manual
    uint8_t prePick;
    int32_t thicknessMode;   // 0 scanner, 1 host
    int32_t sheetThickness;  // 1..15
    int32_t characterFont;   // 0 OCR A alphanumeric, 1 OCR B, 2 OCR A numeric, 3 MICR
    uint8_t spaces;
    uint8_t inverted;
    int32_t formType;  // 0 default, 1 pencil, 2 ink
    int32_t readMode;  // 5..10
    int32_t port;      // 0..19 for COM1..COM20
    int32_t baudRate;  // the four line setting indices, in PortSettings order
    int32_t dataBits;
    int32_t parity;
    int32_t stopBits;

    bool operator==(const ModelSettings&) const = default;
};

struct ConfigurationRecord {
    static constexpr int ModelCount = 11;
    static constexpr size_t FileSize = 699;
    static constexpr size_t ModelSettingsSize = 59;
    static constexpr size_t CRCOffset = 695;
    char signature[4];  // "VTII"
    uint32_t version;   // 5
    ConfigRect mainWindow;
    ConfigRect scanningErrorDialog;
    int32_t model;  // 0..10
    ModelSettings models[ModelCount];
    uint8_t noReadHeadCheck;
    uint8_t noDataLostCheck;
    uint32_t crc;  // CRC-32 of bytes 0..694

    ModelSettings& CurrentModelSettings() { return models[model]; }
    const ModelSettings& CurrentModelSettings() const { return models[model]; }
    int ReadHeadTypeIndex() const { return CurrentModelSettings().readHeadType; }
    bool IsLineReadHead() const;
    bool IsTwoSided() const;
    int SideCount() const { return IsTwoSided() ? 2 : 1; }
    int CellsOnSide(int side) const;
    bool HasBarCodeReader() const { return CurrentModelSettings().optionalReader == 1; }
    bool HasOpticalCharacterReader() const { return CurrentModelSettings().optionalReader == 2; }
    bool HasTransportPrinter() const { return CurrentModelSettings().transportPrinter != 0; }
    bool HasSelectStacker() const { return CurrentModelSettings().selectStacker != 0; }
    bool HasSecondarySelectStacker() const { return CurrentModelSettings().secondarySelectStacker != 0; }
    bool HasDisplayPanel() const { return CurrentModelSettings().displayPanel != 0; }

    bool operator==(const ConfigurationRecord&) const = default;

    // The 699 file bytes (the crc field as it stands).
    std::array<uint8_t, FileSize> Serialize() const;
    static ConfigurationRecord Deserialize(const uint8_t* bytes);
};

struct ReadHeadType {
    const char* name;
    int frontKind;  // 1 bubble, 2 line
    int frontCells;
    int backKind;  // 0 none, 1 bubble, 2 line
    int backCells;
};
extern const std::array<ReadHeadType, 11> ReadHeadTypes;

enum class ConfigurationStatus { Loaded, NotFound, Invalid, Incompatible };

// The start-up message of a status other than Loaded (empty for Loaded).
const char* ConfigurationStatusMessage(ConfigurationStatus status);

// The scanner root directory from the settings store value "RootDirectory" (key
// "Software\Pellam" of the machine-wide root), always ending in '/'. When the value cannot
// be read, `missing` runs (the caller shows "Missing 'RootDirectory' registry value") and
// the default directory is used.
extern const char* const DefaultRootDirectory;
extern const char* const MissingRootDirectoryMessage;
std::string GetRootDirectory(const std::function<void()>& missing = {});

class Configuration {
public:
    static constexpr size_t Size = ConfigurationRecord::FileSize;
    static constexpr uint32_t Version = 5;
    static const char* const FileName;      // "Vetra.cfg"
    static const char* const BackupSuffix;  // ".bak": the last damaged or foreign file, kept

    // Starts as the default image; nothing is read until Load.
    Configuration();

    // Loads rootDirectory + "Vetra.cfg"; never fails: any problem leaves the defaults in place,
    // written back at once.
    void Load(const std::string& rootDirectory);
    // Writes the record with a fresh CRC. The file is replaced atomically (temporary file and
    // rename) so a crash or a full disk never leaves a damaged file; failure is silent.
    // Returns whether the file was written (callers are free to ignore it).
    bool Save();

    static const ConfigurationRecord& Default();

    ConfigurationStatus Status() const { return status; }
    const std::string& Path() const { return path; }
    void SetPath(const std::string& filePath) { path = filePath; }

    ConfigurationRecord& Record() { return record; }
    const ConfigurationRecord& Record() const { return record; }

    // Accessors for the configured model.
    ModelSettings& CurrentModelSettings() { return record.CurrentModelSettings(); }
    const ModelSettings& CurrentModelSettings() const { return record.CurrentModelSettings(); }
    int ModelIndex() const { return record.model; }
    int ReadHeadTypeIndex() const { return record.ReadHeadTypeIndex(); }
    bool IsLineReadHead() const { return record.IsLineReadHead(); }
    bool IsTwoSided() const { return record.IsTwoSided(); }
    int SideCount() const { return record.SideCount(); }
    int CellsOnSide(int side) const { return record.CellsOnSide(side); }
    bool HasBarCodeReader() const { return record.HasBarCodeReader(); }
    bool HasOpticalCharacterReader() const { return record.HasOpticalCharacterReader(); }
    bool HasTransportPrinter() const { return record.HasTransportPrinter(); }
    bool HasSelectStacker() const { return record.HasSelectStacker(); }
    bool HasSecondarySelectStacker() const { return record.HasSecondarySelectStacker(); }
    bool HasDisplayPanel() const { return record.HasDisplayPanel(); }
    bool NoReadHeadCheck() const { return record.noReadHeadCheck != 0; }
    bool NoDataLostCheck() const { return record.noDataLostCheck != 0; }
    // Switches the configured model's optional reader off in the live record only.
    void DisableOptionalReader() { record.CurrentModelSettings().optionalReader = 0; }

    // The 699 bytes as stored (CRC as last computed).
    std::array<uint8_t, ConfigurationRecord::FileSize> Bytes() const { return record.Serialize(); }

private:
    ConfigurationRecord record;
    std::string path;
    ConfigurationStatus status = ConfigurationStatus::Loaded;
};

// CRC-32 of the first 695 bytes, as stored at offset 695.
uint32_t ConfigurationCRC(const ConfigurationRecord& record);
