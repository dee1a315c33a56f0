// Which settings the "Configure" pages offer for a model, and how typed values are taken.
// Plain functions, shared by the sheet and its tests.
#pragma once

#include <cstdint>
#include <string>

#include "vetra/core/Configuration.h"

namespace ConfigureRules {
inline bool SelectStackerEditable(int model) { return ModelEntryOf(model).capabilities.selectStackerEditable; }
inline bool FeedModeEnabled(int model) { return ModelEntryOf(model).capabilities.feedMode; }
inline bool ThicknessModeEnabled(int model) { return ModelEntryOf(model).capabilities.thicknessMode; }
inline bool FormTypeEnabled(int model) { return ModelEntryOf(model).capabilities.formType; }
inline bool ReadModeEnabled(int model) { return ModelEntryOf(model).capabilities.readMode; }
inline bool PrePickEnabled(int model) { return ModelEntryOf(model).capabilities.prePick; }
// Whether "Optical Character" is in the optional reader list.
inline bool OffersOpticalCharacterReader(int model) { return ModelEntryOf(model).capabilities.opticalCharacterReader; }
// The USB models use the port as the first of theirs and have no line settings.
inline bool ShowsLineSettings(int model) { return !IsUSBModel(model); }

// The sheet thickness field: a whole number forced into 1..15; 0 and anything that is not a
// number give 1.
int32_t SheetThicknessFromText(const std::string& text);
}  // namespace ConfigureRules

// The main window rectangle at start: the stored one fitted into the work area, or 100, 100,
// 700, 500 when it is empty.
ConfigRect MainWindowRectangle(const ConfigRect& stored, const ConfigRect& workArea);
