// What every operation of the service program receives. Operations run on the user-interface
// thread, one at a time; worker threads of the maintenance dialogs get copies of what they need.
#pragma once

#include <functional>
#include <string>

#include "drivers/interface/OMRScanner.h"
#include "utilities/core/UtilitySettings.h"

class QWidget;
class OMRFactory;
class ProgressLines;

struct UtilityContext {
    QWidget* parent = nullptr;  // the main window: owner of every dialog and message box
    UtilitySettings settings;
    OMRFactory* factory = nullptr;
    std::string programTitle = InitialProgramTitle;

    // Where connections get their drivers: the factory unless a test puts its own here. The
    // driver belongs to the factory (or the test), never to the caller.
    std::function<OMRScanner*(Model)> createDriver;
    // Every fixed wait of an operation goes through here (tests record instead of sleeping).
    // Empty: WaitResponsively.
    std::function<void(int ms)> pause;

    // The progress lines of a command-line run (nullptr in the menu: the windows show it).
    ProgressLines* progress = nullptr;

    OMRScanner* CreateDriver(Model model);
    void Pause(int ms);
    // A step or a running count on the progress lines, when there are any.
    void Step(const std::string& text);
    void Count(const std::string& text, bool final);
    // A fixed wait, counted down on the progress lines ("what: 10 s left").
    void Settle(int ms, const std::string& what);
};

// Waits ms milliseconds in the event loop, so the window paints and answers the window manager
// while user input stays queued: a long operation neither freezes the window nor lets anything
// re-enter it. Off the user-interface thread (or without an application) it simply sleeps.
void WaitResponsively(int ms);
// One round of the same event handling, without waiting: between HEX records and the like.
void KeepWindowAlive();
