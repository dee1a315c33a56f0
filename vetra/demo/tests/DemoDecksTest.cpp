// The demo's deck table: every deck names the command it is for and fills a hopper for the
// scanners it is offered on.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "vetra/app/CommandTable.h"
#include "vetra/demo/DemoDecks.h"

namespace fs = std::filesystem;

TEST(DemoDeckTable, EveryDeckIsForACommandAndFillsTheHopper) {
    // The programs' root directory as installed: the sample templates under "Vetra Templates".
    const fs::path root = fs::path(testing::TempDir()) / "demo-deck-table";
    fs::create_directories(root / "Vetra Templates");
    for (const char* name : {"Desktst.tpl", "Mfg.tpl"})
        fs::copy_file(fs::path(VETRA_SAMPLE_TEMPLATES) / name, root / "Vetra Templates" / name,
                      fs::copy_options::overwrite_existing);
    std::set<std::string> names;
    ASSERT_FALSE(DemoDeckTable().empty());
    for (const NamedDeck& deck : DemoDeckTable()) {
        EXPECT_TRUE(names.insert(deck.name).second) << "two decks named " << deck.name;
        const CommandEntry* command = FindCommand(deck.command);
        ASSERT_NE(nullptr, command) << deck.name;
        EXPECT_NE(nullptr, command->run) << deck.name << " is for a procedure";
        for (int sides : {1, 2}) {
            DeckSetting setting;
            setting.sideCount = sides;
            setting.rootDirectory = root.string() + "/";
            EXPECT_FALSE(deck.build(setting).empty()) << deck.name << ", " << sides << " side(s)";
        }
        // The catalogue the menu reads holds every deck of the table.
        const NamedDeck* listed = DeckCatalogue::Find(deck.name);
        ASSERT_NE(nullptr, listed) << deck.name;
        EXPECT_EQ(deck.command, listed->command);
    }
}
