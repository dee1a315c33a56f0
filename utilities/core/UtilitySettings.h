// The service program's settings: read once at start-up from the machine key
// "Software\Pellam\Corvan System Files" and its sub-keys, read-only, never written back.
#pragma once

#include <string>

#include "drivers/interface/OMRScanner.h"

inline constexpr const char* SystemFilesKey = "Software\\Pellam\\Corvan System Files";

struct UtilitySettings {
    Model model = ModelCorvan15USB;
    int subModel = -1;     // model 10USB only: 0 "30", 1 "40", 2 "55", 3 "60"
    int readHeadType = 0;  // 0 ".166", 1 ".200", 2 ".200 Offset", 3 ".200 SPC", 4 ".200 LR"
    bool transportPrinterInstalled = false;
    int port = 0;  // first of the scanner's four ports, COM1..COM5 → 0..4

    // "Files\Software"
    std::string bedSoftware;
    std::string topReadHeadSoftware;
    std::string bottomReadHeadSoftware;
    std::string printerSoftware;  // empty without a transport printer
    // "Files\Software\Calibration": read head types 2 and 3 only
    std::string topReadHeadCalibrationSoftware;
    std::string bottomReadHeadCalibrationSoftware;
    // "Files\Calibration Tables"
    std::string thicknessSensorConversionTable;  // models 15/16USB and 21USB only
    std::string topReadHeadGainTable;
    std::string topReadHeadConversionTable;
    std::string bottomReadHeadGainTable;
    std::string bottomReadHeadConversionTable;

    // The model's facts come from the model catalogue.
    bool IsThicknessCapable() const;  // the thickness sensor, its table and the folded-sheet option
    bool HasSubModel() const;
    bool NeedsCalibrationFirmware() const { return readHeadType == 2 || readHeadType == 3; }
    bool HasLineReadHead() const { return readHeadType == 4; }
};

// From the model catalogue: the thickness sensor with its table, the folded-sheet option and the
// thickness roller solenoid; the pre-pick setting.
bool HasThicknessSensor(int model);
bool HasPrePick(int model);

// Reads every value the conditions ask for. Throws RegistryKey::Error for a missing key or
// value (or one of the wrong type or size) and Utilities::ConfigError for a text outside its list.
UtilitySettings LoadUtilitySettings();
// After a failed LoadUtilitySettings: what was wrong, naming the store file, the key, the value
// and, for a line the store could not read, its number ("/etc/corvan/settings.reg line 7: ...").
const std::string& SettingsDiagnostic();

// Display names; a value outside the lists throws Utilities::ConfigError.
const char* ModelDisplayName(int model);  // the catalogue's service program name: 5 "10", 6 "15/16", 7 "21"
const char* SubModelDisplayName(int subModel);
const char* ReadHeadTypeDisplayName(int readHeadType);

// The title before the settings are known, and the title with the model's display name.
inline constexpr const char* InitialProgramTitle = "Corvan\u00AE Utilities";
std::string ProgramTitleFor(int model);
