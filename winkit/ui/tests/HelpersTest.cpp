/*
 * Checks small helpers: strict decimal parsing, digit grouping, printf-style text for numbered
 * dialog controls and lists, an optional debug sink, and drawing primitives. Text helpers are
 * checked by reading back the controls of a shown dialog, drawing helpers by reading single pixels
 * of a small white image. A painter has to be finished before its image is read, which is why the
 * drawing tests keep each one in a block of its own.
 */
#include "winkit/ui/DebugWnd.h"
#include "winkit/ui/DecimalText.h"
#include "winkit/ui/DialogText.h"
#include "winkit/ui/Drawing.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The value matters only when ok is true; a rejected text must leave the caller's variable alone.
struct ParseCase {
    const char* text;
    bool ok;
    std::uint32_t value;
};
// The quotes make an empty text and leading or trailing blanks visible in a failure message.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class DecStrToDWORDTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DecStrToDWORDTable, ParsesStrictly) {
    const ParseCase& c = GetParam();
    // 77 is the result of no case in the table, so finding it afterwards shows that nothing was
    // written.
    std::uint32_t v = 77;
    EXPECT_EQ(DecStrToDWORD(c.text, v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 77u);  // untouched on failure
    std::uint32_t q = 77;
    EXPECT_EQ(DecStrToDWORD(QString::fromLatin1(c.text), q), c.ok);
    // The overloads for plain and Qt strings must agree, on success and on failure.
    EXPECT_EQ(q, v);
}

// The limit is 2^32 - 1. 429496729 is the largest prefix that can take another digit, and then at
// most 5: a final 6 is rejected, and so is 4294967300, which would wrap to 4 in 32 bits. Leading
// zeros do not count against the length, so the limit is on the value and not on the number of
// characters.
INSTANTIATE_TEST_SUITE_P(Cases, DecStrToDWORDTable,
                         ::testing::Values(ParseCase{"4294967295", true, 4294967295u},
                                           ParseCase{"4294967296", false, 0}, ParseCase{"4294967300", false, 0},
                                           ParseCase{"42949672950", false, 0}, ParseCase{"", false, 0},
                                           ParseCase{"+5", false, 0}, ParseCase{" 5", false, 0},
                                           ParseCase{"5 ", false, 0}, ParseCase{"12a", false, 0},
                                           ParseCase{"-1", false, 0}, ParseCase{"0", true, 0},
                                           ParseCase{"007", true, 7}, ParseCase{"0004294967295", true, 4294967295u},
                                           ParseCase{"429496729", true, 429496729u}));

TEST(DecStrToDWORD, RejectsNullAndNonAscii) {
    std::uint32_t v = 1;
    EXPECT_FALSE(DecStrToDWORD(static_cast<const char*>(nullptr), v));
    // Unicode classes this character as a digit, so the parser must test for 0 to 9 and not for
    // digits in general.
    EXPECT_FALSE(DecStrToDWORD(QString::fromUtf8("1\u0663"), v));  // an Arabic-Indic digit
    // The octal escape ends after three zeros, giving 1, 2, a null character and 3. The explicit
    // length keeps the null inside the string; a parser stopping there would wrongly accept 12.
    EXPECT_FALSE(DecStrToDWORD(QString::fromLatin1("12\0003", 4), v));
    EXPECT_EQ(v, 1u);
}

TEST(StrDecimal, GroupsThreeDigits) {
    struct Case {
        std::uint64_t value;
        const char* text;
    };
    // 999 and 1,000 lie on either side of the first comma. The largest value has 20 digits and 6
    // commas, so with its terminator it needs a buffer of at least 27 characters.
    for (Case c : {Case{1234567, "1,234,567"}, Case{999, "999"}, Case{0, "0"}, Case{1000, "1,000"},
                   Case{100000, "100,000"}, Case{UINT64_MAX, "18,446,744,073,709,551,615"}}) {
        EXPECT_EQ(StrDecimal(c.value), c.text);
        char buffer[kStrDecimalSize];
        EXPECT_STREQ(StrDecimal(buffer, c.value), c.text);
    }
}

// A shown dialog with one control of each kind the helpers write to. The dialog owns them as their
// parent. The list and the combo box get no number because their helpers take the widget itself.
class DialogTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        label = new QLabel(&dialog);
        edit = new QLineEdit(&dialog);
        button = new QPushButton(&dialog);
        group = new QGroupBox(&dialog);
        list = new QListWidget(&dialog);
        combo = new QComboBox(&dialog);
        SetDlgItemId(label, 1000);
        SetDlgItemId(edit, 1001);
        SetDlgItemId(button, 1);
        SetDlgItemId(group, 1002);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    QDialog dialog;
    QLabel* label;
    QLineEdit* edit;
    QPushButton* button;
    QGroupBox* group;
    QListWidget* list;
    QComboBox* combo;
};

TEST_F(DialogTextTest, FormatsIntoControlsByNumber) {
    EXPECT_EQ(GetDlgItem(&dialog, 1001), edit);
    EXPECT_EQ(GetDlgItem(&dialog, 4242), nullptr);
    FormatDlgItemText(&dialog, 1000, "%u sheets", 12u);
    // The percent sign inside the argument must come through as text: only the format is scanned
    // for conversions, not what is put into it.
    FormatDlgItemText(&dialog, 1001, "%s", "C:\\a%s.tpl");
    FormatDlgItemText(&dialog, 1, "&Close");
    // A group box shows a title and has no text, so the helper must tell the kinds of control
    // apart.
    FormatDlgItemText(&dialog, 1002, "TM %d", 5);
    FormatDlgItemText(&dialog, 4242, "nothing");  // no such control: nothing happens
    EXPECT_EQ(label->text(), "12 sheets");
    EXPECT_EQ(edit->text(), "C:\\a%s.tpl");
    EXPECT_EQ(button->text(), "&Close");
    EXPECT_EQ(group->title(), "TM 5");
    FormatWindowText(&dialog, "%s - %s", "Corvan Lucen 4 (RS-232)", "Vetra\u00AE II");
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Corvan Lucen 4 (RS-232) - Vetra\u00AE II"));
}

TEST_F(DialogTextTest, NumberedFormsLoadTheStringTable) {
    StringTable::Set(205, "Sheet format error.\nExpected %u TMs, found %u TMs.");
    // 1000 is the control, 205u the number of the stored text, which then serves as the format for
    // the remaining arguments, 48 and 47.
    FormatDlgItemText(&dialog, 1000, 205u, 48u, 47u);
    EXPECT_EQ(label->text(), "Sheet format error.\nExpected 48 TMs, found 47 TMs.");
    FormatWindowText(&dialog, 205u, 1u, 2u);
    EXPECT_EQ(dialog.windowTitle(), "Sheet format error.\nExpected 1 TMs, found 2 TMs.");
}

TEST_F(DialogTextTest, EnableShowAndHighlight) {
    EnableDlgItem(&dialog, 1, false);
    EXPECT_FALSE(button->isEnabled());
    EnableDlgItem(&dialog, 1, true);
    EXPECT_TRUE(button->isEnabled());
    ShowDlgItem(&dialog, 1000, false);
    EXPECT_FALSE(label->isVisible());
    ShowDlgItem(&dialog, 1000, true);
    // A child counts as visible only while its window is shown, which SetUp has seen to.
    EXPECT_TRUE(label->isVisible());
    edit->setText("12x");
    // The focus is parked on the button so that finding it on the edit field proves that the
    // helper moved it.
    button->setFocus();
    Edit_Highlight(&dialog, 1001);
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), "12x");
}

// The result is the row of the new line, and the flag says whether to select it. Once the list
// sorts, "A first" comes before the sheets and gives 0 although it was added third. A null list
// gives -1.
TEST_F(DialogTextTest, ListAndComboLines) {
    EXPECT_EQ(ListBox_Format(list, false, "Sheet %u", 1u), 0);
    EXPECT_EQ(ListBox_Format(list, true, "Sheet %u", 2u), 1);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(list->item(1)->text(), "Sheet 2");
    list->setSortingEnabled(true);
    EXPECT_EQ(ListBox_Format(list, false, "A first"), 0);  // a sorted list gives the line's place
    EXPECT_EQ(ComboBox_Format(combo, false, "COM%d", 1), 0);
    EXPECT_EQ(ComboBox_Format(combo, true, "COM%d", 2), 1);
    // A combo box selects its first item by itself, so the second one being current shows that the
    // flag worked.
    EXPECT_EQ(combo->currentText(), "COM2");
    EXPECT_EQ(ListBox_Format(nullptr, true, "x"), -1);
}

TEST(DebugWndTest, OptInAndCutTo1023) {
    std::vector<std::string> lines;
    DebugWnd("not heard %d", 1);  // no sink yet
    // The sink refers to a local vector, so the previous sink must be put back before the test
    // ends. The characters are copied into strings, so the lines do not depend on how long the
    // view stays valid.
    const DebugSink previous = SetDebugSink([&lines](std::string_view l) { lines.emplace_back(l); });
    DebugWnd("TM %d level %X", 3, 0xF);
    DebugWnd("%s", std::string(3000, 'x'));
    SetDebugSink(previous);
    DebugWnd("gone");
    // Two lines only: the one sent before the sink was set and the one sent after it was taken
    // away must not arrive.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "TM 3 level F");
    EXPECT_EQ(lines[1].size(), 1023u);
}

// Drawing on an image, pixel by pixel.
class DrawingTest : public ::testing::Test {
protected:
    void SetUp() override { img.fill(Qt::white); }
    QImage img{40, 30, QImage::Format_RGB32};
};

TEST_F(DrawingTest, HalfToneInvertsHalfAndTwiceRestores) {
    {
        QPainter p(&img);
        // The filled area reaches beyond the half-tone rectangle on all sides, so each pixel about
        // to be inverted has a known colour other than white.
        ColorRect(p, QColor(10, 120, 30), 5, 5, 35, 25, true);
    }
    const QImage before = img.copy();
    {
        QPainter p(&img);
        HalfToneRect(p, QRect(8, 8, 16, 8));
    }
    int changed = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != before.pixel(x, y)) {
                ++changed;
                EXPECT_TRUE(QRect(8, 8, 16, 8).contains(x, y));
                // The mask drops the alpha byte. Inverted, (10, 120, 30) becomes (245, 135, 225).
                EXPECT_EQ(img.pixel(x, y) & 0xFFFFFF, ~before.pixel(x, y) & 0xFFFFFF);
            }
    EXPECT_EQ(changed, 16 * 8 / 2);
    EXPECT_NE(img.pixel(8, 8), img.pixel(9, 8));  // checkerboard neighbours differ
    EXPECT_EQ(img.pixel(8, 8), img.pixel(9, 9));
    {
        QPainter p(&img);
        // The same rectangle hits the same half of the pixels, and inverting twice gives the old
        // colour back. That holds only if the checkerboard falls the same way in both calls.
        HalfToneRect(p, QRect(8, 8, 16, 8));
    }
    EXPECT_EQ(img, before);
}

// The first colour goes to the left and top edges, the second to the right and bottom. From 2, 3
// to 12, 9 the pixels drawn are columns 2 to 11 and rows 3 to 8, with the inside left alone.
TEST_F(DrawingTest, TwoColorRectEdges) {
    {
        QPainter p(&img);
        TwoColorRect(p, Qt::red, Qt::blue, 2, 3, 12, 9);  // right and bottom outside
    }
    EXPECT_EQ(img.pixelColor(2, 3), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(6, 3), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(2, 6), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(11, 5), QColor(Qt::blue));  // one pixel inside the right edge
    EXPECT_EQ(img.pixelColor(6, 8), QColor(Qt::blue));   // one pixel inside the bottom edge
    EXPECT_EQ(img.pixelColor(12, 5), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(6, 9), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(6, 6), QColor(Qt::white));
}

// A rectangle at 2 with width 10 covers pixels 2 to 11, outlined or filled. The outline must
// therefore touch 11 and leave 12 white, and the fill from 20 must stop before 30.
TEST_F(DrawingTest, ColorRectOutlineAndFill) {
    {
        QPainter p(&img);
        ColorRect(p, Qt::green, QRect(2, 2, 10, 10), false);
        ColorRect(p, Qt::red, QRect(20, 2, 10, 10), true);
    }
    EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::green));
    EXPECT_EQ(img.pixelColor(11, 11), QColor(Qt::green));
    EXPECT_EQ(img.pixelColor(12, 12), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(6, 6), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(25, 6), QColor(Qt::red));
    EXPECT_EQ(img.pixelColor(30, 6), QColor(Qt::white));
}

// The rectangle covers 10 to 19, so the frame lies on 8 and 9 before it and on 20 and 21 after it.
// The outer ring runs from shadow to highlight, the inner one from dark shadow to light.
TEST_F(DrawingTest, ClientFrameIsTwoPixelsOutside) {
    {
        QPainter p(&img);
        ClientFrameRect(p, QRect(10, 10, 10, 10));
    }
    EXPECT_EQ(img.pixel(8, 12), Color3DShadow().rgb());
    EXPECT_EQ(img.pixel(12, 8), Color3DShadow().rgb());
    EXPECT_EQ(img.pixel(9, 12), Color3DDarkShadow().rgb());
    EXPECT_EQ(img.pixel(20, 12), Color3DLight().rgb());
    EXPECT_EQ(img.pixel(12, 20), Color3DLight().rgb());
    EXPECT_EQ(img.pixel(21, 12), Color3DHighlight().rgb());
    EXPECT_EQ(img.pixelColor(12, 10), QColor(Qt::white));  // the rectangle itself untouched
}

TEST_F(DrawingTest, ExcludeClipLeavesAHoleAndTextRestoresThePen) {
    {
        QPainter p(&img);
        p.setPen(Qt::black);
        // The fill below covers the whole image, so a white pixel at 12, 12 can only come from the
        // excluded area, which spans 10 to 14.
        ExcludeClipRect(p, QRect(10, 10, 5, 5));
        p.fillRect(img.rect(), Qt::blue);
        ColorFormatTextOut(p, Qt::red, 0, 0, "%d", 8);
        // Read while the painter is still active, since the pen belongs to it: the red used for
        // the text must not stay behind.
        EXPECT_EQ(p.pen().color(), QColor(Qt::black));
    }
    EXPECT_EQ(img.pixelColor(12, 12), QColor(Qt::white));
    EXPECT_EQ(img.pixelColor(20, 20), QColor(Qt::blue));
}

}  // namespace
