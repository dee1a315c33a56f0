// The decks the demo's "Load Deck" menu offers, listed once in DemoDecks.cpp with the command each
// is for; the catalogue adds the decks a test registers and keeps them all in name order.
#pragma once

#include <string>
#include <vector>

#include "simulator/common/DeckSetting.h"

struct NamedDeck {
    std::string name;  // menu text, with its '&' mnemonic
    DeckBuilder build;
    int command = 0;  // the Vetra command (CommandTable.h) the deck is made for; 0: none
};

// The deck the demo's hopper holds until another is loaded: sheets of the sample template.
inline const char* const DefaultDemoDeckName = "&Read Verification Sheets";

// The demo's decks, in the order of the table.
const std::vector<NamedDeck>& DemoDeckTable();

class DeckCatalogue {
public:
    // Every deck of the table and every registered one, ordered by name without the '&'.
    static const std::vector<NamedDeck>& Decks() { return List(); }
    static void Add(NamedDeck deck);
    // The deck of that name, or null.
    static const NamedDeck* Find(const std::string& name);

private:
    static std::vector<NamedDeck>& List();
};

// A deck added to the catalogue by a static object (tests bring their own decks this way).
struct DeckRegistration {
    DeckRegistration(std::string name, DeckBuilder build, int command = 0) {
        DeckCatalogue::Add(NamedDeck{std::move(name), std::move(build), command});
    }
};
