#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>

#include "ImageView.h"
#include "SheetImageDialogs.h"

namespace {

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
    ApplyPrintSides(s, PrintSides::Front);
    EXPECT_EQ(0, s.backCells);
    EXPECT_EQ(47, s.frontCells);
}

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
    SheetImageDialog dialog(nullptr, QStringLiteral("Read Verification"), state, {}, {});
    EXPECT_EQ(QStringLiteral("Display Sheet Image - Read Verification"), dialog.windowTitle());
    EXPECT_EQ(4, dialog.LowList()->currentIndex());
    EXPECT_EQ(9, dialog.HighList()->currentIndex());
    EXPECT_EQ(16, dialog.LowList()->count());
    EXPECT_EQ(QStringLiteral("F"), dialog.HighList()->itemText(15));
    EXPECT_TRUE(dialog.GrayscaleBox()->isChecked());
    EXPECT_FALSE(dialog.TMValueBox()->isChecked());
    EXPECT_EQ(QStringLiteral("12 "), dialog.ThicknessField()->text());
    EXPECT_FALSE(dialog.ScanButton()->isEnabled()) << "no scanner";
    EXPECT_TRUE(dialog.SideButton()->isEnabled());
    EXPECT_EQ(dialog.InitialSize(), dialog.minimumSize());
    const QRect work = dialog.screen()->availableGeometry();
    EXPECT_EQ(std::max(dialog.InitialSize().height(), work.height() * 8 / 10), dialog.height());
    EXPECT_NEAR(work.center().x(), dialog.geometry().center().x(), 1);
    EXPECT_NEAR(work.center().y(), dialog.geometry().center().y(), 1);
    SheetImageDialog plain(nullptr, QString(), state, {}, {});
    EXPECT_EQ(QStringLiteral("Display Sheet Image"), plain.windowTitle());
}

TEST_F(DisplayFixture, RangeListsFollowEachOtherAndReachTheView) {
    state.rangeLow = 3;
    state.rangeHigh = 7;
    SheetImageDialog dialog(nullptr, QString(), state, {}, {});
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
    state.backCells = 40;
    record->Side(0).tmCount = 3;
    SheetImageDialog dialog(nullptr, QString(), state, {}, {});
    dialog.show();
    dialog.SideButton()->click();
    EXPECT_EQ(SheetRecord::Back, state.side);
    EXPECT_EQ(40, dialog.View()->Sheet()->Layout().Cells());
    EXPECT_LT(dialog.View()->Sheet()->Layout().Pitch(), 0);
    QTest::mouseDClick(dialog.View()->Sheet()->viewport(), Qt::LeftButton);
    EXPECT_EQ(SheetRecord::Front, state.side);
    EXPECT_EQ(47, dialog.View()->Sheet()->Layout().Cells());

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
    SheetImageDialog dialog(nullptr, QString(), state,
                            [&](QWidget* owner, SheetRecord& r) {
                                EXPECT_NE(nullptr, owner);
                                ++scans;
                                r.Side(0).tmCount = 20;
                                r.thickness = 5;
                            },
                            {});
    EXPECT_TRUE(dialog.ScanButton()->isEnabled());
    EXPECT_NE(nullptr, dialog.View()->Sheet()->Content().overlay);
    dialog.show();
    QTRY_COMPARE_WITH_TIMEOUT(scans, 1, 2000);  // the first scan starts by itself
    EXPECT_EQ(20u, record->Side(0).tmCount) << "the caller's record receives the scan";
    EXPECT_EQ(20, dialog.View()->Sheet()->Layout().TMs());
    EXPECT_EQ(nullptr, dialog.View()->Sheet()->Content().overlay);
    EXPECT_EQ(QStringLiteral("5 "), dialog.ThicknessField()->text());
    dialog.ScanButton()->click();
    EXPECT_EQ(2, scans);
}

TEST_F(DisplayFixture, PrintGetsACopyWithTheCheckBoxes) {
    SheetViewState printed;
    QString printedSuffix;
    SheetImageDialog dialog(nullptr, QStringLiteral("QA"), state, {},
                            [&](QWidget*, const QString& s, const SheetViewState& c) {
                                printed = c;
                                printedSuffix = s;
                            });
    dialog.TMValueBox()->setChecked(true);
    EXPECT_TRUE(state.showTMValue);
    EXPECT_TRUE(dialog.View()->Sheet()->Content().showTMValue);
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("&Print...")) b->click();
    EXPECT_TRUE(printed.showTMValue);
    EXPECT_EQ(record.get(), printed.record);
    EXPECT_EQ(QStringLiteral("QA"), printedSuffix);
}

// ---------------------------------------------------------------------------------------------

struct PrintDialogFixture : ::testing::Test {
    void SetUp() override {
        record = std::make_unique<SheetRecord>();
        record->Clear();
        record->Side(0).tmCount = 2;
        state.record = record.get();
        state.frontCells = 47;
        state.backCells = 47;
        RememberedPrintDestination() = {};
        hooks.readPath = [this](QLineEdit* field, std::string& out) {
            if (field->text().isEmpty()) {
                messages.push_back("Please enter a string.");
                return false;
            }
            out = field->text().toStdString();
            return true;
        };
        hooks.fileExists = [](const std::string& p) { return QFileInfo(QString::fromStdString(p)).isFile(); };
        hooks.askYesNo = [this](QWidget*, const QString& text, const QString& caption) {
            messages.push_back(text.toStdString());
            captions.push_back(caption.toStdString());
            return answerYes;
        };
        hooks.showError = [this](QWidget*, const QString& text, const QString& caption) {
            messages.push_back(text.toStdString());
            captions.push_back(caption.toStdString());
        };
        hooks.writeText = [this](std::FILE* f, const SheetViewState& s) {
            written = s;
            return std::fputs("text\r\n", f) >= 0;
        };
        hooks.printDialog = [this](QWidget*, QPrinter&) { return confirmPrint; };
        hooks.printPages = [this](QPrinter&, const SheetViewState& s) {
            printed = true;
            written = s;
        };
    }
    std::unique_ptr<SheetRecord> record;
    SheetViewState state;
    PrintSheetImageHooks hooks;
    std::vector<std::string> messages, captions;
    bool answerYes = true, confirmPrint = true, printed = false;
    SheetViewState written;
    QTemporaryDir dir;
};

TEST_F(PrintDialogFixture, OneSidedHeadDisablesTheSideButtons) {
    state.backCells = 0;
    PrintSheetImageDialog dialog(nullptr, QString(), state, hooks);
    EXPECT_TRUE(dialog.SideButton(PrintSides::Front)->isChecked());
    for (PrintSides s : {PrintSides::Front, PrintSides::Back, PrintSides::Both})
        EXPECT_FALSE(dialog.SideButton(s)->isEnabled());
    EXPECT_TRUE(dialog.PrinterButton()->isChecked());
    EXPECT_FALSE(dialog.PathField()->isEnabled());
    EXPECT_FALSE(dialog.BrowseButton()->isEnabled());
    EXPECT_EQ(QStringLiteral("Print Sheet Image"), dialog.windowTitle());
}

TEST_F(PrintDialogFixture, FileOutputAsksBeforeOverwritingAndRemembersThePath) {
    const QString target = dir.filePath("sheet.txt");
    { std::ofstream(target.toStdString()) << "old"; }
    PrintSheetImageDialog dialog(nullptr, QStringLiteral("Analyze"), state, hooks);
    dialog.FileButton()->setChecked(true);
    EXPECT_TRUE(dialog.PathField()->isEnabled());
    dialog.PathField()->setText(target);
    dialog.SideButton(PrintSides::Back)->setChecked(true);
    dialog.TMValueBox()->setChecked(true);

    answerYes = false;
    dialog.accept();
    EXPECT_EQ(QDialog::Rejected, dialog.result()) << "No keeps the dialog open";
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("File \"" + target.toStdString() + "\" already exists.  Overwrite it?", messages[0]);
    EXPECT_EQ("Print Sheet Image - Analyze", captions[0]);

    answerYes = true;
    dialog.accept();
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    std::ifstream in(target.toStdString(), std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("text\r\n", content);
    EXPECT_EQ(0, written.frontCells) << "Back only";
    EXPECT_EQ(47, written.backCells);
    EXPECT_TRUE(written.showTMValue);
    EXPECT_TRUE(RememberedPrintDestination().toFile);
    EXPECT_EQ(target, RememberedPrintDestination().path);

    // The next dialog starts on the remembered file.
    PrintSheetImageDialog next(nullptr, QString(), state, hooks);
    EXPECT_TRUE(next.FileButton()->isChecked());
    EXPECT_EQ(target, next.PathField()->text());
}

TEST_F(PrintDialogFixture, FileErrorsKeepTheDialogOpen) {
    struct Case {
        QString path;
        std::function<bool(std::FILE*, const SheetViewState&)> write;
        const char* message;
    } cases[] = {
        {QString(), nullptr, "Please enter a string."},
        {dir.filePath("missing/dir/sheet.txt"), nullptr, "Can't create file."},
        {dir.filePath("failing.txt"), [](std::FILE*, const SheetViewState&) { return false; }, "Can't write file."},
    };
    for (Case& c : cases) {
        messages.clear();
        if (c.write) hooks.writeText = c.write;
        PrintSheetImageDialog dialog(nullptr, QString(), state, hooks);
        dialog.FileButton()->setChecked(true);
        dialog.PathField()->setText(c.path);
        dialog.accept();
        EXPECT_EQ(QDialog::Rejected, dialog.result()) << c.message;
        ASSERT_EQ(1u, messages.size());
        EXPECT_EQ(c.message, messages[0]);
    }
}

TEST_F(PrintDialogFixture, PrinterCancelledStaysConfirmedPrints) {
    PrintSheetImageDialog dialog(nullptr, QString(), state, hooks);
    dialog.FromList()->setCurrentIndex(12);
    emit dialog.FromList()->activated(12);
    EXPECT_EQ(15, dialog.ToList()->currentIndex());
    dialog.ToList()->setCurrentIndex(5);
    emit dialog.ToList()->activated(5);
    EXPECT_EQ(5, dialog.FromList()->currentIndex());
    confirmPrint = false;
    dialog.accept();
    EXPECT_FALSE(printed);
    EXPECT_EQ(QDialog::Rejected, dialog.result());
    confirmPrint = true;
    dialog.accept();
    EXPECT_TRUE(printed);
    EXPECT_EQ(QDialog::Accepted, dialog.result());
    EXPECT_EQ(5, written.rangeLow);
    EXPECT_EQ(5, written.rangeHigh);
    EXPECT_EQ(47, written.frontCells);
    EXPECT_EQ(47, written.backCells);
    EXPECT_FALSE(RememberedPrintDestination().toFile);
}

}  // namespace

#include "TextView.h"

namespace {

TEST(TextViewLayout, WrapsOneCharacterBeforeTheRightEdge) {
    // Width 50, characters 8 wide: x + 8 must not pass 42, so 0..32 fit (5 per line).
    const auto at = TextViewPositions(12, 50, 8, 10);
    ASSERT_EQ(12u, at.size());
    const QPoint expected[] = {{0, 0},  {8, 0},   {16, 0},  {24, 0},  {32, 0}, {0, 10},
                               {8, 10}, {16, 10}, {24, 10}, {32, 10}, {0, 20}, {8, 20}};
    for (size_t i = 0; i < at.size(); ++i) EXPECT_EQ(expected[i], at[i]) << i;
    // A window narrower than two characters still advances one character per line.
    const auto narrow = TextViewPositions(3, 10, 8, 10);
    EXPECT_EQ(QPoint(0, 20), narrow[2]);
    EXPECT_TRUE(TextViewPositions(0, 100, 8, 10).empty());
}

TEST(TextViewWidget, KeepsItsOwnCopyAndPaintsLineEndsAsCharacters) {
    QString source = QStringLiteral("AB\r\nCD");
    TextView view;
    view.SetText(source);
    source[0] = QLatin1Char('X');
    EXPECT_EQ(QStringLiteral("AB\r\nCD"), view.Text());
    EXPECT_EQ(QStringLiteral("ClassTextView"), view.objectName());
    // Six cells: C and D sit on the first line after the two line-end cells.
    view.resize(400, 50);
    QImage image(view.size(), QImage::Format_RGB32);
    view.render(&image);
    const QFontMetrics fm(view.font());
    const int cw = fm.averageCharWidth();
    auto inked = [&](int cell) {
        int n = 0;
        for (int y = 0; y < fm.height(); ++y)
            for (int x = cell * cw; x < (cell + 1) * cw; ++x) n += qGray(image.pixel(x, y)) < 100;
        return n;
    };
    EXPECT_GT(inked(4), 0) << "C is the fifth cell";
    EXPECT_GT(inked(5), 0);
    EXPECT_EQ(0, inked(7));
}

}  // namespace
