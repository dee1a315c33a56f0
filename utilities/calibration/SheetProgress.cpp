/*
 * Gives the calibration code its sheet progress window: the installed factory makes it when there
 * is one, otherwise the shared scanning window is wrapped. Opening and replacing reach the same
 * function-local static factory.
 */
#include "utilities/calibration/SheetProgress.h"

#include "connection/ScanningWindows.h"

namespace {

SheetProgressFactory& Installed() {
    static SheetProgressFactory factory;
    return factory;
}

// The "Scanning..." window both programs share.
class SharedScanningWindow : public SheetProgress {
public:
    // Shows the first sheet at once, so a caller's own updates can start at index 1.
    SharedScanningWindow(QWidget* owner, uint32_t total) : window(owner, total) { window.Update(0); }
    void Update(uint32_t index) override { window.Update(index); }
    bool Poll() override { return window.Poll(); }
    void Complete() override { window.Complete(); }

private:
    ScanningProgress window;
};

}  // namespace

std::unique_ptr<SheetProgress> OpenSheetProgress(QWidget* owner, uint32_t total) {
    if (Installed()) return Installed()(owner, total);
    return std::make_unique<SharedScanningWindow>(owner, total);
}

SheetProgressFactory SetSheetProgressFactory(SheetProgressFactory factory) {
    SheetProgressFactory previous = std::move(Installed());
    Installed() = std::move(factory);
    return previous;
}
