#include "vetra/demo/DemoDecks.h"

#include <algorithm>

#include "simulator/common/DemoDeckBuilder.h"
#include "simulator/decks/AlignmentSheets.h"
#include "simulator/decks/CalibrationDeck.h"
#include "simulator/readers/ReaderSheets.h"
#include "vetra/app/CommandTable.h"
#include "vetra/readers/BarCodeQA.h"
#include "vetra/demo/VerificationDemoDeck.h"

namespace {

// The bar code diagnostic sheets at the first form position of the kind (the one "Bar Code Reader
// QA..." starts with), a few labels misread.
std::vector<SimulatedSheet> DemoBarCodeSheets(int kind, const DeckSetting& setting) {
    BarCodeSheetPlan plan;
    plan.readerKind = kind;
    plan.formPosition = FormPositions(kind).front();
    plan.sheets = 20;
    plan.backTMs = setting.sideCount == 2 ? 40 : 0;
    plan.thickness = static_cast<int>(setting.thickness);
    plan.markers = kind == SimBCR1;
    plan.misreadPercent = 3;
    plan.misreads = {{2, 0, 1, Misread::Wrong}, {5, 0, 3, Misread::Missing}, {9, 0, 0, Misread::Star}};
    return MakeBarCodeSheets(plan);
}

// Three scans of both groups: eight sheets face up, then eight face down, twelve times over.
std::vector<SimulatedSheet> SheetAverageDeck(const DeckSetting& s) {
    std::vector<SimulatedSheet> deck;
    for (int round = 0; round < 12; ++round)
        for (bool faceDown : {false, true}) {
            CalibrationDeckOptions o;
            o.faceDown = faceDown;
            o.count = 8;
            o.sideCount = s.sideCount;
            o.cells = s.cellsOnSide[0];
            o.thickness = s.thickness;
            o.seed = static_cast<uint32_t>(round * 2 + faceDown + 1);
            for (const SimulatedSheet& sheet : BuildCalibrationDeck(o)) deck.push_back(sheet);
        }
    return deck;
}

// Sheets 2 to 5 face up with one worn cell: cell 12 of the darkest grey row (row 19) reads 9 on
// every sheet, so Read QA finds the error and shows it.
std::vector<SimulatedSheet> WornCellDeck(const DeckSetting& s) {
    CalibrationDeckOptions o;
    o.count = 40;
    o.sideCount = s.sideCount;
    o.cells = s.cellsOnSide[0];
    o.thickness = s.thickness;
    o.overrides = {{-1, 0, 19, 12, 9}};
    return BuildCalibrationDeck(o);
}

// Answer sheets of 84 rows on both sides, marks of every level, so Analyze's first rectangle
// (TMs 1 to 80) fits them.
std::vector<SimulatedSheet> AnalyzeDeck(const DeckSetting& s) {
    return BuildDemoSheets(40, [&](int n) {
        DemoSheetShape shape;
        for (int side = 0; side < 2; ++side) {
            shape.tms[side] = side < s.sideCount ? 84 : 0;
            shape.cells[side] = s.cellsOnSide[side];
        }
        shape.optionText = DemoOptionText({"DEMO"});
        shape.thickness = s.thickness;
        return BuildDemoSheet(shape, [n](int, int t, int c) {
            // A mark in every fourth cell, its level stepping along the row and down the sheet,
            // so every level 0..F is read (a level from t and c alone would be even only).
            if (c % 4 == (t + n) % 4) return static_cast<uint8_t>((t + c / 4 + n) % 16);
            return static_cast<uint8_t>((t + c + n) % 2);
        });
    });
}

}  // namespace

const std::vector<NamedDeck>& DemoDeckTable() {
    static const std::vector<NamedDeck> table = {
        // Sheets of the sample template, about one in five with a cell error.
        {DefaultDemoDeckName,
         [](const DeckSetting& s) {
             return DefaultTemplateDemoDeck(s.rootDirectory, s.manufacturingMode, s.sideCount, 50, s.thickness);
         },
         Command::ReadVerification},
        // Sheets 2 to 5 of the calibration deck, ten passes' worth, printed face for the named head.
        {"&Calibration Deck Sheets 2-5, Face Up",
         [](const DeckSetting& s) { return CalibrationDemoDeck(s, false, 40); }, Command::ReadQA},
        {"Calibration Deck Sheets 2-5, Face &Down",
         [](const DeckSetting& s) { return CalibrationDemoDeck(s, true, 40); }, Command::ReadQA},
        {"Calibration Deck Sheets 2-5, One &Worn Cell", WornCellDeck, Command::ReadQA},
        {"Calibration Deck, 8 Face &Up then 8 Face Down", SheetAverageDeck, Command::CalibrationSheetAverage},
        {"&Analyze Sheets, 84 Rows", AnalyzeDeck, Command::Analyze},
        // Five scans' worth of diagnostic sheets: read by a head set right, and by one set off.
        {"&Line Read Alignment Sheets, Head Aligned", [](const DeckSetting& s) { return AlignmentDemoSheets(s, true); },
         Command::LineReadHeadAlignment},
        {"Line Read Alignment Sheets, Head &Misaligned",
         [](const DeckSetting& s) { return AlignmentDemoSheets(s, false); }, Command::LineReadHeadAlignment},
        {"Bar Code Sheets, BCR-I (&1)", [](const DeckSetting& s) { return DemoBarCodeSheets(SimBCR1, s); },
         Command::BarCodeReaderTest},
        {"Bar Code Sheets, BCR-II (&2)", [](const DeckSetting& s) { return DemoBarCodeSheets(SimBCR2, s); },
         Command::BarCodeReaderTest},
        {"Bar Code Sheets, BCR-III (&3)", [](const DeckSetting& s) { return DemoBarCodeSheets(SimBCR3, s); },
         Command::BarCodeReaderTest},
        // Sheets with a line of optical characters.
        {"&Optical Character Sheets",
         [](const DeckSetting& s) {
             return MakeOpticalCharacterSheets(
                 {"HELLO 0123456789", "CORVAN SERVICE", "ACCOUNT 4711-0815", "END OF DECK"}, 40,
                 s.sideCount == 2 ? 40 : 0, static_cast<int>(s.thickness));
         },
         Command::OpticalCharacterReaderTest},
        // Thicknesses stepping through 0..15 and back.
        {"&Thickness Deck", [](const DeckSetting&) { return MakeVariedThicknessDeck(60); }, Command::ThicknessTest},
    };
    return table;
}

namespace {

std::string Key(const std::string& name) {
    std::string k;
    for (char c : name)
        if (c != '&') k += c;
    return k;
}

void Insert(std::vector<NamedDeck>& list, NamedDeck deck) {
    const auto at =
        std::find_if(list.begin(), list.end(), [&](const NamedDeck& d) { return Key(deck.name) < Key(d.name); });
    list.insert(at, std::move(deck));
}

}  // namespace

std::vector<NamedDeck>& DeckCatalogue::List() {
    static std::vector<NamedDeck> decks = [] {
        std::vector<NamedDeck> list;
        for (const NamedDeck& deck : DemoDeckTable()) Insert(list, deck);
        return list;
    }();
    return decks;
}

void DeckCatalogue::Add(NamedDeck deck) { Insert(List(), std::move(deck)); }

const NamedDeck* DeckCatalogue::Find(const std::string& name) {
    for (const NamedDeck& d : List())
        if (d.name == name) return &d;
    return nullptr;
}
