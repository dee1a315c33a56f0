/*
 * Tests for two Qt widgets, a list that lines up tabbed text at tab stops given in dialog units
 * and a numeric field with a range and a length limit. The list tests check the stops from three
 * sides: where the painted pixels land, where the column titles sit, and how wide the list grows
 * as lines are added. Their shared pixel scan needs a list that is on screen. The field tests
 * change the text directly, by arrow steps and by simulated keys, then read it back to show that
 * stepping respects the range while typed text is left alone.
 */
#include "winkit/ui/NumberField.h"
#include "winkit/ui/TabStopList.h"

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The leftmost column of the line's rectangle, from `from` on, that holds ink (-1 for none).
// The line's edges are left out: the current line may carry a focus frame there.
int FirstInkColumn(TabStopList& list, int row, int from) {
    // Grabs the painted viewport and takes the pixel near the right end of the row, at mid height,
    // as background, so a line under test must not reach that far. The outer loop runs over x, so
    // the first differing pixel belongs to the leftmost inked column. The result counts from the
    // row's left edge, like a tab stop plus the text margin.
    const QRect rect = list.visualItemRect(list.item(row));
    QImage image = list.viewport()->grab().toImage();
    const QRgb background = image.pixel(rect.right() - 2, rect.center().y());
    for (int x = rect.left() + from; x < rect.right() - 2; ++x)
        for (int y = rect.top() + 2; y <= rect.bottom() - 2; ++y)
            if (image.pixel(x, y) != background) return x - rect.left();
    return -1;
}

TEST(TabStopListTest, ColumnsStartAtTheTabStops) {
    TabStopList list;
    list.resize(400, 200);
    // Both stops are dialog units measured from the same origin, so 60 must come out at three
    // times the pixel position of 20.
    list.SetTabStops({20, 60});
    ASSERT_EQ(list.TabStops().size(), 2);
    EXPECT_NEAR(list.TabStops()[0], DialogUnitsX(&list, 20), 1e-9);
    EXPECT_NEAR(list.TabStops()[1], 3 * list.TabStops()[0], 1e-6);
    // Qt's default tab distance is 80 pixels: the stops must differ from it to show they are used.
    ASSERT_GT(std::abs(list.TabStops()[0] - 80), 10);
    list.addItem("\tX");
    list.addItem("WW\tX");
    list.addItem("\t\tX");
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Without a current line no row gets a selection background, which the scan could take for
    // ink.
    list.setCurrentItem(nullptr);
    const int margin = TabStopList::TextMargin;
    // Past the text before the first tab.
    const int afterWW = margin + QFontMetrics(list.font()).horizontalAdvance("WW") + 1;
    // Row 1 is scanned from just past "WW", so the ink found is the X after the tab. It must land
    // on the first stop, as in row 0, while the two tabs of row 2 reach the second stop.
    const struct {
        int row;
        int from;
        qreal stop;
    } cases[] = {{0, 0, list.TabStops()[0]}, {1, afterWW, list.TabStops()[0]}, {2, 0, list.TabStops()[1]}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        const int ink = FirstInkColumn(list, c.row, c.from);
        // The window of one pixel before to three after the stop leaves room for rounding and for
        // the blank space at the left of the glyph.
        EXPECT_GE(ink, static_cast<int>(c.stop) + margin - 1);
        EXPECT_LE(ink, static_cast<int>(c.stop) + margin + 3);
    }
    EXPECT_GT(FirstInkColumn(list, 1, 0), 0);  // the WW itself
    EXPECT_LT(FirstInkColumn(list, 1, 0), afterWW);
}

TEST(TabStopListTest, ColumnTitlesSitOverTheColumns) {
    QWidget dialog;
    TabStopList list(&dialog);
    list.SetTabStops({40, 80});
    QWidget* titles = list.MakeColumnTitles({"TM", "Cell", "Actual"}, &dialog);
    const QList<QLabel*> labels = titles->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 3);
    // The titles lie outside the list's frame, so their offset adds the frame width to the text
    // margin. The pixel scan above works inside the viewport and needs the margin alone.
    const int inset = list.frameWidth() + TabStopList::TextMargin;
    EXPECT_EQ(labels[0]->text(), "TM");
    EXPECT_EQ(labels[0]->x(), inset);
    EXPECT_EQ(labels[1]->x(), static_cast<int>(list.TabStops()[0] + inset));
    EXPECT_EQ(labels[2]->x(), static_cast<int>(list.TabStops()[1] + inset));
    EXPECT_GE(titles->minimumWidth(), labels[2]->x() + labels[2]->width());
}

TEST(TabStopListTest, ATitleWiderThanItsColumnMovesTheNextStopsOn) {
    QWidget dialog;
    TabStopList list(&dialog);
    list.SetTabStops({8, 16, 200});  // "Sample" is wider than 8 dialog units
    // Copied before the titles are made, because MakeColumnTitles may move the list's own stops.
    const QList<qreal> before = list.TabStops();
    QWidget* titles = list.MakeColumnTitles({"TM", "Sample", "Delta", "Far"}, &dialog);
    const QList<QLabel*> labels = titles->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 4);
    const QList<qreal> after = list.TabStops();
    for (int i = 0; i + 1 < labels.size(); ++i) {
        SCOPED_TRACE(labels[i]->text().toStdString());
        // Measured from the text itself, since a label can be wider than what it shows. The gap to
        // the next title must be about one average character.
        const int textEnd = labels[i]->x() + labels[i]->fontMetrics().horizontalAdvance(labels[i]->text());
        EXPECT_GE(labels[i + 1]->x() - textEnd, labels[i]->fontMetrics().averageCharWidth() - 1)
            << "the titles run together";
    }
    // The lines follow: each title still stands over its column's stop.
    const int inset = list.frameWidth() + TabStopList::TextMargin;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(labels[i + 1]->x(), static_cast<int>(after[i] + inset));
    EXPECT_GT(after[0], before[0]);
    // The column between stops 16 and 200 has ample room for "Delta", so the last stop shifts by
    // the same amount as the one before it.
    EXPECT_DOUBLE_EQ(after[2] - after[1], before[2] - before[1]) << "a column with room enough keeps its width";
}

// Lines added once the window is showing widen it until the widest fits; the owner's wider
// minimum stays; a list emptied goes back to the owner's minimum.
TEST(TabStopListTest, TheWindowWidensToTheWidestLine) {
    // The first two cases have a small owner minimum and a long line, so the text decides the
    // width. In the third the owner's 900 has to survive a short line.
    const struct {
        int ownerMinimum;
        QString line;
    } cases[] = {{60, "\t\t\tTM 01 = Move outboard end of read head to the LEFT  <<"},
                 {60, "Front\t 12\t 5\tC\t0-3 and a long remark after the last column"},
                 {900, "Short\tline"}};
    for (const auto& c : cases) {
        QDialog dialog;
        auto* list = new TabStopList(&dialog);
        list->SetTabStops({10, 20, 30, 40});
        list->setMinimumWidth(c.ownerMinimum);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(list);
        dialog.show();
        list->addItem("first");
        list->addItem(c.line);
        // Lets the pending layout work run before the widths are read.
        QApplication::processEvents();
        const int room = list->viewport()->width() - TabStopList::TextMargin;
        EXPECT_GE(room, std::ceil(list->LineWidth(c.line))) << c.line.toStdString();
        EXPECT_GE(list->width(), c.ownerMinimum) << c.line.toStdString();
        list->clear();
        // Checked without another round of events, so clear() has to restore the minimum before it
        // returns.
        EXPECT_EQ(list->minimumWidth(), c.ownerMinimum);
    }
}

TEST(NumberFieldTest, ArrowsStepWithinTheRange) {
    // Range 1 to 15, at most two characters. Text outside the range is first brought to the
    // nearest limit and then stepped: "99" counts as 15 and steps down to "14", "0" counts as 1
    // and steps up to "2". The result is limited as well, so "14" plus 5 stops at "15".
    NumberField field(nullptr, 1, 15, 2);
    const struct {
        const char* text;
        int steps;
        const char* result;
    } cases[] = {
        {"5", 1, "6"},  {"5", -1, "4"},   {"15", 1, "15"}, {"1", -1, "1"}, {"14", 5, "15"},
        {"2", -9, "1"}, {"99", -1, "14"}, {"0", 1, "2"},   {"07", 1, "8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        field.Edit()->setText(c.text);
        field.stepBy(c.steps);
        EXPECT_EQ(field.Text(), c.result);
    }
    // Text that is no number steps on from where the arrows last left it.
    field.SetValue(9);
    // The last good value is 9, so one step up from "x" gives "10".
    field.Edit()->setText("x");
    field.stepBy(1);
    EXPECT_EQ(field.Text(), "10");
}

TEST(NumberFieldTest, TypedTextStaysAsTypedAndArrowsFollowIt) {
    QWidget dialog;
    auto* field = new NumberField(&dialog, 1, 9999, 4);
    auto* other = new QLineEdit(&dialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QStringList changes;
    // Collects the reported texts. The checks at the end show that text set by code, such as
    // "abc", is reported as well as arrow steps.
    QObject::connect(field, &NumberField::TextChanged, [&](const QString& t) { changes << t; });
    field->setFocus();
    field->Edit()->clear();
    QTest::keyClicks(field->Edit(), "12345");  // one past the field's length
    EXPECT_EQ(field->Text(), "1234");
    field->Edit()->setText("0");
    other->setFocus();  // leaving the field corrects nothing
    EXPECT_EQ(field->Text(), "0");
    field->Edit()->setText("abc");
    other->setFocus();
    EXPECT_EQ(field->Text(), "abc");
    field->SetValue(9999);
    field->setFocus();
    // The key goes to the field itself and not to its inner edit, so the field's own key handling
    // is tested. At the upper limit of 9999 Up leaves the text as it is.
    QTest::keyClick(field, Qt::Key_Up);
    EXPECT_EQ(field->Text(), "9999");
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_EQ(field->Text(), "9998");
    EXPECT_EQ(changes.back(), "9998");
    EXPECT_TRUE(changes.contains("abc"));
}

}  // namespace
