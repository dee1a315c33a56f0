// The facts that tell the eight RS-232 models apart, in one table; each driver module is the
// one module source built for one entry.
#pragma once

#include <iterator>

#include "drivers/interface/OMRScanner.h"

namespace rs232 {

enum class Family { Lucen, Series8, Series2 };

enum class FeedMode {
    AlwaysAutomatic,  // IsManualFeed is constantly false
    AlwaysManual,     // constantly true
    FromStatus,       // configuration letter 1 of the full status ('m' = manual)
};

// How full status byte 2 maps to GetReaderOption.
enum class ReaderMapping {
    Bit1Only,   // bit 1 -> 2
    Bits0And1,  // bit 0 -> 1, bit 1 -> 2
    Bits0To2,   // bit 0 -> 1, bit 1 -> 2, bit 2 -> 3 (optical character reader)
};

struct Profile {
    const char* name;
    Model model;
    Family family;
    FeedMode feed;
    bool waitsForSheet;      // ReadSheet waits with the wait callback
    int sheetByteTimeoutMs;  // per-byte timeout of the sheet reply in ReadSheet
    ReaderMapping reader;
    bool opticalCharacterReader;  // scan mode 'o' and the reader set-up command
    bool selectStacker;           // stacker 2 exists
};

inline constexpr Profile Profiles[] = {
    // name           model              family           feed                       waits  byte ms  reader optical
    // stacker2
    {"Corvan2", ModelCorvan2, Family::Series2, FeedMode::AlwaysManual, true, 5000, ReaderMapping::Bit1Only, false,
     true},
    {"Corvan3", ModelCorvan3, Family::Series2, FeedMode::AlwaysAutomatic, false, 5000, ReaderMapping::Bit1Only, false,
     true},
    {"Corvan4", ModelCorvan4, Family::Series2, FeedMode::AlwaysAutomatic, false, 5000, ReaderMapping::Bit1Only, false,
     true},
    {"PellamScore", ModelPellamScore, Family::Series2, FeedMode::AlwaysManual, true, 5000, ReaderMapping::Bit1Only,
     false, true},
    {"Corvan6", ModelCorvan6, Family::Series8, FeedMode::FromStatus, true, 10000, ReaderMapping::Bits0And1, false,
     false},
    {"Corvan8", ModelCorvan8, Family::Series8, FeedMode::FromStatus, true, 10000, ReaderMapping::Bits0To2, true, true},
    {"CorvanLucen2", ModelCorvanLucen2, Family::Lucen, FeedMode::AlwaysManual, true, 5000, ReaderMapping::Bit1Only,
     false, true},
    {"CorvanLucen4", ModelCorvanLucen4, Family::Lucen, FeedMode::AlwaysAutomatic, false, 5000, ReaderMapping::Bit1Only,
     false, true},
};

// The index of a model's profile in Profiles; -1 for a model no RS-232 module serves.
constexpr int ProfileIndex(Model model) {
    for (int i = 0; i < static_cast<int>(std::size(Profiles)); ++i)
        if (Profiles[i].model == model) return i;
    return -1;
}

}  // namespace rs232
