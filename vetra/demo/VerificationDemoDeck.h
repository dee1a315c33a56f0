// A deck of simulated sheets made from a template: each sheet carries the Form ID cells that
// identify its template sheet, levels inside the acceptable ranges, and, at a chosen rate,
// cells that read outside them, so a demo run shows both clean sheets and errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vetra/verification/ReadVerificationTemplate.h"
#include "simulator/common/SimulatedScanner.h"
#include "vetra/verification/VerificationEngine.h"

struct DemoDeckOptions {
    int sideCount = 2;           // 1: the back head is missing, the back reads no TMs
    uint32_t sheetCount = 0;     // 0: one pass through the template; more cycle through it
    double cellErrorRate = 0.0;  // chance for each checked cell to read outside its range
    uint32_t seed = 1;
    VerificationLimits limits;  // the ranges the levels are chosen for
    uint32_t thickness = 4;     // sheet thickness reported with every sheet
};

struct DemoDeck {
    std::vector<SimulatedSheet> sheets;
    std::vector<uint32_t> templateSheet;  // template sheet index of each deck sheet
    std::vector<uint32_t> plantedErrors;  // cells made to read outside their range, per deck sheet
};

DemoDeck BuildDemoDeck(const ReadVerificationTemplate& tpl, const DemoDeckOptions& options);

// For the built-in simulator: the deck of the template file at path, or an empty deck when it
// does not load.
DemoDeck BuildDemoDeckFromFile(const std::string& templatePath, const DemoDeckOptions& options);

// The built-in simulator's deck for read verification: `count` sheets of the default template
// under the root directory ("Vetra Templates/Desktst.tpl", "Mfg.tpl" in manufacturing mode),
// about one sheet in five with a cell error; empty when the template does not load.
std::vector<SimulatedSheet> DefaultTemplateDemoDeck(const std::string& rootDirectory, bool manufacturingMode,
                                                    int sideCount, uint32_t count, uint32_t thickness = 4,
                                                    uint32_t seed = 1);
