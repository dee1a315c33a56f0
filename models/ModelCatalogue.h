// The facts of each scanner model that the programs go by, one entry per model value: the text
// they show, the driver module that serves it, how it is connected, set up and asked for its
// status, what it offers and the settings it starts with. Everything that depends on the model
// reads this table; no widgets here, so both programs and the factory use it.
#pragma once

#include <array>
#include <cstdint>

#include "drivers/interface/OMRScanner.h"

enum class LinkKind { RS232, USB };

// How the status reads (which operation, how many bytes) and which bit texts decode it.
enum class StatusFamily {
    Series2,       // GetStatus, 50 bytes of nibble pairs
    Series8,       // GetStatus6: a command group with "Bed end of operation", the series-8 bed groups
    Lucen,         // GetStatus: the series-2 groups with "Scan stalled"
    Corvan10,      // GetStatus10, 12 bytes
    Corvan15And21  // GetStatus15 / GetStatus21, 12 bytes
};

// The driver operation that reads the status.
enum class StatusOperation { GetStatus, GetStatus6, GetStatus10, GetStatus15, GetStatus21 };

// The steps that set a freshly opened scanner up for reading.
enum class SetUpKind {
    Series2,       // line open, display cleared, transport flushed, thickness mode, scan mode, print
    Series8,       // as Series2, with the feed mode
    Lucen,         // as Series2, with the read mode and the form type
    Corvan10,      // the USB ports, transport flushed, thickness limits
    Corvan15And21  // as Corvan10, with the read head break suppressed and the pre-pick setting
};

// How the optional reader's presence is checked after opening.
enum class ReaderCheck {
    Plain,       // option 0: no bar code reader
    TwoChannel,  // options 1 and 2: the bar code reader, 3: the optical character reader
    USB          // option 0: the reader was not found or failed to initialise
};

// What the configuration offers for the model.
struct ModelCapabilities {
    bool selectStackerEditable = false;
    bool feedMode = false;
    bool thicknessMode = false;
    bool formType = false;
    bool readMode = false;
    bool prePick = false;
    bool opticalCharacterReader = false;  // "Optical Character" among the optional readers
    bool simulated = false;               // a simulator of its controllers exists
};

// The settings that differ by model in a new configuration.
struct ModelDefaults {
    uint8_t selectStacker = 0;
    uint8_t secondarySelectStacker = 0;
    uint8_t displayPanel = 0;
    int32_t feedMode = 0;  // 0 automatic, 1 manual
    uint8_t prePick = 0;
    int32_t port = 0;  // 0 for COM1
};

// The driver operation that reads the bed's ten status bytes.
enum class BedStatusOperation { GetBedStatus10, GetBedStatus15, GetBedStatus21 };

// The bed register that runs the motor, with the values that run and stop it.
struct MotorRegister {
    uint8_t reg = 7;
    uint8_t run = 0x00;
    uint8_t stop = 0x80;
};

// When the A/D display writes the solenoid register.
enum class SolenoidRule {
    Never,       // no solenoid to drive
    EveryCycle,  // each poll cycle
    OnChange     // the first cycle and whenever the operator's choice changes
};

// What the service program knows of the model; it serves only the models that have a name here.
struct ServiceFacts {
    const char* name = nullptr;    // in its titles and About box ("15/16")
    bool subModels = false;        // its settings name a sub-model ("30", "40", "55", "60")
    bool thicknessSensor = false;  // the thickness sensor, its conversion table and the folded-sheet option
    BedStatusOperation bedStatus = BedStatusOperation::GetBedStatus15;
    MotorRegister motor = {};
    SolenoidRule solenoid = SolenoidRule::Never;
};

struct ModelEntry {
    Model model;
    const char* text;        // what the programs show
    const char* moduleStem;  // the driver module's file is lib<stem>.so
    LinkKind link;
    StatusFamily status;
    StatusOperation statusOperation;
    SetUpKind setUp;
    ReaderCheck readerCheck;
    ModelCapabilities capabilities;
    ModelDefaults defaults;
    ServiceFacts service;
    // The transport's own time for one sheet, from the pick to the sheet at the stacker, not
    // counting the bytes of its data on the line: a simulated scanner paced as a real one adds it
    // to the time its reply takes on the host's line.
    uint16_t sheetTransportMs;
};

// Every model, in model value order.
const std::array<ModelEntry, ModelCount>& ModelCatalogue();

// The entry of a model value; nullptr for a value outside the catalogue.
const ModelEntry* FindModel(int model);

// The entry of a model value known to be valid (a value outside the catalogue throws
// OMRScanner::InvalidArgument).
const ModelEntry& ModelEntryOf(int model);

// Whether the model is connected through the USB controllers (false for a value outside).
bool IsUSBModel(int model);
