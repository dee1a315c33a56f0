/*
 * Drives a shown ImageView with keys, mouse and wheel and checks where the sheet, ruler and
 * splitter bar end up. The fixture hands the view a long record in a small window, so there is
 * room to scroll both ways. Input goes to the sheet's viewport or to the bar, and the results are
 * read back as scroll positions, widget geometry or grabbed pixels. Where a distance depends on
 * the font, the expected value is built from the layout's own line height, character width and
 * pitch.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <memory>

#include "vetra/sheetimage/ImageView.h"
#include "winkit/ui/Splitter.h"

namespace {

struct ViewFixture : ::testing::Test {
    void SetUp() override {
        record = std::make_unique<SheetRecord>();
        record->Clear();
        record->Side(0).tmCount = 256;
        record->Side(1).tmCount = 200;
        view.resize(400, 300);  // narrower than the sheet: both scroll bars have a range
        view.SetRecords(record.get(), nullptr);
        view.SetSide(0, 47);
        view.show();
        // Lets the pending show and resize events run, so that the tests start with final widget
        // sizes and scroll ranges.
        QApplication::processEvents();
    }
    ImageViewSheet* Sheet() { return view.Sheet(); }
    QScrollBar* H() { return Sheet()->horizontalScrollBar(); }
    QScrollBar* V() { return Sheet()->verticalScrollBar(); }
    std::unique_ptr<SheetRecord> record;
    ImageView view;
};

TEST_F(ViewFixture, KeysScrollByLinesPagesAndCharacters) {
    const int h = Sheet()->Layout().LineHeight();
    const int cw = Sheet()->Layout().LevelCharWidth();
    const int page = Sheet()->viewport()->height();
    const int width = Sheet()->viewport()->width();
    // The Left and Right cases move between cw and 2 * cw; with a shorter range the scroll bar
    // would clamp them.
    ASSERT_GT(H()->maximum(), 2 * cw);
    ASSERT_EQ(Sheet()->Layout().MaxScrollX(width), H()->maximum());
    // Positions are scroll values in pixels. Up from y 3 has to stop at 0 instead of going to 3 -
    // h, and Ctrl with Left or Right moves by a viewport width, cut to the range of the bar.
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QPoint start, expected;
    } cases[] = {
        {Qt::Key_Down, Qt::NoModifier, {0, 100}, {0, 100 + h}},
        {Qt::Key_Up, Qt::NoModifier, {0, 100}, {0, 100 - h}},
        {Qt::Key_Up, Qt::NoModifier, {0, 3}, {0, 0}},
        {Qt::Key_PageDown, Qt::NoModifier, {0, 100}, {0, 100 + page}},
        {Qt::Key_PageUp, Qt::NoModifier, {0, 500}, {0, 500 - page}},
        {Qt::Key_Home, Qt::NoModifier, {0, 500}, {0, 0}},
        {Qt::Key_End, Qt::NoModifier, {0, 0}, {0, Sheet()->Layout().MaxScrollY(page)}},
        {Qt::Key_Right, Qt::NoModifier, {cw, 0}, {2 * cw, 0}},
        {Qt::Key_Left, Qt::NoModifier, {2 * cw, 0}, {cw, 0}},
        {Qt::Key_Right, Qt::ControlModifier, {0, 0}, {std::min(width, H()->maximum()), 0}},
        {Qt::Key_Left, Qt::ControlModifier, {H()->maximum(), 0}, {std::max(0, H()->maximum() - width), 0}},
    };
    for (const Case& c : cases) {
        // Both bars are set again before the key, so no case depends on where the one before it
        // ended.
        H()->setValue(c.start.x());
        V()->setValue(c.start.y());
        QTest::keyClick(Sheet(), c.key, c.modifiers);
        EXPECT_EQ(c.expected, Sheet()->ScrollPosition())
            << "key " << c.key << " from " << c.start.x() << "," << c.start.y();
    }
}

TEST_F(ViewFixture, DraggingMovesTheImageWithThePointer) {
    H()->setValue(50);
    V()->setValue(200);
    QWidget* port = Sheet()->viewport();
    EXPECT_EQ(Qt::OpenHandCursor, port->cursor().shape());
    QTest::mousePress(port, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    EXPECT_EQ(Qt::ClosedHandCursor, port->cursor().shape());
    // Built by hand so that the event carries the left button as held down, while no button is
    // named as the cause of the move.
    QMouseEvent move(QEvent::MouseMove, QPointF(80, 60), port->mapToGlobal(QPointF(80, 60)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(port, &move);
    // The pointer went 20 to the left and 40 up, and the image follows it, so the scroll values
    // grow: 50 + 20 = 70 and 200 + 40 = 240.
    EXPECT_EQ(QPoint(70, 240), Sheet()->ScrollPosition());
    QTest::mouseRelease(port, Qt::LeftButton, Qt::NoModifier, QPoint(80, 60));
    EXPECT_EQ(Qt::OpenHandCursor, port->cursor().shape());
}

TEST_F(ViewFixture, WheelScrollsBySystemLines) {
    V()->setValue(0);
    // An angle delta of -120 is one notch of an ordinary wheel turned towards the user, which
    // scrolls down.
    QWheelEvent wheel(QPointF(50, 50), Sheet()->viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Sheet()->viewport(), &wheel);
    EXPECT_EQ(QApplication::wheelScrollLines() * Sheet()->Layout().LineHeight(), V()->value());
}

TEST_F(ViewFixture, NewRecordPullsTheVerticalPositionBack) {
    V()->setValue(V()->maximum());
    // The old position has to lie beyond ten rows, or the check after the change of records would
    // pass without any correction.
    ASSERT_GT(V()->value(), 10 * Sheet()->Layout().LineHeight());
    auto small = std::make_unique<SheetRecord>();
    small->Clear();
    small->Side(0).tmCount = 10;
    view.SetRecords(small.get(), nullptr);
    EXPECT_LE(V()->value(), 10 * Sheet()->Layout().LineHeight() - 1);
    // The view keeps its own copy.
    small->Side(0).tmCount = 99;
    EXPECT_EQ(10, Sheet()->Layout().TMs());
}

TEST_F(ViewFixture, RulerColumnsStandOverTheSheetColumns) {
    for (int side : {0, 1}) {
        view.SetSide(side, side ? 40 : 24);
        // A scrolled sheet shows that the ruler takes over the horizontal offset too, not just the
        // column spacing.
        H()->setValue(17);
        QApplication::processEvents();
        // The two columns belong to different widgets, so they can be compared in screen
        // coordinates only.
        const int sheetX = Sheet()->viewport()->mapToGlobal(QPoint(Sheet()->FirstColumnCentre(), 0)).x();
        const int rulerX = view.Ruler()->mapToGlobal(QPoint(view.Ruler()->FirstColumn(), 0)).x();
        EXPECT_EQ(sheetX, rulerX) << "side " << side;
        EXPECT_EQ(Sheet()->Layout().Pitch(), view.Ruler()->Pitch());
    }
}

TEST_F(ViewFixture, SplitterDragResizesTheRuler) {
    const int before = view.RulerHeight();
    // The ruler starts at three and a half lines plus its frame at top and bottom. The product is
    // taken before the halving: a line height of 15 gives 105 / 2 = 52.
    EXPECT_EQ((7 * view.Ruler()->LineHeight()) / 2 + 2 * view.Ruler()->frameWidth(), before);
    view.MoveSplitterBy(25);
    EXPECT_EQ(before + 25, view.Ruler()->height());
    EXPECT_EQ(view.Ruler()->height() + 3, Sheet()->y());
    // A move far past the top stops at height 0 and does not go negative.
    view.MoveSplitterBy(-1000);
    EXPECT_EQ(0, view.Ruler()->height());
}

TEST_F(ViewFixture, DraggingTheSplitterBarResizesTheRuler) {
    const int before = view.Ruler()->height();
    Splitter* bar = view.Bar();
    ASSERT_EQ(ImageView::SplitterThickness, bar->height());
    auto send = [&](QEvent::Type type, QPoint local, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(local), bar->mapToGlobal(QPointF(local)), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(bar, &e);
    };
    send(QEvent::MouseButtonPress, {50, 1}, Qt::LeftButton, Qt::LeftButton);
    // Positions are local to the bar: from y 1 at the press to y 21 here is a drag of 20. The
    // heights are checked after the release.
    send(QEvent::MouseMove, {50, 21}, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {50, 21}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(before + 20, view.Ruler()->height());
    EXPECT_EQ(view.Ruler()->height(), bar->y());
    EXPECT_EQ(bar->y() + ImageView::SplitterThickness, Sheet()->y());
}

TEST_F(ViewFixture, DigitsKeepClearOfTheTimingMarkBarAndTheFrameInTheDefaultFont) {
    // Every cell reads 8, a digit with ink close to both sides of its cell.
    for (int s = 0; s < 2; ++s)
        for (int t = 0; t < 200; ++t)
            for (int c = 0; c < 47; ++c) record->Side(s).rows[t][c] = 8;
    view.resize(900, 300);  // the whole sheet in view
    // The view holds a copy made in SetUp, so the changed cells reach it only by handing the
    // record over again.
    view.SetRecords(record.get(), nullptr);
    for (int side : {0, 1}) {
        for (int cells : {24, 40, 47}) {
            SCOPED_TRACE(testing::Message() << "side " << side << " cells " << cells);
            view.SetSide(side, cells);
            QApplication::processEvents();
            const SheetImageLayout& layout = Sheet()->Layout();
            // BoxLeft is asked for scroll position 0 below, so the computed columns match the
            // grabbed pixels only while nothing is scrolled sideways.
            ASSERT_EQ(0, H()->value());
            const QImage image = Sheet()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const int boxLeft = layout.BoxLeft(Sheet()->viewport()->width(), 0);
            const int top = layout.RowTop(V()->value(), 0);
            const QRect bar = layout.TMBar(boxLeft, top);
            const QRect first = layout.CellRect(boxLeft, top, 0), last = layout.CellRect(boxLeft, top, cells - 1);
            // Ink of a row: the columns with any dark pixel within the row.
            auto inked = [&](int x) {
                for (int y = top; y < top + layout.LineHeight(); ++y)
                    if (qGray(image.pixel(x, y)) < 128) return true;
                return false;
            };
            // Between the first cell's digit and the bar, and between the far cell's digit and the
            // frame, a white column at least.
            const int barNear = side == 0 ? bar.right() : bar.left();
            // On the front the bar stands to the left of the first cell, on the back to its right,
            // so the facing edges swap.
            const int digitNear = side == 0 ? first.left() : first.right();
            // Looks strictly between the two edges for one column without ink. If the edges touch,
            // the loop has no column to visit, the flag stays false and the test fails.
            bool clearToBar = false;
            for (int x = std::min(barNear, digitNear) + 1; x < std::max(barNear, digitNear); ++x)
                clearToBar = clearToBar || !inked(x);
            EXPECT_TRUE(clearToBar) << "bar " << barNear << " digit " << digitNear;
            const int frame = side == 0 ? boxLeft + layout.BoxWidth() - 1 : boxLeft;
            const int farEdge = side == 0 ? last.right() : last.left();
            // Confirms that the computed column really is the painted frame; the gap below is
            // measured from it.
            ASSERT_TRUE(inked(frame)) << "the frame";
            bool clearToFrame = false;
            for (int x = std::min(frame, farEdge) + 1; x < std::max(frame, farEdge); ++x)
                clearToFrame = clearToFrame || !inked(x);
            EXPECT_TRUE(clearToFrame) << "frame " << frame << " far cell " << farEdge;
        }
    }
}

TEST_F(ViewFixture, FocusGoesToTheSheet) {
    // A widget gets the keyboard focus only in an active window, so activation comes first. The
    // focus is given to the outer view and has to arrive at the sheet inside it.
    view.activateWindow();
    view.setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(Sheet()->hasFocus());
}

}  // namespace
