// Which settings the "Configure" pages offer for a model, and how typed values are taken.
// Plain functions, shared by the sheet and its tests.
#pragma once

#include <cstdint>
#include <string>

#include "Configuration.h"

namespace ConfigureRules {
inline bool SelectStackerEditable(int model) { return model <= 2 || model >= 8; }
inline bool FeedModeEnabled(int model) { return model == 3 || model == 4; }
inline bool ThicknessModeEnabled(int model) { return model <= 4 || model >= 8; }
inline bool FormTypeEnabled(int model) { return model == 8 || model == 9; }
inline bool ReadModeEnabled(int model) { return model == 8 || model == 9; }
inline bool PrePickEnabled(int model) { return model == 6 || model == 7; }
// Only model 4 offers "Optical Character" in the optional reader list.
inline bool OffersOpticalCharacterReader(int model) { return model == 4; }
// The USB models use the port as the first of theirs and have no line settings.
inline bool ShowsLineSettings(int model) { return !IsUSBModel(model); }

// The sheet thickness field: a whole number forced into 1..15; 0 and anything that is not a
// number give 1.
int32_t SheetThicknessFromText(const std::string& text);
}  // namespace ConfigureRules

// The main window rectangle at start: the stored one fitted into the work area, or 100, 100,
// 700, 500 when it is empty.
ConfigRect MainWindowRectangle(const ConfigRect& stored, const ConfigRect& workArea);
