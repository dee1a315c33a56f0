/*
 * Tests the sheet image dialog, the print dialog and the text view directly, without the commands
 * that open them. The first tests call the plain rules for the level range and the printed sides.
 * The display tests build a dialog on a state held by the fixture and check that the operator's
 * choices reach both that state and the view. The print tests script the answers before they call
 * accept, because the questions come up inside that call, and then look at the files. The last two
 * check positions and pixels of TextView.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <memory>

#include "vetra/sheetimage/ImageView.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "vetra/sheetimage/SheetImageDialogs.h"
#include "testsupport/SmallFilesystem.h"

namespace {

// The end just chosen wins, and the other one moves only where the range would turn round: from
// 3..15 a high of 9 gives 3..9, but from 10..15 a high of 2 gives 2..2. Equal ends are a valid
// range of one level.
TEST(SheetRangeRules, ListsKeepLowAtMostHigh) {
    struct Case {
        SheetRange before;
        bool choosingLow;
        int chosen;
        SheetRange after;
    } cases[] = {
        {{3, 7}, true, 10, {10, 10}},  // low A while high 7: high follows
        {{10, 15}, false, 2, {2, 2}},  // high 2 while low A: low follows
        {{3, 15}, true, 5, {5, 15}},  {{3, 15}, false, 9, {3, 9}},
        {{5, 5}, true, 5, {5, 5}},    {{0, 0}, false, 15, {0, 15}},
    };
    for (const Case& c : cases) {
        const SheetRange after =
            c.choosingLow ? ChooseRangeLow(c.before, c.chosen) : ChooseRangeHigh(c.before, c.chosen);
        EXPECT_EQ(c.after, after) << c.before.low << ".." << c.before.high << (c.choosingLow ? " low " : " high ")
                                  << c.chosen;
    }
}

// A side exists when its cell count is not 0. With two sides the choice starts on Both and is
// open; with one it is fixed to that side. With none it falls back to Both, but nothing can be
// selected.
TEST(SheetPrintSides, InitialChoiceAndEnabling) {
    struct Case {
        int front, back;
        PrintSides initial;
        bool selectable;
    } cases[] = {
        {47, 47, PrintSides::Both, true},
        {40, 0, PrintSides::Front, false},
        {0, 24, PrintSides::Back, false},
        {0, 0, PrintSides::Both, false},
    };
    for (const Case& c : cases) {
        SheetViewState s;
        s.frontCells = c.front;
        s.backCells = c.back;
        EXPECT_EQ(c.initial, InitialPrintSides(s)) << c.front << "/" << c.back;
        EXPECT_EQ(c.selectable, PrintSidesSelectable(s));
    }
    SheetViewState s;
    s.frontCells = 47;
    s.backCells = 47;
    // Leaving a side out means setting its cell count to 0, and the side that is kept must not
    // change.
    ApplyPrintSides(s, PrintSides::Front);
    EXPECT_EQ(0, s.backCells);
    EXPECT_EQ(47, s.frontCells);
}

// Dialogs work on this state itself, so a test can read the effect of a click from it. The state
// holds just a bare pointer to the record, which the fixture owns and keeps alive while a dialog
// is open.
struct DisplayFixture : ::testing::Test {
    void SetUp() override {
        record = std::make_unique<SheetRecord>();
        record->Clear();
        record->thickness = 12;
        state.record = record.get();
        state.frontCells = 47;
        state.backCells = 47;
    }
    std::unique_ptr<SheetRecord> record;
    SheetViewState state;
};

TEST_F(DisplayFixture, OpensWithTheStateAndPlacesItself) {
    state.rangeLow = 4;
    state.rangeHigh = 9;
    state.showGrayscale = true;
    // The two empty arguments are the scan and the print function. Without a scan function the
    // Scan button stays disabled.
    SheetImageDialog dialog(nullptr, QStringLiteral("Read Verification"), state, {}, {});
    EXPECT_EQ(QStringLiteral("Display Sheet Image - Read Verification"), dialog.windowTitle());
    EXPECT_EQ(4, dialog.LowList()->currentIndex());
    EXPECT_EQ(9, dialog.HighList()->currentIndex());
    // One entry per level, so the index is the level and the text its hexadecimal digit: index 15
    // shows F.
    EXPECT_EQ(16, dialog.LowList()->count());
    EXPECT_EQ(QStringLiteral("F"), dialog.HighList()->itemText(15));
    EXPECT_TRUE(dialog.GrayscaleBox()->isChecked());
    EXPECT_FALSE(dialog.TMValueBox()->isChecked());
    EXPECT_EQ(QStringLiteral("12 "), dialog.ThicknessField()->text());
    EXPECT_FALSE(dialog.ScanButton()->isEnabled()) << "no scanner";
    EXPECT_TRUE(dialog.SideButton()->isEnabled());
    EXPECT_EQ(dialog.InitialSize(), dialog.minimumSize());
    const QRect work = dialog.screen()->availableGeometry();
    // The dialog takes eight tenths of the work area's height but does not go below its initial
    // size: a work area 1000 high gives 800, unless the initial height is larger.
    EXPECT_EQ(std::max(dialog.InitialSize().height(), work.height() * 8 / 10), dialog.height());
    // One pixel of tolerance, because halving an odd width or height rounds.
    EXPECT_NEAR(work.center().x(), dialog.geometry().center().x(), 1);
    EXPECT_NEAR(work.center().y(), dialog.geometry().center().y(), 1);
    // An empty suffix must leave no dangling dash in the title.
    SheetImageDialog plain(nullptr, QString(), state, {}, {});
    EXPECT_EQ(QStringLiteral("Display Sheet Image"), plain.windowTitle());
}

TEST_F(DisplayFixture, RangeListsFollowEachOtherAndReachTheView) {
    state.rangeLow = 3;
    state.rangeHigh = 7;
    SheetImageDialog dialog(nullptr, QString(), state, {}, {});
    // From 3..7 a low of 10 pulls the high end to 10, and then a high of 2 pulls the low end down
    // to 2. The signal is emitted by hand, since setting the index in code does not raise
    // activated.
    dialog.LowList()->setCurrentIndex(10);
    emit dialog.LowList()->activated(10);
    EXPECT_EQ(10, dialog.HighList()->currentIndex());
    EXPECT_EQ(10, state.rangeLow);
    EXPECT_EQ(10, state.rangeHigh);
    dialog.HighList()->setCurrentIndex(2);
    emit dialog.HighList()->activated(2);
    EXPECT_EQ(2, dialog.LowList()->currentIndex());
    EXPECT_EQ(2, dialog.View()->Sheet()->Content().rangeLow);
    EXPECT_EQ(2, dialog.View()->Sheet()->Content().rangeHigh);
}

TEST_F(DisplayFixture, SideSwitchesByButtonAndDoubleClickOnlyWhenTwoSided) {
    // The sides get different cell counts, 47 and 40, so the count in the layout tells which one
    // is shown.
    state.backCells = 40;
    record->Side(0).tmCount = 3;
    SheetImageDialog dialog(nullptr, QString(), state, {}, {});
    dialog.show();
    dialog.SideButton()->click();
    EXPECT_EQ(SheetRecord::Back, state.side);
    EXPECT_EQ(40, dialog.View()->Sheet()->Layout().Cells());
    // The back is seen mirrored, so its columns run the other way and the pitch is negative.
    EXPECT_LT(dialog.View()->Sheet()->Layout().Pitch(), 0);
    // The double click is sent to the viewport, the child of a scroll area that receives its mouse
    // events.
    QTest::mouseDClick(dialog.View()->Sheet()->viewport(), Qt::LeftButton);
    EXPECT_EQ(SheetRecord::Front, state.side);
    EXPECT_EQ(47, dialog.View()->Sheet()->Layout().Cells());

    // A copy taken while the front is shown. The second dialog works on this copy, so the double
    // click below is checked there and not in the fixture's state.
    SheetViewState oneSided = state;
    oneSided.backCells = 0;
    SheetImageDialog single(nullptr, QString(), oneSided, {}, {});
    single.show();
    EXPECT_FALSE(single.SideButton()->isEnabled());
    QTest::mouseDClick(single.View()->Sheet()->viewport(), Qt::LeftButton);
    EXPECT_EQ(SheetRecord::Front, oneSided.side);
}

TEST_F(DisplayFixture, ScanningFillsTheRecordAndDropsTheOverlay) {
    auto overlay = std::make_unique<SheetRecord>();
    overlay->Clear();
    state.overlay = overlay.get();
    int scans = 0;
    // Stands in for the scanner and writes straight into the record it is given. It does not touch
    // the overlay, so it is the dialog that has to drop it.
    SheetImageDialog dialog(nullptr, QString(), state,
                            [&](QWidget* owner, SheetRecord& r) {
                                EXPECT_NE(nullptr, owner);
                                ++scans;
                                r.Side(0).tmCount = 20;
                                r.thickness = 5;
                            },
                            {});
    EXPECT_TRUE(dialog.ScanButton()->isEnabled());
    // The overlay is still there, because the automatic scan waits until the dialog is shown.
    EXPECT_NE(nullptr, dialog.View()->Sheet()->Content().overlay);
    dialog.show();
    QTRY_COMPARE_WITH_TIMEOUT(scans, 1, 2000);  // the first scan starts by itself
    EXPECT_EQ(20u, record->Side(0).tmCount) << "the caller's record receives the scan";
    EXPECT_EQ(20, dialog.View()->Sheet()->Layout().TMs());
    EXPECT_EQ(nullptr, dialog.View()->Sheet()->Content().overlay);
    EXPECT_EQ(QStringLiteral("5 "), dialog.ThicknessField()->text());
    // A click runs the scan before it returns, so no waiting is needed here, unlike for the first
    // scan.
    dialog.ScanButton()->click();
    EXPECT_EQ(2, scans);
}

// An image of errors opens on the first error row: TM 46 of 80 is scrolled into view whole, one
// already in view leaves the image where it was, and the other side shows its own first error.
TEST_F(DisplayFixture, AnErrorImageOpensOnTheFirstErrorRow) {
    struct Case {
        int frontRow, backRow;  // TM index of the first mark, -1: none
        bool scrolled;
    } cases[] = {{45, 70, true}, {2, 60, false}, {-1, -1, false}, {79, 1, true}};
    // Rows are counted from 0: 45 and 70 start out of view, 2 does not, and 79 is the last row,
    // where no later mark can follow. Without marks the image stays at the top.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "front " << c.frontRow << " back " << c.backRow);
        record->Side(0).tmCount = 80;
        record->Side(1).tmCount = 80;
        auto overlay = std::make_unique<SheetRecord>();
        overlay->Clear();
        if (c.frontRow >= 0) overlay->Side(0).rows[c.frontRow][10] = 2;
        // The later mark sits in a lower cell, 3 against 10, so that the order by rows and the
        // order by cells differ.
        if (c.frontRow >= 0 && c.frontRow + 1 < 80) overlay->Side(0).rows[c.frontRow + 1][3] = 1;  // a later one
        if (c.backRow >= 0) overlay->Side(1).rows[c.backRow][5] = 1;
        state.overlay = overlay.get();
        state.side = SheetRecord::Front;
        // The overlay and the side are set before this, since the dialog picks its opening
        // position from them.
        SheetImageDialog dialog(nullptr, QString(), state, {}, {});
        dialog.show();
        QApplication::processEvents();
        ImageViewSheet& sheet = *dialog.View()->Sheet();
        // True only for a row that is visible whole: its top is not above the viewport and its
        // bottom not below it.
        const auto rowInView = [&](int tm) {
            const int top = sheet.Layout().RowTop(sheet.ScrollPosition().y(), tm);
            return top >= 0 && top + sheet.Layout().LineHeight() <= sheet.viewport()->height();
        };
        // A sheet that fits could not scroll, and the check of the position would then say
        // nothing.
        ASSERT_LT(sheet.viewport()->height(), sheet.Layout().ContentHeight()) << "the sheet does not fit";
        EXPECT_EQ(sheet.ScrollPosition().y() > 0, c.scrolled);
        if (c.frontRow >= 0) {
            EXPECT_TRUE(rowInView(c.frontRow));
        }
        dialog.SideButton()->click();
        if (c.backRow >= 0) {
            EXPECT_TRUE(rowInView(c.backRow)) << "the back's first error";
        }
        // The overlay is freed at the end of this pass while the state lives on, so the pointer is
        // cleared.
        state.overlay = nullptr;
    }
}

TEST_F(DisplayFixture, PrintGetsACopyWithTheCheckBoxes) {
    SheetViewState printed;
    QString printedSuffix;
    SheetImageDialog dialog(nullptr, QStringLiteral("QA"), state, {},
                            [&](QWidget*, const QString& s, const SheetViewState& c) {
                                // The state is passed by reference, so it is copied here to be
                                // checked after the call.
                                printed = c;
                                printedSuffix = s;
                            });
    dialog.TMValueBox()->setChecked(true);
    EXPECT_TRUE(state.showTMValue);
    EXPECT_TRUE(dialog.View()->Sheet()->Content().showTMValue);
    // The button is found by its label, where "&" is part of the text because it marks the
    // shortcut letter.
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("&Print...")) b->click();
    EXPECT_TRUE(printed.showTMValue);
    // The copy is shallow: it has its own settings but points to the same record.
    EXPECT_EQ(record.get(), printed.record);
    EXPECT_EQ(QStringLiteral("QA"), printedSuffix);
}

// ---------------------------------------------------------------------------------------------

// The print dialog as the program runs it: its questions and messages through the scripted
// operator, real files and a PDF in place of the printer.
struct PrintDialogFixture : ::testing::Test {
    void SetUp() override {
        record = std::make_unique<SheetRecord>();
        record->Clear();
        record->Side(0).tmCount = 2;
        record->Side(1).tmCount = 2;
        state.record = record.get();
        state.frontCells = 47;
        state.backCells = 47;
    }
    // Reads in binary, so that CR LF pairs arrive unchanged. A file that cannot be opened reads as
    // an empty string.
    static std::string Content(const QString& path) {
        std::ifstream in(path.toStdString(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::unique_ptr<SheetRecord> record;
    SheetViewState state;
    // Handed to dialog after dialog within a test, so that one can start where an earlier one left
    // off.
    SheetPrintDestination remembered;
    ScriptedOperator op;
    QTemporaryDir dir;
};

TEST_F(PrintDialogFixture, OneSidedHeadDisablesTheSideButtons) {
    state.backCells = 0;
    PrintSheetImageDialog dialog(nullptr, QString(), state, remembered);
    EXPECT_TRUE(dialog.SideButton(PrintSides::Front)->isChecked());
    for (PrintSides s : {PrintSides::Front, PrintSides::Back, PrintSides::Both})
        EXPECT_FALSE(dialog.SideButton(s)->isEnabled());
    // A destination without history starts on the printer, where the path and its Browse button
    // have no use.
    EXPECT_TRUE(dialog.PrinterButton()->isChecked());
    EXPECT_FALSE(dialog.PathField()->isEnabled());
    EXPECT_FALSE(dialog.BrowseButton()->isEnabled());
    EXPECT_EQ(QStringLiteral("Print Sheet Image"), dialog.windowTitle());
}

TEST_F(PrintDialogFixture, FileOutputAsksBeforeOverwritingAndRemembersThePath) {
    const QString target = dir.filePath("sheet.txt");
    { std::ofstream(target.toStdString()) << "old"; }
    PrintSheetImageDialog dialog(nullptr, QStringLiteral("Analyze"), state, remembered);
    dialog.FileButton()->setChecked(true);
    EXPECT_TRUE(dialog.PathField()->isEnabled());
    dialog.PathField()->setText(target);
    dialog.SideButton(PrintSides::Back)->setChecked(true);
    dialog.TMValueBox()->setChecked(true);

    const QString question = QStringLiteral("File \"%1\" already exists.  Overwrite it?").arg(target);
    // Scripted before accept, which asks the question and does not return until it is answered.
    op.ExpectMessage(question).Caption("Print Sheet Image - Analyze").Answer(Button::No);
    dialog.accept();
    op.Verify();
    // Rejected is also the result a QDialog has before it finishes, so here it means that accept
    // did not close it.
    EXPECT_EQ(QDialog::Rejected, dialog.result()) << "No keeps the dialog open";
    EXPECT_EQ("old", Content(target));

    // The same dialog is accepted once more, and the question has to come again: the earlier No is
    // not remembered.
    op.ExpectMessage(question).Caption("Print Sheet Image - Analyze").Answer(Button::Yes);
    dialog.accept();
    op.Verify();
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    const std::string content = Content(target);
    EXPECT_NE(std::string::npos, content.find("Back Side\r\n")) << content.substr(0, 200);
    EXPECT_EQ(std::string::npos, content.find("Front Side")) << "Back only";
    // Output carries the choice as cell counts, so the unwanted front shows up as 0.
    EXPECT_EQ(0, dialog.Output().frontCells) << "Back only";
    EXPECT_EQ(47, dialog.Output().backCells);
    EXPECT_TRUE(dialog.Output().showTMValue);
    EXPECT_TRUE(remembered.toFile);
    EXPECT_EQ(target, remembered.path);

    // The next dialog starts on the remembered file.
    PrintSheetImageDialog next(nullptr, QString(), state, remembered);
    EXPECT_TRUE(next.FileButton()->isChecked());
    EXPECT_EQ(target, next.PathField()->text());
}

TEST_F(PrintDialogFixture, FileErrorsKeepTheDialogOpen) {
    // The empty path is refused before any file is touched. The missing folder is noticed on
    // creating the file. The device exists, so the overwrite question comes first and the error
    // follows the Yes.
    struct Case {
        QString path;
        bool existing;  // the overwrite question comes first
        const char* message;
    } cases[] = {
        {QString(), false, "Please enter a string."},
        {dir.filePath("missing/dir/sheet.txt"), false, "Can't create file."},
        // A device is never replaced by a file; writing into it is not writing a file.
        {QStringLiteral("/dev/full"), true, "Can't create file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        PrintSheetImageDialog dialog(nullptr, QString(), state, remembered);
        dialog.FileButton()->setChecked(true);
        dialog.PathField()->setText(c.path);
        if (c.existing) op.ExpectMessage().TextContains("already exists").Answer(Button::Yes);
        op.ExpectMessage(c.message).Icon(MessageIcon::Error);
        dialog.accept();
        op.Verify();
        EXPECT_EQ(QDialog::Rejected, dialog.result()) << c.message;
    }
    // Still a character device after the attempt, so no regular file was put in its place.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

// On a full disk the write fails and the file that was there stays byte for byte.
TEST_F(PrintDialogFixture, AFullDiskKeepsTheOldFile) {
    SmallFilesystem disk;
    // Mounting takes rights that a test run may not have; the test is then skipped and does not
    // fail.
    if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small file system here";
    std::string old;
    for (int i = 0; i < 300; ++i) old += "earlier sheet image line " + std::to_string(i) + "\r\n";
    const std::string path = disk.Write("sheet.txt", old);
    // The old file has to be written before this, since no room is left for it afterwards.
    disk.Fill();
    PrintSheetImageDialog dialog(nullptr, QString(), state, remembered);
    dialog.FileButton()->setChecked(true);
    dialog.PathField()->setText(QString::fromStdString(path));
    op.ExpectMessage().TextContains("already exists").Answer(Button::Yes);
    op.ExpectMessage("Can't write file.").Icon(MessageIcon::Error);
    dialog.accept();
    op.Verify();
    EXPECT_EQ(QDialog::Rejected, dialog.result());
    EXPECT_EQ(Content(QString::fromStdString(path)), old);
    // Counts what lies beside the old file, leaving out the entry ".filler". One entry is the old
    // file alone; a forgotten temporary file would make it two.
    size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        entries += entry.path().filename() != ".filler";
    EXPECT_EQ(entries, 1u) << "a temporary file was left";
}

TEST_F(PrintDialogFixture, PrinterCancelledStaysConfirmedPrints) {
    const QString pdf = dir.filePath("sheet.pdf");
    PrintSheetImageDialog dialog(nullptr, QString(), state, remembered);
    // The lists follow the same rule as in the display dialog: from 3..15 a low of 12 gives
    // 12..15, and then a high of 5 gives 5..5, which Output reports at the end.
    dialog.FromList()->setCurrentIndex(12);
    emit dialog.FromList()->activated(12);
    EXPECT_EQ(15, dialog.ToList()->currentIndex());
    dialog.ToList()->setCurrentIndex(5);
    emit dialog.ToList()->activated(5);
    EXPECT_EQ(5, dialog.FromList()->currentIndex());
    // Cancelling the printer window must leave this dialog open, so that accept can be called
    // again below.
    op.ExpectPrint().Caption("Print").Cancel();
    dialog.accept();
    op.Verify();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_EQ(QDialog::Rejected, dialog.result());
    // The second attempt is confirmed and turned into a PDF, after which the dialog closes as
    // accepted.
    op.ExpectPrint().Caption("Print").Configure([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    });
    dialog.accept();
    op.Verify();
    EXPECT_TRUE(Content(pdf).starts_with("%PDF"));
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    EXPECT_EQ(5, dialog.Output().rangeLow);
    EXPECT_EQ(5, dialog.Output().rangeHigh);
    EXPECT_EQ(47, dialog.Output().frontCells);
    EXPECT_EQ(47, dialog.Output().backCells);
    // Printing on the printer must not switch the remembered destination to a file.
    EXPECT_FALSE(remembered.toFile);
}

}  // namespace

#include "vetra/sheetimage/TextView.h"

namespace {

TEST(TextViewLayout, WrapsOneCharacterBeforeTheRightEdge) {
    // Width 50, characters 8 wide: x + 8 must not pass 42, so 0..32 fit (5 per line).
    const auto at = TextViewPositions(12, 50, 8, 10);
    // The loop below indexes the twelve expected points by this size, so a different count has to
    // stop the test here.
    ASSERT_EQ(12u, at.size());
    const QPoint expected[] = {{0, 0},  {8, 0},   {16, 0},  {24, 0},  {32, 0}, {0, 10},
                               {8, 10}, {16, 10}, {24, 10}, {32, 10}, {0, 20}, {8, 20}};
    for (size_t i = 0; i < at.size(); ++i) EXPECT_EQ(expected[i], at[i]) << i;
    // A window narrower than two characters still advances one character per line.
    const auto narrow = TextViewPositions(3, 10, 8, 10);
    // The limit is 10 - 8 = 2, and after one character x + 8 is already 16, so each line holds a
    // single character and the third one starts at y 20.
    EXPECT_EQ(QPoint(0, 20), narrow[2]);
    EXPECT_TRUE(TextViewPositions(0, 100, 8, 10).empty());
}

TEST(TextViewWidget, KeepsItsOwnCopyAndPaintsLineEndsAsCharacters) {
    QString source = QStringLiteral("AB\r\nCD");
    TextView view;
    view.SetText(source);
    // QString shares its data until one side writes; this write separates source from the view's
    // text, which must stay as it was.
    source[0] = QLatin1Char('X');
    EXPECT_EQ(QStringLiteral("AB\r\nCD"), view.Text());
    EXPECT_EQ(QStringLiteral("ClassTextView"), view.objectName());
    // Six cells: C and D sit on the first line after the two line-end cells.
    view.resize(400, 50);
    QImage image(view.size(), QImage::Format_RGB32);
    // Paints the widget into the image without showing it in a window.
    view.render(&image);
    const QFontMetrics fm(view.font());
    const int cw = fm.averageCharWidth();
    // Counts the dark pixels in one cell of the first line; cell 4 covers x from 4 * cw up to, but
    // not including, 5 * cw.
    auto inked = [&](int cell) {
        int n = 0;
        for (int y = 0; y < fm.height(); ++y)
            for (int x = cell * cw; x < (cell + 1) * cw; ++x) n += qGray(image.pixel(x, y)) < 100;
        return n;
    };
    EXPECT_GT(inked(4), 0) << "C is the fifth cell";
    EXPECT_GT(inked(5), 0);
    // The six characters fill cells 0 to 5, so cell 7 is bare background; it shows that the count
    // does not take background for ink.
    EXPECT_EQ(0, inked(7));
}

}  // namespace
