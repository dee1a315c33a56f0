/*
 * Carries window places between the configuration's rectangles and Qt's, and gathers the text for
 * the scanning error window. Running that window takes the stored place, builds the status lines,
 * lets the window change the frame and puts the result back into the live record, without saving
 * the file. Shifting a rectangle relies on the Qt overload of the same name and leaves the
 * rectangle alone when its size or new edges don't fit.
 */
#include "vetra/core/ScanningDialogs.h"

#include <QRect>

#include <limits>

#include "models/ScannerStatus.h"
#include "connection/WindowPlacement.h"

namespace {
// A rectangle wider or taller than a screen coordinate can hold (edges from a damaged file) is
// no place at all.
bool FitsQRect(const ConfigRect& r) {
    return r.Width() <= std::numeric_limits<int>::max() && r.Height() <= std::numeric_limits<int>::max();
}
QRect ToQRect(const ConfigRect& r) {
    if (!FitsQRect(r)) return {};
    return QRect(r.left, r.top, static_cast<int>(r.Width()), static_cast<int>(r.Height()));
}
// QRect::right() is left + width - 1, so the edge is computed here: left 10 and width 100 give
// 110, not 109.
ConfigRect ToRect(const QRect& r) { return ConfigRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
}  // namespace

void ShiftIntoWorkArea(const ConfigRect& area, ConfigRect& rect) {
    if (!FitsQRect(rect)) return;
    const QPoint topLeft = ShiftIntoWorkArea(ToQRect(area), ToQRect(rect));
    const int64_t right = topLeft.x() + rect.Width(), bottom = topLeft.y() + rect.Height();
    // An edge past the 32-bit range leaves the rectangle where it was.
    if (right > std::numeric_limits<int32_t>::max() || bottom > std::numeric_limits<int32_t>::max()) return;
    rect = ConfigRect{topLeft.x(), topLeft.y(), static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
}

std::vector<std::string> ScanningErrorDialogLines(OMRScanner& driver, int model, const SheetRecord& record) {
    ScannerStatusBytes status;
    bool read = true;
    try {
        status = ReadScannerStatus(driver, model);
    } catch (...) {
        // Whatever was thrown, only the status is lost: null stands for it and the data-lost
        // counts are still passed on.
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
