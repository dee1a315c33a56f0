/*
 * Drives a hex byte editor with simulated keys, mouse clicks and scroll-bar actions inside a shown
 * dialog, and checks what it reports and where its view ends up. An in-memory owner feeds the
 * editor its bytes and records the addresses asked for and the bytes typed, so a test compares
 * that record with the editor's own state. Tests first set a style and a view, then send input,
 * then read the results. Commits may be posted rather than made at once, so the event loop has to
 * run between the input and a look at the record.
 */
#include "winkit/ui/DataEdit.h"
#include "winkit/ui/PopUpTip.h"

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// Stands in for the data behind the editor. Storage is indexed modulo 0x10000 so a stray address
// cannot leave the array, while the records keep the full address, so a wrong one still shows up
// in a comparison.
struct Memory : DataEditOwner {
    std::array<std::uint8_t, 0x10000> bytes{};
    // Address and value in the order reported, repeats included; a byte committed twice therefore
    // makes a comparison fail.
    std::vector<std::pair<unsigned, unsigned>> typed;
    // Being an ordered set, it folds repeated paints together and gives the lowest and highest
    // address at its two ends.
    std::set<unsigned> fetched;

    std::uint8_t FetchByte(unsigned address) override {
        fetched.insert(address);
        return bytes[address & 0xFFFF];
    }
    // The value is stored as well as recorded, so a repaint after a commit fetches the new byte.
    void ByteTyped(unsigned address, std::uint8_t value) override {
        typed.emplace_back(address, value);
        bytes[address & 0xFFFF] = value;
    }
};

class DataEditTest : public ::testing::Test {
protected:
    // The owner is set before the dialog is shown, so it is there for the first paint. The fatal
    // assertion ends the test here if the window never becomes active, since the focus tests would
    // mean nothing without an active window.
    void SetUp() override {
        dialog.resize(600, 400);
        auto* layout = new QVBoxLayout(&dialog);
        editor = new DataEdit(&dialog);
        other = new QLineEdit(&dialog);
        layout->addWidget(editor);
        layout->addWidget(other);
        editor->SetOwner(&memory);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        editor->setFocus();
        QApplication::processEvents();
    }
    // The style goes in before the view. Setting the view also commits a digit still being typed,
    // so calling this again in mid-test can add a report.
    void Make(unsigned style, DataEditView view) {
        editor->SetStyle(style);
        editor->SetView(view);
    }
    // Keys as text: hex digits as typed, \n Enter, ' ' Space, \x1b Escape, \b Backspace.
    void Type(const std::string& keys) {
        for (char c : keys) {
            switch (c) {
            case '\n': QTest::keyClick(editor, Qt::Key_Return); break;
            case '\x1b': QTest::keyClick(editor, Qt::Key_Escape); break;
            case '\b': QTest::keyClick(editor, Qt::Key_Backspace); break;
            case ' ': QTest::keyClick(editor, Qt::Key_Space); break;
            default: QTest::keyClick(editor, c); break;
            }
            QApplication::processEvents();  // posted commits, in order with the keys
        }
    }
    // Unlike Type, this does not run the event loop after a key. Posted work waits until the next
    // Type or an explicit processEvents.
    void Key(Qt::Key key, int times = 1, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        for (int i = 0; i < times; ++i) QTest::keyClick(editor, key, mods);
    }

    Memory memory;  // outlives the editor, which may commit while its dialog closes
    QDialog dialog;
    DataEdit* editor = nullptr;
    QLineEdit* other = nullptr;
};

// One row of the typing table: the keys sent, then the complete list of reports, the edit state
// and the cursor address expected afterwards. State 0 is expected after a commit or a discard, 2
// with one digit still open.
struct TypingCase {
    const char* name;
    unsigned style;
    std::string keys;
    std::vector<std::pair<unsigned, unsigned>> reported;
    int state;
    unsigned cursor;
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
// struct's raw bytes.
void PrintTo(const TypingCase& c, std::ostream* os) { *os << c.name; }

class DataEditTyping : public DataEditTest, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(DataEditTyping, ReportsTypedBytes) {
    const TypingCase& c = GetParam();
    // The cursor starts two bytes into the first row and far from the last address, so neither a
    // step left nor a step right is clamped.
    Make(c.style, {0x40, 0x42, 0xFFFF});
    Type(c.keys);
    // Whole lists are compared, so a missing, extra or reordered report fails as well as a wrong
    // value.
    EXPECT_EQ(memory.typed, c.reported);
    EXPECT_EQ(editor->EditState(), c.state);
    EXPECT_EQ(editor->CursorAddress(), c.cursor);
}

// New digits push older ones out: 1, 2, 3 leaves 0x23. Erasing the last digit keeps the entry
// open, so Enter then reports 0x00. With both styles on, A5 is reported at 0x42 and moves the
// cursor to 0x43, C3 is reported there and moves it to 0x44. Enter with no entry open neither
// reports nor moves. The names become part of the test names, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, DataEditTyping,
    ::testing::Values(
        TypingCase{"TwoDigitsEnter", 0, "A5\n", {{0x42, 0xA5}}, 0, 0x42},
        TypingCase{"ThreeDigitsKeepLastTwo", 0, "123\n", {{0x42, 0x23}}, 0, 0x42},
        TypingCase{"LowerCase", 0, "ff ", {{0x42, 0xFF}}, 0, 0x42},
        TypingCase{"SpaceCommits", 0, "7 ", {{0x42, 0x07}}, 0, 0x42},
        TypingCase{"EscapeDiscards", 0, "A5\x1b", {}, 0, 0x42},
        TypingCase{"BackspaceDropsDigit", 0, "A\b7\n", {{0x42, 0x07}}, 0, 0x42},
        TypingCase{"BackspaceFromTwoDigits", 0, "A5\b", {}, 2, 0x42},
        TypingCase{"NoDigitLeftStillReports", 0, "A\b\n", {{0x42, 0x00}}, 0, 0x42},
        TypingCase{"NonHexIgnored", 0, "gZ", {}, 0, 0x42}, TypingCase{"BackspaceIdleMovesLeft", 0, "\b", {}, 0, 0x41},
        TypingCase{"CommitOnSecondDigit", DataEditStyle::CommitOnSecondDigit, "A5", {{0x42, 0xA5}}, 0, 0x42},
        TypingCase{"CommitOnSecondDigitThenNext",
                   DataEditStyle::CommitOnSecondDigit | DataEditStyle::MoveRightAfterEnter,
                   "A5C3",
                   {{0x42, 0xA5}, {0x43, 0xC3}},
                   0,
                   0x44},
        TypingCase{"MoveRightAfterEnter", DataEditStyle::MoveRightAfterEnter, "12\n", {{0x42, 0x12}}, 0, 0x43},
        TypingCase{"EnterIdleDoesNotMove", DataEditStyle::MoveRightAfterEnter, "\n", {}, 0, 0x42}),
    [](const auto& info) { return std::string(info.param.name); });

// Three ways of leaving a byte must report it at the address where it was typed. 7 goes to 0x10;
// Right moves to 0x11, which gets 8; Ctrl+Down scrolls by 16 with the cursor staying in its cell,
// so 9 lands on 0x21 when the focus leaves.
TEST_F(DataEditTest, CursorMoveScrollAndFocusLossCommitFirst) {
    Make(0, {0, 0x10, 0xFFFF});
    Type("7");
    Key(Qt::Key_Right);
    Type("8");
    Key(Qt::Key_Down, 1, Qt::ControlModifier);  // scroll
    Type("9");
    other->setFocus();
    QApplication::processEvents();
    const std::vector<std::pair<unsigned, unsigned>> expected{{0x10, 0x07}, {0x11, 0x08}, {0x21, 0x09}};
    EXPECT_EQ(memory.typed, expected);
}

TEST_F(DataEditTest, FinishTypingAndSetViewCommit) {
    Make(0, {0, 0x05, 0xFFFF});
    Type("C");
    editor->FinishTyping();
    Type("D");
    // The digit belongs to the old cursor, so it must be reported at 0x05 and not at 0x123. No
    // events are run before the check below, so the report has to be made before SetView returns.
    editor->SetView({0x100, 0x123, 0xFFFF});
    const std::vector<std::pair<unsigned, unsigned>> expected{{0x05, 0x0C}, {0x05, 0x0D}};
    EXPECT_EQ(memory.typed, expected);
    const DataEditView v = editor->GetView();
    EXPECT_EQ(v.top, 0x100u);
    EXPECT_EQ(v.cursor, 0x123u);
    EXPECT_EQ(v.last, 0xFFFFu);
}

// One row of the movement table: the starting view, a key pressed a number of times, and the top
// and cursor addresses expected afterwards.
struct MoveCase {
    const char* name;
    DataEditView start;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    int times;
    unsigned top;
    unsigned cursor;
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class DataEditMoves : public DataEditTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(DataEditMoves, MoveAndScroll) {
    const MoveCase& c = GetParam();
    Make(0, c.start);
    Key(c.key, c.times, c.mods);
    EXPECT_EQ(editor->GetView().top, c.top);
    EXPECT_EQ(editor->CursorAddress(), c.cursor);
    EXPECT_LE(editor->CursorAddress(), c.start.last);
    // The bar follows the top address exactly, also when that is no multiple of 16, as with 0x11
    // after a scroll by one.
    EXPECT_EQ(editor->ScrollBar()->value(), static_cast<int>(c.top));
}

constexpr auto None = Qt::NoModifier;
constexpr auto Ctrl = Qt::ControlModifier;

// The view holds 16 rows of 16 bytes, so Ctrl+End puts the top at 0xFFFF - 0xFF = 0xFF00. A plain
// key moves inside the view first and scrolls at its edge: PageUp takes 0x255 to 0x205, and a
// second one scrolls by 256. A scroll that would put the top below zero or past the last address
// is dropped, not shortened: PageUp from top 0x80 stays. Left at the very start falls back to a
// scroll of one, 0x05 to 0x04. A cursor carried past the end is clamped, 0x107 to 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Keys, DataEditMoves,
    ::testing::Values(MoveCase{"Home", {0, 0x35, 0xFFFF}, Qt::Key_Home, None, 1, 0, 0x30},
                      MoveCase{"End", {0, 0x35, 0xFFFF}, Qt::Key_End, None, 1, 0, 0x3F},
                      MoveCase{"EndClampedToLast", {0, 0x30, 0x33}, Qt::Key_End, None, 1, 0, 0x33},
                      MoveCase{"CtrlHome", {0x1230, 0x1275, 0xFFFF}, Qt::Key_Home, Ctrl, 1, 0, 0},
                      MoveCase{"CtrlEnd", {0, 0, 0xFFFF}, Qt::Key_End, Ctrl, 1, 0xFF00, 0xFFFF},
                      MoveCase{"CtrlEndSmall", {0, 0, 0xFF}, Qt::Key_End, Ctrl, 1, 0, 0xFF},
                      MoveCase{"CtrlEndShortData", {0, 0, 0x40}, Qt::Key_End, Ctrl, 1, 0, 0x40},
                      MoveCase{"LeftWrapsRow", {0, 0x20, 0xFFFF}, Qt::Key_Left, None, 1, 0, 0x1F},
                      MoveCase{"LeftAtViewStartScrolls16", {0x20, 0x20, 0xFFFF}, Qt::Key_Left, None, 1, 0x10, 0x1F},
                      MoveCase{"LeftNearZeroScrollsOne", {0x05, 0x05, 0xFFFF}, Qt::Key_Left, None, 1, 0x04, 0x04},
                      MoveCase{"LeftAtZeroStays", {0, 0, 0xFFFF}, Qt::Key_Left, None, 1, 0, 0},
                      MoveCase{"RightWrapsRow", {0, 0x0F, 0xFFFF}, Qt::Key_Right, None, 1, 0, 0x10},
                      MoveCase{"RightAtViewEndScrolls16", {0, 0xFF, 0xFFFF}, Qt::Key_Right, None, 1, 0x10, 0x100},
                      MoveCase{"RightAtLastStays", {0, 0xFF, 0xFF}, Qt::Key_Right, None, 1, 0, 0xFF},
                      MoveCase{"UpAtTopScrolls16", {0x10, 0x13, 0xFFFF}, Qt::Key_Up, None, 1, 0, 0x03},
                      MoveCase{"UpBelowZeroDoesNotScroll", {0x05, 0x07, 0xFFFF}, Qt::Key_Up, None, 1, 0x05, 0x07},
                      MoveCase{"DownMovesRow", {0, 0x07, 0xFFFF}, Qt::Key_Down, None, 3, 0, 0x37},
                      MoveCase{"DownAtBottomScrolls16", {0, 0xF7, 0xFFFF}, Qt::Key_Down, None, 1, 0x10, 0x107},
                      MoveCase{"DownSmallDataClamps", {0, 0xF7, 0xFF}, Qt::Key_Down, None, 1, 0x10, 0xFF},
                      MoveCase{"PageUpToRowZero", {0x200, 0x255, 0xFFFF}, Qt::Key_PageUp, None, 1, 0x200, 0x205},
                      MoveCase{"PageUpThenScrolls", {0x200, 0x255, 0xFFFF}, Qt::Key_PageUp, None, 2, 0x100, 0x105},
                      MoveCase{
                          "PageUpBelowZeroDoesNotScroll", {0x80, 0x85, 0xFFFF}, Qt::Key_PageUp, None, 2, 0x80, 0x85},
                      MoveCase{"PageDownToLastRow", {0, 0x05, 0xFFFF}, Qt::Key_PageDown, None, 1, 0, 0xF5},
                      MoveCase{"PageDownThenScrolls", {0, 0x05, 0xFFFF}, Qt::Key_PageDown, None, 2, 0x100, 0x1F5},
                      MoveCase{"PageDownSmallDataStops", {0, 0x05, 0xFF}, Qt::Key_PageDown, None, 3, 0, 0xF5},
                      MoveCase{"CtrlRightScrollsOne", {0x10, 0x10, 0xFFFF}, Qt::Key_Right, Ctrl, 1, 0x11, 0x11},
                      MoveCase{"CtrlLeftScrollsOne", {0x10, 0x10, 0xFFFF}, Qt::Key_Left, Ctrl, 1, 0x0F, 0x0F},
                      MoveCase{"CtrlUpScrolls16", {0x30, 0x31, 0xFFFF}, Qt::Key_Up, Ctrl, 1, 0x20, 0x21},
                      MoveCase{"CtrlPageDownScrolls256", {0, 0x31, 0xFFFF}, Qt::Key_PageDown, Ctrl, 1, 0x100, 0x131},
                      MoveCase{"CtrlPageUpBelowZero", {0x10, 0x31, 0xFFFF}, Qt::Key_PageUp, Ctrl, 1, 0x10, 0x31},
                      MoveCase{"CtrlDownStopsAtLast", {0, 0, 0xFF}, Qt::Key_Down, Ctrl, 20, 0xF0, 0xF0},
                      MoveCase{"CtrlRightStopsAtLast", {0, 0, 0xFF}, Qt::Key_Right, Ctrl, 300, 0xFF, 0xFF},
                      MoveCase{"CtrlPageDownSmallData", {0, 0, 0xFF}, Qt::Key_PageDown, Ctrl, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Follows an address entry through its states. The current top, 0x40, is offered first, not the
// cursor's 0x45, and the first digit replaces it. States 6 and 7 stand for one and two digits
// typed.
TEST_F(DataEditTest, AddressEntry) {
    Make(0, {0x40, 0x45, 0xFFFF});
    Key(Qt::Key_A, 1, Ctrl);
    EXPECT_EQ(editor->EditState(), DataEdit::AddressFresh);
    EXPECT_EQ(editor->TypedAddress(), 0x40);
    Key(Qt::Key_Down);  // cursor keys wait while an address is typed
    EXPECT_EQ(editor->CursorAddress(), 0x45u);
    Type("12");
    EXPECT_EQ(editor->EditState(), 7);
    Type("\b");
    EXPECT_EQ(editor->EditState(), 6);
    EXPECT_EQ(editor->TypedAddress(), 0x1);
    Type("\b");
    EXPECT_EQ(editor->EditState(), DataEdit::AddressEmpty);
    // Escape in an emptied entry brings back the offered address and stays in address entry.
    Type("\x1b");
    EXPECT_EQ(editor->EditState(), DataEdit::AddressFresh);
    Type("12345\n");  // four digits kept
    EXPECT_EQ(editor->GetView().top, 0x2345u);
    EXPECT_EQ(editor->EditState(), DataEdit::Idle);
    // Digits typed as an address must not reach the owner as bytes.
    EXPECT_TRUE(memory.typed.empty());
}

// An address past the end is cut to the last one: 0x1234 becomes 0xFF. The view then holds a
// single byte, so the cursor, five columns in before, has to land on it too.
TEST_F(DataEditTest, AddressEntryLimitedToLastAddress) {
    Make(0, {0, 0x05, 0xFF});
    Key(Qt::Key_A, 1, Ctrl);
    Type("1234\n");
    EXPECT_EQ(editor->GetView().top, 0xFFu);
    EXPECT_EQ(editor->CursorAddress(), 0xFFu);
}

// Escape works in two stages: with a digit open it discards the digit and the dialog stays, with
// nothing open it asks for a cancel once and the dialog closes.
TEST_F(DataEditTest, EscapeWithNothingToCancelRejectsTheDialog) {
    int cancels = 0;
    QObject::connect(editor, &DataEdit::cancelRequested, [&cancels] { ++cancels; });
    Make(0, {0, 0, 0xFFFF});
    Type("A\x1b");  // cancels the digit only
    QApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible());
    Type("\x1b");
    QApplication::processEvents();
    EXPECT_EQ(cancels, 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// With this style the editor keeps both keys for itself. It is idle here, the very state in which
// Escape would otherwise close the dialog.
TEST_F(DataEditTest, KeepTabEscapeStyle) {
    int cancels = 0;
    QObject::connect(editor, &DataEdit::cancelRequested, [&cancels] { ++cancels; });
    Make(DataEditStyle::KeepTabEscape, {0, 0, 0xFFFF});
    // A widget reports having the focus only while its window is the active one, so both are set
    // again before the keys.
    QApplication::setActiveWindow(&dialog);
    editor->setFocus();
    Type("\x1b");
    QTest::keyClick(editor, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_EQ(cancels, 0);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(editor->hasFocus());
}

TEST_F(DataEditTest, TabMovesFocusAndCommits) {
    Make(0, {0, 3, 0xFFFF});
    QApplication::setActiveWindow(&dialog);
    editor->setFocus();
    Type("4");
    QTest::keyClick(editor, Qt::Key_Tab);
    QApplication::processEvents();
    EXPECT_TRUE(other->hasFocus());
    // Exactly one report: the Tab key and the loss of focus it causes must not commit the same
    // digit twice. The fatal form guards the index below.
    ASSERT_EQ(memory.typed.size(), 1u);
    EXPECT_EQ(memory.typed[0], std::make_pair(3u, 4u));
}

// A single step moves 16 bytes. The page step from 0x10 would reach 0x110, past 0xFF, so the view
// stays. Going to the maximum is taken as it is, 0xFF, whereas a dragged position is rounded down
// to a row, 0x37 to 0x30, and written back to the bar.
TEST_F(DataEditTest, ScrollBarRules) {
    Make(0, {0, 0, 0xFF});
    QScrollBar* bar = editor->ScrollBar();
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 0xFF);  // range 0..last + 255 with a page of 256
    EXPECT_EQ(bar->pageStep(), 256);
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(editor->GetView().top, 0x10u);
    bar->triggerAction(QAbstractSlider::SliderPageStepAdd);  // past the last address: no scroll
    EXPECT_EQ(editor->GetView().top, 0x10u);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(editor->GetView().top, 0xFFu);
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(editor->GetView().top, 0u);
    bar->setSliderPosition(0x37);  // thumb tracking lands on a multiple of 16
    EXPECT_EQ(editor->GetView().top, 0x30u);
    EXPECT_EQ(bar->value(), 0x30);
}

TEST_F(DataEditTest, ThumbTipShowsTheAddressInsteadOfScrolling) {
    Make(DataEditStyle::ThumbTip, {0, 0, 0xFFFF});
    QScrollBar* bar = editor->ScrollBar();
    // Setting the slider down and up stands in for a mouse drag: while it is held the view stays
    // at 0 and the tip shows the rounded address, and the release scrolls there and hides the tip.
    bar->setSliderDown(true);
    bar->setSliderPosition(0x1234);
    EXPECT_EQ(editor->GetView().top, 0u);
    EXPECT_TRUE(editor->Tip()->isVisible());
    EXPECT_EQ(editor->Tip()->Text(), "1230");
    bar->setSliderDown(false);
    EXPECT_FALSE(editor->Tip()->isVisible());
    EXPECT_EQ(editor->GetView().top, 0x1230u);
}

TEST_F(DataEditTest, MouseSelects) {
    Make(0, {0, 0x00, 0xFFFF});
    const int cw = editor->CharWidth();
    const int lh = editor->LineHeight();
    Type("5");  // clicking commits first
    // Six characters of address strip come first, then three per byte, so column 7 starts at 6 +
    // 21 = 27 characters and one more lands inside it. Row 4 and column 7 give 0x47.
    QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, QPoint(6 * cw + 3 * cw * 7 + cw, 4 * lh + 2));
    EXPECT_EQ(editor->CursorAddress(), 0x47u);
    ASSERT_EQ(memory.typed.size(), 1u);
    QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, QPoint(2, 9 * lh + 2));  // address strip
    // A click in the strip picks the row and keeps the column: row 9, column 7.
    EXPECT_EQ(editor->CursorAddress(), 0x97u);
    QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier,
                      QPoint(editor->width() - 40, 20 * lh));  // clamped to 15, 15
    EXPECT_EQ(editor->CursorRow(), 15);
    EXPECT_EQ(editor->CursorColumn(), 15);
    // A double click in the address strip opens the same address entry as Ctrl+A.
    QTest::mouseDClick(editor, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(editor->EditState(), DataEdit::AddressFresh);
}

TEST_F(DataEditTest, PaintsOnlyExistingAddressesAndTypedDigitsInDarkRed) {
    editor->resize(editor->sizeHint());
    Make(0, {0xF8, 0xF8, 0xFF});
    // Cleared after the view is set, so fetches for earlier paints do not count. From 0xF8 to 0xFF
    // there are eight addresses, though the grid has 256 cells.
    memory.fetched.clear();
    QImage plain = editor->grab().toImage();
    EXPECT_EQ(*memory.fetched.begin(), 0xF8u);
    EXPECT_EQ(*memory.fetched.rbegin(), 0xFFu);
    EXPECT_EQ(memory.fetched.size(), 8u);

    // Counts exact matches of the colour. Smoothed glyph edges are blends and do not match, so the
    // test asks for more than zero and not for a number.
    auto countRed = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += img.pixelColor(x, y) == QColor(192, 0, 0) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(countRed(plain), 0);
    Type("E");
    EXPECT_GT(countRed(editor->grab().toImage()), 0);

    // Setting the view commits the open E first; the record is cleared after that and before the
    // paint that is counted.
    Make(0, {0, 0, 0xFFFF});
    memory.fetched.clear();
    editor->grab();
    EXPECT_EQ(memory.fetched.size(), 256u);  // 16 rows of 16
}

}  // namespace
