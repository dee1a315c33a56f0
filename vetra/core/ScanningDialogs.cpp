#include "vetra/core/ScanningDialogs.h"

#include <QRect>

#include "models/ScannerStatus.h"
#include "connection/WindowPlacement.h"

namespace {
QRect ToQRect(const ConfigRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
ConfigRect ToRect(const QRect& r) { return ConfigRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
}  // namespace

void ShiftIntoWorkArea(const ConfigRect& area, ConfigRect& rect) {
    const QPoint topLeft = ShiftIntoWorkArea(ToQRect(area), ToQRect(rect));
    const int32_t dx = topLeft.x() - rect.left, dy = topLeft.y() - rect.top;
    rect.left += dx;
    rect.right += dx;
    rect.top += dy;
    rect.bottom += dy;
}

std::vector<std::string> ScanningErrorDialogLines(OMRScanner& driver, int model, const SheetRecord& record) {
    ScannerStatusBytes status;
    bool read = true;
    try {
        status = ReadScannerStatus(driver, model);
    } catch (...) {
        read = false;
    }
    return ScanningErrorLines(model, read ? &status : nullptr, record.Side(SheetRecord::Front).dataLost,
                              record.Side(SheetRecord::Back).dataLost);
}

ScanningErrorChoice RunScanningErrorDialog(QWidget* owner, OMRScanner& driver, const SheetRecord& record,
                                           Configuration& configuration) {
    const ConfigRect saved = configuration.Record().scanningErrorDialog;
    QRect frame = saved.IsEmpty() ? QRect() : ToQRect(saved);
    const ScanningErrorChoice choice = RunScanningErrorWindow(
        owner, driver, ScanningErrorDialogLines(driver, configuration.ModelIndex(), record), frame);
    configuration.Record().scanningErrorDialog = ToRect(frame);
    return choice;
}
