#include "vetra/demo/DemoSimulator.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vetra/demo/VerificationDemoDeck.h"
#include "simulator/common/DemoDeckBuilder.h"
#include "simulator/replay/ReplayAttachment.h"
#include "drivers/serial/SerialPort.h"
#include "winkit/ui/ActionPanel.h"

bool DemoSimulator::Requested() { return SimulatorAttachment::Requested(); }

std::shared_ptr<void> DemoSimulator::AttachRecordedSession() { return ReplayAttachment::FromEnvironment(); }

bool DemoSimulator::CanSimulate(int model) { return SimulatorAttachment::CanSimulate(static_cast<Model>(model)); }

std::vector<SimulatedSheet> DemoSimulator::DemoDeck(const ConfigurationRecord& config, int count) {
    DeckSetting setting;
    setting.sideCount = config.SideCount();
    for (int s = 0; s < setting.sideCount && s < 2; ++s) setting.cellsOnSide[s] = config.CellsOnSide(s);
    // The configured thickness, so the USB scanners' thickness limits pass every sheet.
    setting.thickness = static_cast<uint32_t>(config.CurrentModelSettings().sheetThickness);
    return AnswerSheetDeck(setting, count);
}

DemoSimulator::DemoSimulator(Configuration& configuration) : configuration(configuration) {}

namespace {

// The bar code reader kinds by the reader option reported, with their menu texts.
constexpr struct {
    int kind;
    const char* name;
    const char* menuText;
} BarCodeReaderKinds[] = {{1, "BCR-I", "BCR-I (&1)"}, {2, "BCR-II", "BCR-II (&2)"}, {4, "BCR-III", "BCR-III (&3)"}};

}  // namespace

int DemoSimulator::CarriedBarCodeReaderKind() const {
    const Model m = static_cast<Model>(configuration.ModelIndex());
    if (SimulatorAttachment::CarriesBarCodeReader(m, barCodeReaderKind)) return barCodeReaderKind;
    for (const auto& k : BarCodeReaderKinds)
        if (SimulatorAttachment::CarriesBarCodeReader(m, k.kind)) return k.kind;
    return 0;
}

DemoSimulator::~DemoSimulator() { Detach(); }

void DemoSimulator::Detach() {
    watch.reset();
    hopperWatch.reset();
    attachment.Detach();
    description.clear();
}

bool DemoSimulator::Attach() {
    Detach();
    const int model = configuration.ModelIndex();
    const ModelSettings& m = configuration.CurrentModelSettings();
    // The configured optional reader is fitted, so the reader procedures can be tried.
    SimulatedReaders readers;
    readers.barCode = m.optionalReader == 1 ? CarriedBarCodeReaderKind() : 0;
    readers.opticalCharacter = m.optionalReader == 2;
    if (!attachment.Attach(static_cast<Model>(model), m.port, readers)) return false;
    description = std::string("Simulated ") + ModelEntryOf(model).text + " on " + PortTable::PortName(m.port);
    Scanner()->SetPaced(paced);
    Refill();
    WatchTheHopper();
    return true;
}

DeckSetting DemoSimulator::CurrentDeckSetting() const {
    const ConfigurationRecord& config = configuration.Record();
    DeckSetting setting;
    setting.model = configuration.ModelIndex();
    setting.sideCount = config.SideCount();
    for (int s = 0; s < 2; ++s) setting.cellsOnSide[s] = config.CellsOnSide(s);
    setting.thickness = static_cast<uint32_t>(config.CurrentModelSettings().sheetThickness);
    setting.rootDirectory = rootDirectory;
    setting.manufacturingMode = manufacturingMode;
    return setting;
}

bool DemoSimulator::LoadDeck(const std::string& name) {
    if (!DeckCatalogue::Find(name)) return false;
    deckName = name;
    Refill();
    return true;
}

void DemoSimulator::Refill(int sheets, const std::vector<int>& jammed) {
    if (!Scanner()) return;
    const auto jam = [&jammed](std::vector<SimulatedSheet> deck) {
        for (const int number : jammed)
            if (number >= 1 && static_cast<size_t>(number) <= deck.size())
                deck[static_cast<size_t>(number - 1)].fault = SheetFault::Jam;
        return deck;
    };
    if (const NamedDeck* chosen = DeckCatalogue::Find(deckName)) {
        Scanner()->Deck().Set(jam(chosen->build(CurrentDeckSetting())));
        hopperDeck = deckName;
        return;
    }
    // Sheets of the sample template, a few with cell errors, so a verification run shows both;
    // answer sheets when the template does not load.
    const DeckSetting setting = CurrentDeckSetting();
    std::vector<SimulatedSheet> deck =
        DefaultTemplateDemoDeck(setting.rootDirectory, setting.manufacturingMode, setting.sideCount,
                                static_cast<uint32_t>(sheets), setting.thickness);
    hopperDeck = deck.empty() ? "" : DefaultDemoDeckName;
    if (deck.empty()) deck = AnswerSheetDeck(setting, sheets);
    Scanner()->Deck().Set(jam(std::move(deck)));
}

void DemoSimulator::SetPaced(bool on) {
    paced = on;
    if (Scanner()) Scanner()->SetPaced(paced);
}

void DemoSimulator::WatchTheHopper() {
    // The timer runs in whatever event loop is active, also that of the "Scanning Error" dialog,
    // whose watcher then sees the scanner go ready and retries by itself.
    hopperWatch = std::make_unique<QTimer>();
    hopperWatch->setInterval(250);
    auto emptySince = std::make_shared<std::optional<std::chrono::steady_clock::time_point>>();
    QObject::connect(hopperWatch.get(), &QTimer::timeout, [this, emptySince] {
        if (!Scanner() || refillDelayMs <= 0) return;
        if (Scanner()->Deck().Size() > 0) {
            emptySince->reset();
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!*emptySince) *emptySince = now;
        if (now - **emptySince < std::chrono::milliseconds(refillDelayMs)) return;
        emptySince->reset();
        Refill();
        Scanner()->SetOperatorReady(false);
        Scanner()->SetOperatorReady(true);
    });
    hopperWatch->start();
}

void DemoSimulator::FaultNextSheet(SheetFault fault) {
    if (!Scanner()) return;
    if (Scanner()->Deck().Size() == 0) Refill();
    Scanner()->Deck().FaultNext(fault);
    if (clearsFaults) WatchForFaultedSheet();
}

void DemoSimulator::NotReadyForAWhile(int ms) {
    if (!Scanner()) return;
    Scanner()->SetOperatorReady(false);
    QTimer::singleShot(ms, timerContext.get(), [this] {
        if (Scanner()) Scanner()->SetOperatorReady(true);
    });
}

void DemoSimulator::WatchForFaultedSheet() {
    // Once the faulted sheet has been fed, "clear" it: off line, then ready again. The timers run
    // in whatever event loop is active, also that of the "Scanning Error" dialog.
    sheetsBeforeFault = Scanner()->Deck().Size();
    watch = std::make_unique<QTimer>();
    watch->setInterval(200);
    QObject::connect(watch.get(), &QTimer::timeout, [this] {
        if (!Scanner() || Scanner()->Deck().Size() >= sheetsBeforeFault) return;
        watch->stop();
        QTimer::singleShot(clearDelayMs, timerContext.get(), [this] {
            if (Scanner()) NotReadyForAWhile(clearDelayMs);
        });
    });
    watch->start();
}

void DemoSimulator::AddMenu(QMenuBar* bar, QWidget* owner) {
    QMenu* menu = bar->addMenu("&Simulator");
    menu->setObjectName("simulator");
    QAction* what = menu->addAction("");
    what->setEnabled(false);
    QObject::connect(menu, &QMenu::aboutToShow, owner, [this, what] {
        what->setText(QString::fromStdString(description.empty() ? std::string("No simulated scanner for this model")
                                                                 : description));
    });
    menu->addSeparator();
    QObject::connect(menu->addAction("&Refill Input Hopper"), &QAction::triggered, owner, [this] { Refill(); });
    menu->addSeparator();
    QObject::connect(menu->addAction("&Jam Next Sheet"), &QAction::triggered, owner,
                     [this] { FaultNextSheet(SheetFault::Jam); });
    QObject::connect(menu->addAction("&Lose Data on Next Sheet"), &QAction::triggered, owner,
                     [this] { FaultNextSheet(SheetFault::DataLost); });
    QObject::connect(menu->addAction("Scanner &Not Ready for 5 Seconds"), &QAction::triggered, owner,
                     [this] { NotReadyForAWhile(5000); });
    menu->addSeparator();
    // The display panel's buttons, pressed for a moment (the display test polls them).
    QObject::connect(menu->addAction("Press Le&ft Panel Button"), &QAction::triggered, owner, [this] {
        if (Scanner()) Scanner()->PressButton(0);
    });
    QObject::connect(menu->addAction("Press Ri&ght Panel Button"), &QAction::triggered, owner, [this] {
        if (Scanner()) Scanner()->PressButton(1);
    });
    // A scanner that takes its time over each sheet, so a run can be watched and the throughput
    // test shows a real rate; unticked, sheets come as fast as they are asked for.
    QAction* pacedFeeds = menu->addAction("&Paced Feeds");
    pacedFeeds->setCheckable(true);
    pacedFeeds->setChecked(paced);
    QObject::connect(pacedFeeds, &QAction::toggled, owner, [this](bool on) { SetPaced(on); });
    menu->addSeparator();
    QAction* clears = menu->addAction("Operator &Clears Faults");
    clears->setCheckable(true);
    clears->setChecked(clearsFaults);
    QObject::connect(clears, &QAction::toggled, owner, [this](bool on) { clearsFaults = on; });
    // The bar code reader's kind; a change fits the new reader at once. A kind the configured
    // model's protocol cannot report is greyed, and the line below the kinds says which it can.
    QMenu* readers = menu->addMenu("&Bar Code Reader");
    readers->setObjectName("barcodereader");
    for (const auto& k : BarCodeReaderKinds) {
        QAction* choice = readers->addAction(k.menuText);
        choice->setCheckable(true);
        const int chosen = k.kind;
        QObject::connect(choice, &QAction::triggered, owner, [this, chosen] {
            barCodeReaderKind = chosen;
            Attach();
        });
    }
    readers->addSeparator();
    QAction* carriedLine = readers->addAction("");
    carriedLine->setEnabled(false);
    QObject::connect(readers, &QMenu::aboutToShow, owner, [this, readers, carriedLine] {
        const Model model = static_cast<Model>(configuration.ModelIndex());
        std::vector<std::string> carried;
        const QList<QAction*> choices = readers->actions();
        for (size_t i = 0; i < std::size(BarCodeReaderKinds); ++i) {
            const bool carries = SimulatorAttachment::CarriesBarCodeReader(model, BarCodeReaderKinds[i].kind);
            QAction* choice = choices[static_cast<qsizetype>(i)];
            choice->setEnabled(carries);
            choice->setChecked(BarCodeReaderKinds[i].kind == CarriedBarCodeReaderKind());
            if (carries) carried.push_back(BarCodeReaderKinds[i].name);
        }
        std::string kinds;
        for (size_t i = 0; i < carried.size(); ++i)
            kinds += (i == 0 ? "" : i + 1 == carried.size() ? " or " : ", ") + carried[i];
        const std::string where = IsUSBModel(model) ? " (on COM1)" : " (reported in its status)";
        carriedLine->setText(QString::fromStdString(carried.empty() ? std::string("No simulated scanner for this model")
                                                                    : std::string(ModelEntryOf(model).text) +
                                                                          " carries a " + kinds + where));
    });
    menu->addSeparator();
    // Each procedure's decks, as registered in the deck catalogue.
    QMenu* decks = menu->addMenu("Load &Deck");
    decks->setObjectName("loaddeck");
    for (const NamedDeck& deck : DeckCatalogue::Decks()) {
        const std::string name = deck.name;
        QAction* load = decks->addAction(QString::fromStdString(name));
        load->setCheckable(true);
        QObject::connect(load, &QAction::triggered, owner, [this, name] { LoadDeck(name); });
    }
    decks->setEnabled(!decks->isEmpty());
    QObject::connect(decks, &QMenu::aboutToShow, owner, [this, decks] {
        for (QAction* a : decks->actions()) a->setChecked(a->text().toStdString() == hopperDeck);
    });
    // The same controls in a small window of their own, which stays usable while a procedure's
    // window is open (the display test's panel buttons are pressed during the test).
    menu->addSeparator();
    QAction* opener = menu->addAction("Simulator &Window");
    QObject::connect(opener, &QAction::triggered, owner, [this, menu, owner, opener] {
        if (!panel) panel = new ActionPanel(menu, owner, QStringLiteral("Simulator"), opener);
        panel->show();
        panel->raise();
    });
}
