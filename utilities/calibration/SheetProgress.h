// What the calibration procedures need of the "Scanning..." window while they read sheets:
// the sheet being read, the operator's "Stop" and the end. The window itself is the one both
// programs share; tests put a scripted one in its place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;

class SheetProgress {
public:
    virtual ~SheetProgress() = default;
    // index: the sheet now being read, counted from 0.
    virtual void Update(uint32_t index) = 0;
    // Handles the window's pending events; true once "Stop" was pressed (after a pause of
    // 100 ms the window is hidden).
    virtual bool Poll() = 0;
    // Bar full, a short wait, hidden.
    virtual void Complete() = 0;
};

using SheetProgressFactory = std::function<std::unique_ptr<SheetProgress>(QWidget* owner, uint32_t total)>;

// The window for total sheets: the factory installed last, else the shared "Scanning..." window.
std::unique_ptr<SheetProgress> OpenSheetProgress(QWidget* owner, uint32_t total);
// Installs a factory (empty: back to the shared window); returns the one it replaces.
SheetProgressFactory SetSheetProgressFactory(SheetProgressFactory factory);
