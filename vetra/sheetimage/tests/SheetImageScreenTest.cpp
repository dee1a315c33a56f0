// The sheet image dialog on a desktop of two screens, the second one's work area starting
// neither at x 0 nor at y 0 (as beside a first monitor and under a top panel).
#include <gtest/gtest.h>

#include "winkit/ui/testing/ScreenPlacement.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "vetra/sheetimage/SheetImageDialogs.h"

namespace {

// Before the test application exists.
const bool twoScreens = UseScreenConfiguration(SHEETIMAGE_TWO_SCREENS_CONFIG);

TEST(SheetImagePlacement, CentredOnTheWorkAreaOfItsParentsScreen) {
    ASSERT_TRUE(twoScreens);
    EnsureTestApplication();
    SheetRecord record;
    record.Clear();
    SheetViewState state;
    state.record = &record;
    state.frontCells = 47;
    state.backCells = 47;
    ExpectCentredOnEachScreen(
        [&](QWidget* parent) { return std::make_unique<SheetImageDialog>(parent, QString(), state, nullptr, nullptr); },
        [](QWidget& window, const QRect& area) {
            // 80 % of its own screen's work area tall, not of another screen's.
            const auto& dialog = static_cast<SheetImageDialog&>(window);
            EXPECT_EQ(dialog.height(), std::max(dialog.InitialSize().height(), area.height() * 8 / 10));
        });
}

}  // namespace
