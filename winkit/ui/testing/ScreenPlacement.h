// Placement tests on a desktop of two screens, the second one's work area starting neither at
// x 0 nor at y 0 (as beside a first monitor and under a top panel).
#pragma once

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <memory>

// Call before the test application exists: the offscreen platform with the screens of the
// given configuration file.
inline bool UseScreenConfiguration(const char* configFile) {
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + configFile);
    return true;
}

// Shows the window that make builds over a parent on each screen and checks that its frame
// stands in the middle of that screen's work area and inside it; check sees each window shown.
inline void ExpectCentredOnEachScreen(const std::function<std::unique_ptr<QWidget>(QWidget* parent)>& make,
                                      const std::function<void(QWidget& window, const QRect& area)>& check = {}) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "the offscreen platform did not take the two-screen layout";
    for (QScreen* screen : screens) {
        SCOPED_TRACE(screen->name().toStdString());
        const QRect area = screen->availableGeometry();
        QWidget parent;
        parent.setScreen(screen);
        parent.setGeometry(area.left() + 40, area.top() + 40, 300, 200);
        parent.show();
        ASSERT_EQ(parent.screen(), screen);

        const std::unique_ptr<QWidget> window = make(&parent);
        window->show();
        const QRect frame = window->frameGeometry();
        EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1)
            << "frame " << frame.left() << "," << frame.top() << " area " << area.left() << "," << area.top();
        EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1)
            << "frame " << frame.left() << "," << frame.top() << " area " << area.left() << "," << area.top();
        EXPECT_TRUE(area.contains(frame)) << "the window must stand inside the work area";
        if (check) check(*window, area);
        window->hide();
    }
}
