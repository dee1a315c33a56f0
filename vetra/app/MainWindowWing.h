// What the main window knows of a wing built onto the program (the demo's simulated scanner):
// the wing adds its own menu and hears when the configuration has changed.
#pragma once

class QMenuBar;
class QWidget;

class MainWindowWing {
public:
    virtual ~MainWindowWing() = default;
    // Its popup, added to the menu bar before "&Help"; owner is the main window.
    virtual void AddMenu(QMenuBar* bar, QWidget* owner) = 0;
    // After "Configure..." was accepted.
    virtual void ConfigurationChanged() = 0;
};
