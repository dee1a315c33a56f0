// The facts that tell the eight RS-232 models apart. Each module holds its own profile.
#pragma once

#include "OMRScanner.h"

namespace rs232 {

enum class Family { Lucen, Series8, Series2 };

enum class FeedMode {
    AlwaysAutomatic,  // IsManualFeed is constantly false
    AlwaysManual,     // constantly true
    FromStatus,       // configuration letter 1 of the full status ('m' = manual)
};

// How full status byte 2 maps to GetReaderOption.
enum class ReaderMapping {
    Bit1Only,           // bit 1 -> 2
    Bits0And1,          // bit 0 -> 1, bit 1 -> 2
    Bits0To2,           // bit 0 -> 1, bit 1 -> 2, bit 2 -> 3 (optical character reader)
};

struct Profile {
    const char* name;
    Model model;
    Family family;
    FeedMode feed;
    bool waitsForSheet;        // ReadSheet waits with the wait callback
    int sheetByteTimeoutMs;    // per-byte timeout of the sheet reply in ReadSheet
    ReaderMapping reader;
    bool opticalCharacterReader;  // scan mode 'o' and the reader set-up command
    bool selectStacker;           // stacker 2 exists
};

}  // namespace rs232
