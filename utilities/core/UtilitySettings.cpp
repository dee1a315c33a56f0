/*
 * Reads the settings from the registry store into one UtilitySettings and answers questions about
 * models from the model catalogue. LoadUtilitySettings clears a shared diagnostic text, reads the
 * values and leaves the reason for a failure in that text. The model, the read head type and the
 * printer flag are read first, because they decide which later values are asked for.
 */
#include "utilities/core/UtilitySettings.h"

#include <strings.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "models/ModelCatalogue.h"
#include "winkit/core/RegistryKey.h"
#include "winkit/ui/TextFormat.h"
#include "utilities/core/UtilityErrors.h"

namespace {

// Both are sizes in bytes; PathSize is also the size of ReadText's buffer, so no caller may pass a
// larger one.
constexpr uint32_t TextSize = 80;
constexpr uint32_t PathSize = 260;

std::string& Diagnostic() {
    static std::string text;
    return text;
}

std::string ReadText(const RegistryKey& key, const char* name, uint32_t size) {
    char buffer[PathSize] = {};
    key.GetValue(name, buffer, size);
    return buffer;
}

// The value's text mapped to its position in names; a text outside the list is a ConfigError
// that names the store, the key, the value and what it may hold.
template <size_t N>
int MappedValue(const RegistryKey& key, const char* name, const std::array<const char*, N>& names) {
    const std::string text = ReadText(key, name, TextSize);
    // Case is ignored and the position counts from 0: "com3" looked up in PortNames gives 2.
    for (size_t i = 0; i < N; ++i)
        if (strcasecmp(names[i], text.c_str()) == 0) return static_cast<int>(i);
    std::string allowed;
    for (size_t i = 0; i < N; ++i) allowed += std::string(i ? ", " : "") + "\"" + names[i] + "\"";
    // Filled before the throw, because LoadUtilitySettings passes a ConfigError on without
    // touching the text.
    Diagnostic() =
        key.StoreFile() + ": [" + key.Path() + "] \"" + name + "\"=\"" + text + "\" is not one of " + allowed;
    throw Utilities::ConfigError();
}

std::string ReadPath(const RegistryKey& key, const char* name) { return ReadText(key, name, PathSize); }

std::string SubKey(const char* tail) { return std::string(SystemFilesKey) + "\\" + tail; }

constexpr std::array<const char*, 4> ModelNames = {"10USB", "15USB", "16USB", "21USB"};
// Runs parallel to ModelNames, so both lists change together: "15USB" and "16USB", positions 1 and
// 2, both give ModelCorvan15USB.
constexpr std::array<Model, 4> ModelCodes = {ModelCorvan10, ModelCorvan15USB, ModelCorvan15USB, ModelCorvan21USB};
constexpr std::array<const char*, 4> SubModelNames = {"30", "40", "55", "60"};
// The settings store the position, and NeedsCalibrationFirmware and HasLineReadHead test it as a
// number, so the order here must not change.
constexpr std::array<const char*, 5> ReadHeadTypeNames = {".166", ".200", ".200 Offset", ".200 SPC", ".200 LR"};
constexpr std::array<const char*, 5> PortNames = {"COM1", "COM2", "COM3", "COM4", "COM5"};

UtilitySettings ReadUtilitySettings() {
    UtilitySettings s;
    {
        RegistryKey key(HKEY_LOCAL_MACHINE, SystemFilesKey, RegistryKey::ReadAccess);
        s.model = ModelCodes[MappedValue(key, "Model", ModelNames)];
        // Uses the model set just above; for a model without submodels the value is not read and
        // may be absent.
        s.subModel = s.HasSubModel() ? MappedValue(key, "SubModel", SubModelNames) : -1;
        s.readHeadType = MappedValue(key, "ReadHeadType", ReadHeadTypeNames);
        s.transportPrinterInstalled = key.GetValue("TransportPrinterInstalled") != 0;
        s.port = MappedValue(key, "Port", PortNames);
    }
    {
        RegistryKey key(HKEY_LOCAL_MACHINE, SubKey("Files\\Software").c_str(), RegistryKey::ReadAccess);
        s.bedSoftware = ReadPath(key, "Bed");
        s.topReadHeadSoftware = ReadPath(key, "TopReadHead");
        s.bottomReadHeadSoftware = ReadPath(key, "BottomReadHead");
        if (s.transportPrinterInstalled) s.printerSoftware = ReadPath(key, "Printer");
    }
    // The key is opened inside the branch, so a store without it still loads for the other read
    // head types.
    if (s.NeedsCalibrationFirmware()) {
        RegistryKey key(HKEY_LOCAL_MACHINE, SubKey("Files\\Software\\Calibration").c_str(), RegistryKey::ReadAccess);
        s.topReadHeadCalibrationSoftware = ReadPath(key, "TopReadHead");
        s.bottomReadHeadCalibrationSoftware = ReadPath(key, "BottomReadHead");
    }
    {
        RegistryKey key(HKEY_LOCAL_MACHINE, SubKey("Files\\Calibration Tables").c_str(), RegistryKey::ReadAccess);
        if (s.IsThicknessCapable()) s.thicknessSensorConversionTable = ReadPath(key, "ThicknessSensorConversion");
        s.topReadHeadGainTable = ReadPath(key, "TopReadHeadGain");
        s.topReadHeadConversionTable = ReadPath(key, "TopReadHeadConversion");
        s.bottomReadHeadGainTable = ReadPath(key, "BottomReadHeadGain");
        s.bottomReadHeadConversionTable = ReadPath(key, "BottomReadHeadConversion");
    }
    return s;
}

}  // namespace

UtilitySettings LoadUtilitySettings() {
    Diagnostic().clear();
    try {
        // ConfigError derives from RegistryKey::Error and has to be caught first; the second
        // handler would replace the text that MappedValue wrote.
        return ReadUtilitySettings();
    } catch (const Utilities::ConfigError&) {
        throw;
    } catch (const RegistryKey::Error&) {
        Diagnostic() = RegistryKey::LastDiagnostic();
        throw;
    }
}

const std::string& SettingsDiagnostic() { return Diagnostic(); }

bool HasThicknessSensor(int model) {
    // A model that the catalogue does not hold has no entry and counts as having no sensor.
    const ModelEntry* entry = FindModel(model);
    return entry && entry->service.thicknessSensor;
}

bool HasPrePick(int model) {
    const ModelEntry* entry = FindModel(model);
    return entry && entry->capabilities.prePick;
}

bool UtilitySettings::IsThicknessCapable() const { return HasThicknessSensor(model); }

bool UtilitySettings::HasSubModel() const {
    const ModelEntry* entry = FindModel(model);
    return entry && entry->service.subModels;
}

const char* ModelDisplayName(int model) {
    const ModelEntry* entry = FindModel(model);
    if (!entry || !entry->service.name) throw Utilities::ConfigError();
    return entry->service.name;
}

const char* SubModelDisplayName(int subModel) {
    // Stops -1, the value for no submodel, from being used as an index.
    if (subModel < 0 || subModel >= static_cast<int>(SubModelNames.size())) throw Utilities::ConfigError();
    return SubModelNames[subModel];
}

const char* ReadHeadTypeDisplayName(int readHeadType) {
    if (readHeadType < 0 || readHeadType >= static_cast<int>(ReadHeadTypeNames.size())) throw Utilities::ConfigError();
    return ReadHeadTypeNames[readHeadType];
}

std::string ProgramTitleFor(int model) {
    return FormatText(kFormatBufferSize, "Corvan\u00AE %s Utilities", ModelDisplayName(model));
}
