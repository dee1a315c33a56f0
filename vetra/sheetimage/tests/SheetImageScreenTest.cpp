// The sheet image dialog on a desktop of two screens, the second one's work area starting
// neither at x 0 nor at y 0 (as beside a first monitor and under a top panel).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

#include "ScriptedOperator.h"
#include "SheetImageDialogs.h"

namespace {

// Before the test application exists: the offscreen platform with the two screens.
const bool twoScreens = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" SHEETIMAGE_TWO_SCREENS_CONFIG);
    return true;
}();

TEST(SheetImagePlacement, CentredOnTheWorkAreaOfItsParentsScreen) {
    ASSERT_TRUE(twoScreens);
    EnsureTestApplication();
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "the offscreen platform did not take the two-screen layout";
    SheetRecord record;
    record.Clear();
    SheetViewState state;
    state.record = &record;
    state.frontCells = 47;
    state.backCells = 47;
    for (QScreen* screen : screens) {
        SCOPED_TRACE(screen->name().toStdString());
        const QRect area = screen->availableGeometry();
        QWidget parent;
        parent.setScreen(screen);
        parent.setGeometry(area.left() + 40, area.top() + 40, 300, 200);
        parent.show();
        ASSERT_EQ(parent.screen(), screen);

        SheetImageDialog dialog(&parent, QString(), state, {}, {});
        dialog.show();
        const QRect frame = dialog.frameGeometry();
        EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1)
            << "frame " << frame.left() << "," << frame.top() << " area " << area.left() << "," << area.top();
        EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1)
            << "frame " << frame.left() << "," << frame.top() << " area " << area.left() << "," << area.top();
        EXPECT_TRUE(area.contains(frame)) << "the dialog must stand inside the work area";
        // 80 % of its own work area tall, not of another screen's.
        EXPECT_EQ(dialog.height(), std::max(dialog.InitialSize().height(), area.height() * 8 / 10));
        dialog.hide();
    }
}

}  // namespace
