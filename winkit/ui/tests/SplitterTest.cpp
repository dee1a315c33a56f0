#include "winkit/ui/Splitter.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Heard {
    int started = 0;
    std::vector<int> moved;
    std::vector<int> accepted;
    std::vector<Splitter*> from;
};

class SplitterTest : public ::testing::Test {
protected:
    void Build(unsigned style) {
        host.resize(400, 300);
        edit = new QLineEdit(&host);
        edit->setGeometry(0, 0, 100, 20);
        splitter = new Splitter(&host, style);
        splitter->setGeometry(style & SplitterStyle::Vertical ? QRect(200, 0, 6, 300) : QRect(0, 150, 400, 6));
        QObject::connect(splitter, &Splitter::dragStarted, [this](Splitter* s) {
            ++heard.started;
            heard.from.push_back(s);
        });
        QObject::connect(splitter, &Splitter::dragMoved, [this](int o, Splitter* s) {
            heard.moved.push_back(o);
            heard.from.push_back(s);
        });
        QObject::connect(splitter, &Splitter::dragAccepted, [this](int o, Splitter* s) {
            heard.accepted.push_back(o);
            heard.from.push_back(s);
        });
        host.show();
        // Keyboard focus needs an active window. The edit takes the focus first, so a test can see
        // the drag borrow it and give it back.
        QApplication::setActiveWindow(&host);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
        edit->setFocus();
    }
    // The event goes straight to the bar without passing through the window system. buttons holds
    // the state after the event, so a release passes NoButton there while a move keeps LeftButton.
    void Mouse(QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, local, splitter->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(splitter, &e);
    }
    void Press(QPoint p) { Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
    void MoveTo(QPoint p) { Mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    void Release(QPoint p) { Mouse(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }

    QWidget host;
    QLineEdit* edit = nullptr;
    Splitter* splitter = nullptr;
    Heard heard;
};

// Offsets count from the press at y = 3: 23 gives 20, 203 gives 200 cut to 80, and -97 gives -100
// cut to -50.
TEST_F(SplitterTest, DragIsLimitedAndNotifiesStartMovesAndEnd) {
    Build(0);
    splitter->SetLimits(-50, 80);
    Press({10, 3});
    EXPECT_EQ(heard.started, 1);
    EXPECT_TRUE(splitter->hasFocus());
    ASSERT_NE(splitter->Ghost(), nullptr);
    EXPECT_TRUE(splitter->Ghost()->isVisible());
    MoveTo({10, 23});
    MoveTo({300, 23});  // sideways does nothing on a horizontal bar
    MoveTo({10, 203});  // past the maximum
    MoveTo({10, 250});  // still at the maximum: no new notification
    MoveTo({10, -97});  // past the minimum
    Release({10, -97});
    EXPECT_EQ(heard.moved, (std::vector<int>{20, 80, -50}));
    EXPECT_EQ(heard.accepted, (std::vector<int>{-50}));
    EXPECT_FALSE(splitter->Ghost()->isVisible());
    EXPECT_TRUE(edit->hasFocus());  // focus given back
    for (Splitter* s : heard.from) EXPECT_EQ(s, splitter);
}

TEST_F(SplitterTest, GhostFollowsTheOffset) {
    Build(0);
    splitter->SetLimits(-100, 100);
    Press({10, 3});
    MoveTo({10, 33});
    // The bar sits at y = 150 and the drag is 33 - 3 = 30, so the ghost is at 180.
    EXPECT_EQ(splitter->Ghost()->geometry(), QRect(0, 180, 400, 6));
    Release({10, 33});
}

TEST_F(SplitterTest, VerticalBarDragsSideways) {
    Build(SplitterStyle::Vertical);
    splitter->SetLimits(-100, 100);
    Press({3, 10});
    MoveTo({3, 200});  // along the bar: nothing
    // From x = 3 to -37 is an offset of -40.
    MoveTo({-37, 200});
    QTest::keyClick(splitter, Qt::Key_Return);  // Enter accepts as a release does
    EXPECT_EQ(heard.moved, (std::vector<int>{-40}));
    EXPECT_EQ(heard.accepted, (std::vector<int>{-40}));
    EXPECT_FALSE(splitter->Dragging());
}

TEST_F(SplitterTest, EscapeEndsWithoutAcceptance) {
    Build(0);
    splitter->SetLimits(-100, 100);
    Press({10, 3});
    MoveTo({10, 13});
    QTest::keyClick(splitter, Qt::Key_Escape);
    EXPECT_FALSE(splitter->Dragging());
    EXPECT_TRUE(heard.accepted.empty());
    EXPECT_FALSE(splitter->Ghost()->isVisible());
    EXPECT_TRUE(edit->hasFocus());
    Release({10, 13});  // the release after Escape is no second end
    EXPECT_TRUE(heard.accepted.empty());
}

TEST_F(SplitterTest, PackedLimitsAreSignedHalves) {
    Build(0);
    // The low half is the minimum: 0xFFCE is 65486, and less 65536 that is -50. The high half,
    // 0x0050, is the maximum, 80.
    splitter->SetLimits(quint32{0x0050FFCE});
    EXPECT_EQ(splitter->Minimum(), -50);
    EXPECT_EQ(splitter->Maximum(), 80);
}

// One key press moves the pointer 10 pixels: Down takes y from 100 to 110, and two Ups bring it to
// 90.
TEST_F(SplitterTest, ArrowKeysAlongTheFreeAxisMoveThePointer) {
    Build(0);
    splitter->setFocus();
    QCursor::setPos(100, 100);
    QTest::keyClick(splitter, Qt::Key_Down);
    EXPECT_EQ(QCursor::pos(), QPoint(100, 110));
    QTest::keyClick(splitter, Qt::Key_Left);  // not the free axis
    EXPECT_EQ(QCursor::pos(), QPoint(100, 110));
    QTest::keyClick(splitter, Qt::Key_Up);
    QTest::keyClick(splitter, Qt::Key_Up);
    EXPECT_EQ(QCursor::pos(), QPoint(100, 90));
}

}  // namespace
