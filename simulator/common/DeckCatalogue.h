// The named decks a simulated scanner can be loaded with (the demo's "Load Deck" menu lists them).
// Each procedure registers its own decks once, with a DeckRegistration object in the source file
// of its menu command, so adding a deck touches no other procedure's code.
//
//   static const DeckRegistration calibrationDeck("&Calibration Deck", BuildCalibrationDemoDeck);
#pragma once

#include <algorithm>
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

struct NamedDeck {
    std::string name;  // menu text, with its '&' mnemonic
    DeckBuilder build;
};

class DeckCatalogue {
public:
    // Every registered deck, ordered by name (the order of registration across files is not fixed).
    static const std::vector<NamedDeck>& Decks() { return List(); }
    static void Add(std::string name, DeckBuilder build) {
        auto& list = List();
        const auto key = [](const std::string& s) {
            std::string k;
            for (char c : s)
                if (c != '&') k += c;
            return k;
        };
        const auto at =
            std::find_if(list.begin(), list.end(), [&](const NamedDeck& d) { return key(name) < key(d.name); });
        list.insert(at, NamedDeck{std::move(name), std::move(build)});
    }
    // The deck of that name, or null.
    static const NamedDeck* Find(const std::string& name) {
        for (const NamedDeck& d : List())
            if (d.name == name) return &d;
        return nullptr;
    }

private:
    static std::vector<NamedDeck>& List() {
        static std::vector<NamedDeck> decks;
        return decks;
    }
};

struct DeckRegistration {
    DeckRegistration(std::string name, DeckBuilder build) { DeckCatalogue::Add(std::move(name), std::move(build)); }
};
