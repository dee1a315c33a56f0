#include "utilities/demo/UtilitiesDemo.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include "drivers/serial/SerialPort.h"
#include "simulator/attachment/SimulatorAttachment.h"
#include "simulator/usb/USBSimulator.h"
#include "simulator/replay/ReplayAttachment.h"

namespace {

constexpr int DemoSheets = 15;

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value && std::strcmp(value, "0") != 0;
}

// The controllers in the order of their ports, as CORVAN_SIMULATOR_SILENT names them, and their
// items in the "Simulator" menu.
struct ControllerName {
    int controller;
    const char* name;
    const char* item;
};
constexpr ControllerName Controllers[] = {
    {USBSimulator::Bed, "bed", "Silent &Bed Controller"},
    {USBSimulator::TopHead, "top", "Silent &Top Read Head"},
    {USBSimulator::BottomHead, "bottom", "Silent B&ottom Read Head"},
    {USBSimulator::Printer, "printer", "Silent Pri&nter Controller"},
};

}  // namespace

bool UtilitiesDemo::Requested() { return Set("CORVAN_SIMULATOR"); }

void UtilitiesDemo::SetPaced(bool on) {
    paced = on;
    scanner->SetPaced(on);
}

std::shared_ptr<void> UtilitiesDemo::AttachRecordedSession() { return ReplayAttachment::FromEnvironment(); }

UtilitiesDemo::UtilitiesDemo(const UtilitySettings& settings) : firstPort(settings.port) {
    const std::string names[4] = {"utilities-demo-bed", "utilities-demo-top", "utilities-demo-bottom",
                                  "utilities-demo-printer"};
    // CORVAN_SIMULATOR_FIBER: the host lines looped by fiber-optic cables, as the fiber-optic loopback
    // test asks; CORVAN_SIMULATOR_BOOTLOADER: the controllers just powered up, without firmware.
    USBSimulatorOptions options;
    options.fiberLoopback = Set("CORVAN_SIMULATOR_FIBER");
    scanner = CreateUSBSimulator(settings.model, names, "", options);
    if (Set("CORVAN_SIMULATOR_BOOTLOADER"))
        for (int i = 0; i < 4; ++i) scanner->SetBootLoader(i, true);
    // CORVAN_SIMULATOR_SILENT: controllers that never answer, for an option run without a desktop.
    if (const char* names = std::getenv("CORVAN_SIMULATOR_SILENT")) {
        std::istringstream list(names);
        for (std::string name; std::getline(list, name, ',');) {
            if (name.empty()) continue;
            bool known = false;
            for (const ControllerName& c : Controllers)
                if (name == c.name) {
                    SetSilent(c.controller, true);
                    known = true;
                }
            if (!known)
                std::cerr << "CORVAN_SIMULATOR_SILENT: no controller \"" << name
                          << "\" (bed, top, bottom or printer)\n";
        }
    }
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(firstPort + i, "virtual:" + names[i]);
    // A real scanner's pace, as Vetra's simulated scanner has, so an operation's "Scanning..."
    // window stays up long enough for "Stop".
    SetPaced(!SimulatorAttachment::UnpacedRequested());
    RefillWithCalibrationDeck();
    description = "Simulated USB scanner on " + PortTable::PortName(firstPort) +
                  (options.fiberLoopback ? " (fiber-optic loopback wiring)" : "");
}

void UtilitiesDemo::RefillWithCalibrationDeck() {
    // Calibration deck sheets printed on both faces (4 mils each): the top head finds the deck
    // face up and the bottom head face down whatever the order, and any sheet serves the
    // thickness sensor. Enough for the three calibrations in one session.
    const std::vector<SimulatedSheet> up = CalibrationDeck(true, DemoSheets), down = CalibrationDeck(false, DemoSheets);
    std::vector<SimulatedSheet> deck;
    for (int i = 0; i < DemoSheets; ++i) {
        SimulatedSheet sheet = up[i];
        sheet.record.Side(SheetRecord::Back) = down[i].record.Side(SheetRecord::Back);
        deck.push_back(sheet);
    }
    scanner->Deck().Set(std::move(deck));
}

void UtilitiesDemo::RefillWithSheet() {
    // A calibration deck sheet serves: its thickness is what the sensor is calibrated with.
    SimulatedSheet sheet = CalibrationDeck(true, 1).front();
    scanner->Deck().Set({sheet});
}

void UtilitiesDemo::SetSilent(int controller, bool on) {
    silent[controller] = on;
    scanner->SetSilent(controller, on);
}

std::string UtilitiesDemo::HopperText() const {
    const size_t sheets = scanner->Deck().Size();
    return description + ", " + std::to_string(sheets) + (sheets == 1 ? " sheet" : " sheets") + " in the input hopper";
}

void UtilitiesDemo::AddMenu(QMenuBar* bar, QWidget* owner) {
    auto* menu = new QMenu("&Simulator", bar);
    menu->setObjectName("simulator");
    const QList<QAction*> popups = bar->actions();
    bar->insertMenu(popups.isEmpty() ? nullptr : popups.back(), menu);
    // What is simulated and how many sheets the hopper holds (an empty hopper reads as a sheet
    // read error in every operation), kept up to date while the program runs.
    QAction* what = menu->addAction(QString::fromStdString(HopperText()));
    what->setEnabled(false);
    const auto update = [this, what] { what->setText(QString::fromStdString(HopperText())); };
    QObject::connect(menu, &QMenu::aboutToShow, menu, update);
    auto* watch = new QTimer(menu);
    QObject::connect(watch, &QTimer::timeout, menu, update);
    watch->start(250);
    menu->addSeparator();
    QObject::connect(menu->addAction("&Refill with the Calibration Deck"), &QAction::triggered, owner,
                     [this] { RefillWithCalibrationDeck(); });
    QObject::connect(menu->addAction("Refill with a &4-Mil Sheet"), &QAction::triggered, owner,
                     [this] { RefillWithSheet(); });
    menu->addSeparator();
    // Unticked, the sheets come as fast as they are asked for.
    QAction* pacedFeeds = menu->addAction("&Paced Feeds");
    pacedFeeds->setCheckable(true);
    pacedFeeds->setChecked(paced);
    QObject::connect(pacedFeeds, &QAction::toggled, owner, [this](bool on) { SetPaced(on); });
    QObject::connect(menu->addAction("&Jam Next Sheet"), &QAction::triggered, owner,
                     [this] { scanner->Deck().FaultNext(SheetFault::Jam); });
    QObject::connect(menu->addAction("&Lose Data on Next Sheet"), &QAction::triggered, owner,
                     [this] { scanner->Deck().FaultNext(SheetFault::DataLost); });
    QObject::connect(menu->addAction("&Empty the Input Hopper"), &QAction::triggered, owner,
                     [this] { scanner->Deck().Set({}); });
    menu->addSeparator();
    // Each controller, ticked, takes its commands and never answers, until unticked.
    for (const ControllerName& c : Controllers) {
        QAction* item = menu->addAction(c.item);
        item->setCheckable(true);
        item->setChecked(silent[c.controller]);
        const int controller = c.controller;
        QObject::connect(item, &QAction::toggled, owner, [this, controller](bool on) { SetSilent(controller, on); });
    }
    // The same controls in a small window of their own, which stays usable while an operation's
    // window is open ("Stop" in a calibration's "Scanning..." window, a jam during it).
    menu->addSeparator();
    QAction* opener = menu->addAction("Simulator &Window");
    QObject::connect(opener, &QAction::triggered, owner, [this, menu, owner, opener] {
        if (!panel) panel = new ActionPanel(menu, owner, QStringLiteral("Simulator"), opener);
        panel->show();
        panel->raise();
    });
}

UtilitiesDemo::~UtilitiesDemo() {
    for (int i = 0; i < 4; ++i) PortTable::SetOverride(firstPort + i, "");
}
