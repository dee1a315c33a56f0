// Offscreen pictures of the display dialog for review, saved beside the build. Each is also
// checked for what it must show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QPushButton>

#include <memory>

#include "vetra/sheetimage/ImageView.h"
#include "vetra/sheetimage/SheetImageDialogs.h"
#include "vetra/sheetimage/SheetImageLayout.h"

namespace {

// Both sides get all 40 rows filled, although the back counts just 36 TMs, so its last four rows
// hold data beyond tmCount.
std::unique_ptr<SheetRecord> DemoRecord() {
    auto r = std::make_unique<SheetRecord>();
    r->Clear();
    r->thickness = 9;
    for (int s = 0; s < 2; ++s) {
        r->Side(s).tmCount = s == 0 ? 40 : 36;
        for (int t = 0; t < 40; ++t) {
            for (int c = 0; c < 47; ++c) {
                // A few dark marks per row on a light background, like a filled-in form.
                const bool mark = (c % 6 == (t + s) % 6) && c > 2;
                // On a front mark c and t are equal modulo 6, so (t + c) % 6 is even and the level
                // is 10, 12 or 14. Row 1, index 7 gives 10 + 8 % 6 = 12, the level whose shade the
                // grayscale shot looks for. Background levels come to c % 3, so 0 to 2.
                r->Side(s).rows[t][c] = static_cast<uint8_t>(mark ? 10 + (t + c) % 6 : (t * 3 + c) % 3);
            }
            r->Side(s).rows[t][SheetSide::TMTrack] = 15;
        }
    }
    return r;
}

// Forcing the alpha bits on makes the pixel's own transparency irrelevant, so `colour` must be
// passed as opaque. The match is exact: a blended shade does not count.
bool Contains(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) | 0xFF000000u) == colour) return true;
    return false;
}

TEST(SheetImageScreenshots, DisplayDialogStates) {
    const QString dir = QStringLiteral(SHEETIMAGE_SCREENSHOT_DIR);
    ASSERT_TRUE(QDir().mkpath(dir));
    auto record = DemoRecord();
    auto overlay = std::make_unique<SheetRecord>();
    overlay->Clear();
    // The two marks of a row cannot meet, being 20 apart modulo 47: row 27 has value 1 at index 27
    // and value 2 at index 0.
    for (int t = 0; t < 40; t += 3) {
        overlay->Side(0).rows[t][t % 47] = 1;
        overlay->Side(0).rows[t][(t + 20) % 47] = 2;
    }

    struct Shot {
        const char* name;
        bool grayscale, tmValue, withOverlay;
        int side;
        QRgb mustShow;
    } shots[] = {
        {"display_digits.png", false, true, false, 0, SheetImagePainter::LightTMBar},
        {"display_grayscale.png", true, false, false, 0, SheetImagePainter::GrayOf(12)},
        {"display_overlay.png", false, false, true, 0, SheetImagePainter::OverlayColor2},
        {"display_back.png", true, true, false, 1, SheetImagePainter::GrayOf(10)},
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        SheetViewState state;
        // The state holds plain pointers. Both records are owned outside the loop and so outlive
        // the dialog of each shot.
        state.record = record.get();
        state.overlay = shot.withOverlay ? overlay.get() : nullptr;
        state.frontCells = 47;
        state.backCells = 47;
        state.rangeLow = 0;
        state.rangeHigh = 15;
        state.showGrayscale = shot.grayscale;
        state.showTMValue = shot.tmValue;
        state.side = shot.side;
        SheetImageDialog dialog(nullptr, QStringLiteral("Review"), state, {}, {});
        dialog.resize(dialog.width(), 640);
        dialog.show();
        // Pending show and resize events are handled before the window is grabbed.
        QApplication::processEvents();
        const QImage image = dialog.grab().toImage();
        // Saved before the colour check, so the picture of a failing shot is there to look at.
        EXPECT_TRUE(image.save(dir + QLatin1Char('/') + QLatin1String(shot.name)));
        EXPECT_TRUE(Contains(image, shot.mustShow));
        dialog.close();
    }
}

}  // namespace
