// The built-in simulated scanner: with CORVAN_SIMULATOR=1 (and no change to the configuration
// file or the command line) Vetra talks to a simulated scanner of the configured model on the
// configured port(s), loaded with a demo deck. A "Simulator" menu triggers scanner faults.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "vetra/core/Configuration.h"
#include "vetra/app/MainWindowWing.h"
#include "vetra/demo/DemoDecks.h"
#include "winkit/ui/ActionPanel.h"
#include "simulator/common/SimulatedScanner.h"
#include "simulator/attachment/SimulatorAttachment.h"

class QMenuBar;
class QWidget;
class QTimer;

class DemoSimulator : public MainWindowWing {
public:
    // CORVAN_SIMULATOR set to anything but "" or "0".
    static bool Requested();
    // A recorded scanner (CORVAN_REPLAY) in the simulated one's place, held for the program's life;
    // empty when no session is named.
    static std::shared_ptr<void> AttachRecordedSession();
    // Whether this build can simulate the model.
    static bool CanSimulate(int model);
    // The demo deck for a configuration: `count` sheets with the configured sides and a few marks.
    static std::vector<SimulatedSheet> DemoDeck(const ConfigurationRecord& config, int count);

    explicit DemoSimulator(Configuration& configuration);
    ~DemoSimulator() override;
    DemoSimulator(const DemoSimulator&) = delete;
    DemoSimulator& operator=(const DemoSimulator&) = delete;

    // (Re)creates the simulated scanner for the configured model and port(s); false (and no
    // scanner) for a model this build cannot simulate.
    bool Attach();
    SimulatedScanner* Scanner() const { return attachment.Scanner(); }
    const std::string& Description() const { return description; }

    // Refills the input hopper with the loaded deck (the read verification demo deck until one is
    // chosen from "Load Deck").
    // (`sheets` of the read verification deck; a deck of the catalogue has its own size).
    // `jammed`: sheets (from 1) the scanner jams on.
    void Refill(int sheets = HopperSheets, const std::vector<int>& jammed = {});
    static constexpr int HopperSheets = 50;
    // Paced (the default), the demo scanner takes a real one's time: each byte the time the
    // configured line settings give it, each sheet its model's transport time on top (see
    // SimulatedScanner::SetPaced); unpaced it answers as fast as it is asked.
    void SetPaced(bool on);
    bool Paced() const { return paced; }
    // Once the hopper has run empty, the demo operator loads it again after this long and readies
    // the scanner (0: never), so a long run goes on to its hundredth sheet and its statistics file.
    int refillDelayMs = 3000;
    // Loads a deck of the deck catalogue by name and refills with it; false for an unknown name.
    bool LoadDeck(const std::string& name);
    const std::string& LoadedDeck() const { return deckName; }
    // The deck the hopper was last filled with, as "Load Deck" names it ("" for the answer
    // sheets the demo falls back on when the sample template does not load).
    const std::string& HopperDeck() const { return hopperDeck; }
    // What the catalogue's deck builders are told of the configured scanner.
    DeckSetting CurrentDeckSetting() const;
    // The next sheet fed shows the fault; with automatic clearing on, the operator then takes
    // the scanner off line and readies it again, as after clearing a jam.
    void FaultNextSheet(SheetFault fault);
    void NotReadyForAWhile(int ms);
    // Where the sample templates are, so the demo deck matches the read verification template.
    std::string rootDirectory;
    bool manufacturingMode = false;
    bool clearsFaults = false;
    int clearDelayMs = 1500;
    // The bar code reader kind chosen for the simulated scanner, by the reader option it reports
    // (1 BCR-I, 2 BCR-II, 4 BCR-III); the "&Simulator" menu's "&Bar Code Reader" switches it.
    int barCodeReaderKind = 1;
    // The kind the configured model's scanner carries: the chosen one where the model's protocol
    // can report it, else the first it can (an RS-232 scanner never reports the BCR-III; only
    // the series-8 ones report the BCR-I). It is fitted when "Bar Code" is the optional reader.
    int CarriedBarCodeReaderKind() const;

    void AddMenu(QMenuBar* bar, QWidget* owner) override;
    // The "Simulator" window, once shown (null before).
    ActionPanel* Panel() const { return panel; }
    // The configured model or port may have changed: a new simulated scanner.
    void ConfigurationChanged() override { Attach(); }

private:
    void Detach();
    void WatchForFaultedSheet();
    void WatchTheHopper();

    Configuration& configuration;
    SimulatorAttachment attachment{"vetra-demo"};
    std::string description;
    // The single-shot timers' context: they are cancelled with it, never run after the simulator.
    std::unique_ptr<QObject> timerContext = std::make_unique<QObject>();
    std::unique_ptr<QTimer> watch;
    std::unique_ptr<QTimer> hopperWatch;
    bool paced = !SimulatorAttachment::UnpacedRequested();
    size_t sheetsBeforeFault = 0;
    std::string deckName;
    std::string hopperDeck;
    QPointer<ActionPanel> panel;  // "Simulator &Window", made when first asked for
};
