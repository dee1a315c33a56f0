// What a deck builder is told of the scanner whose hopper it fills, and the builder's shape.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "simulator/common/SimulatedScanner.h"

// What a deck builder knows of the scanner it fills.
struct DeckSetting {
    int model = 0;
    int sideCount = 1;  // 1: the back head is missing
    int cellsOnSide[2] = {47, 47};
    uint32_t thickness = 4;     // sheet thickness reported with every sheet
    std::string rootDirectory;  // the programs' root directory, ending in '/'
    bool manufacturingMode = false;
};

using DeckBuilder = std::function<std::vector<SimulatedSheet>(const DeckSetting&)>;
