// The built-in simulated scanner of the service program: with CORVAN_SIMULATOR set (not "" or
// "0"), a virtual USB scanner of the configured model sits on the configured port's four lines,
// its hopper holding the calibration deck printed on both faces. Its "&Simulator" menu (and the
// same controls in a window that stays usable while an operation's window is open) refills the
// hopper and makes the scanner fail.
#pragma once

#include <QPointer>

#include <memory>
#include <string>

#include "utilities/core/UtilitySettings.h"
#include "winkit/ui/ActionPanel.h"

class QMenuBar;
class QWidget;

class USBSimulator;

class UtilitiesDemo {
public:
    static bool Requested();
    // A recorded scanner (CORVAN_REPLAY) in the simulated one's place, held for the program's life;
    // empty when no session is named.
    static std::shared_ptr<void> AttachRecordedSession();

    explicit UtilitiesDemo(const UtilitySettings& settings);
    ~UtilitiesDemo();
    UtilitiesDemo(const UtilitiesDemo&) = delete;
    UtilitiesDemo& operator=(const UtilitiesDemo&) = delete;

    USBSimulator* Scanner() const { return scanner.get(); }
    const std::string& Description() const { return description; }
    // The description and the sheets in the input hopper: the "&Simulator" menu's caption.
    std::string HopperText() const;

    // The hopper holds the calibration deck (15 sheets printed on both faces, 4 mils each), or
    // one 4-mil sheet, for the thickness calibration.
    void RefillWithCalibrationDeck();
    void RefillWithSheet();
    // A silent controller (USBSimulator::Bed .. Printer) takes its commands and never answers, as
    // one without power or firmware; CORVAN_SIMULATOR_SILENT ("bed,top,bottom,printer", any of
    // them) starts the named ones silent.
    void SetSilent(int controller, bool on);
    bool Silent(int controller) const { return silent[controller]; }
    // Paced (the default), the simulated scanner takes a real one's time: each byte the time the
    // line settings give it, each sheet the model's transport time on top, so a calibration's
    // "Scanning..." window stays up long enough for "Stop"; unpaced it answers at once.
    void SetPaced(bool on);
    bool Paced() const { return paced; }
    // "&Simulator" before the bar's last popup ("&Help"); owner is the main window.
    void AddMenu(QMenuBar* bar, QWidget* owner);
    // The "Simulator" window, once shown (null before).
    ActionPanel* Panel() const { return panel; }

private:
    std::unique_ptr<USBSimulator> scanner;
    int firstPort = 0;
    std::string description;
    bool paced = true;
    bool silent[4] = {};
    QPointer<ActionPanel> panel;
};
