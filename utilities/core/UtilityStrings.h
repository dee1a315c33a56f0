// The service program's numbered texts, registered in the toolkit's string table at start-up.
#pragma once

#include <utility>
#include <vector>

namespace Msg {
enum : unsigned {
    UnexpectedError = 1,
    ModuleMissing = 2,
    DeviceOpen = 3,
    DeviceSetup = 4,
    DeviceCommunication = 5,
    ScannerUnexpected = 6,
    BedNotConfirmed = 7,
    ConfigurationInvalid = 21,
    SheetReadError = 22,
    FileCreate = 23,
    FileOpen = 24,
    FileRead = 25,
    FileWrite = 26,
    UnsupportedRecord = 41,
    UnexpectedCharacter = 42,
    Checksum = 43,
    UnexpectedEnd = 44,
    DownloadComplete = 101,
    PlaceThinSheet = 201,
    PlaceDeckFaceUp = 202,
    PlaceDeckFaceDown = 203,
    CalibrationAborted = 204,
    TmCountError = 205,
    ExpectedBlack = 206,
    ExpectedWhite = 207,
    RangeError = 208,
    SeparationError = 209,
    CalibrationComplete = 210,
    FoldedEnabled = 301,
    FoldedDisabled = 302,
    InvalidOption = 701,
    ValidOptions = 702,
    Ready = 801,
};
}

// Every id with its text, in id order.
const std::vector<std::pair<unsigned, const char*>>& UtilityStringEntries();
// Puts them into the string table (idempotent).
void RegisterUtilityStrings();
