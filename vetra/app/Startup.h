// Start-up of Vetra, in its fixed order: configuration and factory before the main window,
// configuration saved after it is gone.
#pragma once

#include <QRect>

#include <functional>

#include "connection/ProgramStart.h"
#include "vetra/core/Configuration.h"

class MainWindow;

struct UnattendedDemoScanner;

// What tests put in place of the real things (the same seams as the service program's). Vetra's
// procedures wait on the scanner, not on fixed pauses, so the pause seam is not read here.
struct VetraSeams : ProgramSeams<MainWindow> {
    // Changes the unattended demo's scanner before it runs (a short deck with a jam, to record).
    std::function<void(UnattendedDemoScanner&)> unattendedScanner;
};

// The main window's first rectangle from the configuration and the screen work area.
QRect InitialMainWindowRect(const Configuration& configuration, const QRect& workArea);

class QWidget;

// Places a top-level window so that its outer frame (title bar and borders included) covers
// `frame`, the rectangle that closing the window stored. The frame's margins are known only once
// the window system has decorated the window, so the inner size is corrected when they appear.
void RestoreWindowFrame(QWidget& window, const QRect& frame);

// The whole program; returns the exit code.
int RunVetra(int argc, char** argv, const VetraSeams& seams = {});
