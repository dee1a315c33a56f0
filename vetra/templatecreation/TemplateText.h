// The text of a read verification template made from scanned sheets: every cell read dark
// becomes a high-level cell, every other cell a low-level one. The header and the sheet names
// hold placeholders for the operator to edit. Every line ends with CR LF.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/interface/SheetRecord.h"

// The comment box, one empty line, then "Template" and "{".
std::string TemplateOpeningText();
// Sheet `index` (from 1) of `planned`: its Front block, and its Back block when twoSided.
// An empty line follows unless index is planned, so a run stopped early still has one before
// the closing brace.
std::string TemplateSheetText(const SheetRecord& record, uint32_t index, uint32_t planned, bool twoSided);
// The closing brace of the template.
std::string TemplateClosingText();
