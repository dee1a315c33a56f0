/*
 * Checks the sheet thickness rule by itself, then drives real ConfigureSheet objects through their
 * widgets, which are found by object name. Changing the tab makes the sheet store the page it
 * leaves and load the one it enters, so the tests move with GoTo and read the outcome from
 * Working(). Page numbers follow the sheet's Page enumeration: 0 scanner, 1 scanning, 2 reader, 3
 * port, 4 advanced. The default configuration selects model 9, hence the checks on models[9] where
 * a test sets no model. The whole command, with its question and saving, runs against a
 * ScriptedOperator and a file in the temporary directory.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QKeySequence>
#include <QTabWidget>
#include <QTest>

#include <fstream>
#include <memory>
#include <iterator>

#include "vetra/core/ConfigureRules.h"
#include "vetra/app/ConfigureSheet.h"
#include "vetra/core/ProgramTitle.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

template <typename T>
T* Find(QWidget& sheet, const char* name) {
    // The search covers all levels, so a control is found on whichever page it sits, active or
    // not. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    T* w = sheet.findChild<T*>(name);
    EXPECT_NE(nullptr, w) << name;
    return w;
}

// The tab widget announces the change at once, so the old page is stored and the new one loaded by
// the time this returns.
void GoTo(ConfigureSheet& sheet, int page) { Find<QTabWidget>(sheet, "pages")->setCurrentIndex(page); }

// Binary mode keeps every byte as it is on disk. A file that cannot be opened gives an empty
// vector.
std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

class ConfigureSheetTest : public ::testing::Test {
protected:
    // Widgets need a QApplication, so it has to exist before a test body builds its first sheet.
    void SetUp() override { EnsureTestApplication(); }
};

}  // namespace

// The stored value stays within 1 to 15: "0" and "-3" rise to 1, "16" and "99" drop to 15. Text
// that does not start with a digit counts as 1, and so does " 5" with its leading space. No
// widgets are involved, so this test needs no fixture.
TEST(ConfigureRules, SheetThicknessEntry) {
    const struct {
        const char* text;
        int32_t stored;
    } cases[] = {{"0", 1}, {"16", 15}, {"ab", 1},  {"", 1},   {"1", 1},
                 {"7", 7}, {"15", 15}, {"99", 15}, {"-3", 1}, {" 5", 1}};
    for (const auto& c : cases) EXPECT_EQ(c.stored, ConfigureRules::SheetThicknessFromText(c.text)) << c.text;
}

TEST_F(ConfigureSheetTest, SheetThicknessIsStoredWhenThePageIsLeft) {
    const struct {
        const char* text;
        int32_t stored;
    } cases[] = {{"0", 1}, {"16", 15}, {"xy", 1}, {"9", 9}};
    for (const auto& c : cases) {
        // A new sheet for each case, so that no case starts from the value another one left.
        ConfigureSheet sheet(nullptr, Configuration::Default());
        GoTo(sheet, 1);
        Find<QLineEdit>(sheet, "sheetThickness")->setText(c.text);
        // Any other page would do: leaving page 1 is what turns the text into the stored number.
        GoTo(sheet, 4);
        EXPECT_EQ(c.stored, sheet.Working().models[9].sheetThickness) << c.text;
        // Shown again as stored.
        GoTo(sheet, 1);
        EXPECT_EQ(QString::number(c.stored), Find<QLineEdit>(sheet, "sheetThickness")->text());
    }
}

// Each model has its own block of settings. Picking another model must first store the controls
// into the block being left and only then load the new block, or model 4's choices would land in
// model 3.
TEST_F(ConfigureSheetTest, ModelSwitchKeepsEachBlocksReader) {
    ConfigurationRecord start = Configuration::Default();
    start.model = 4;
    start.models[4].optionalReader = 2;
    ConfigureSheet sheet(nullptr, start);
    auto* reader = Find<QComboBox>(sheet, "optionalReader");
    // Model 4 offers three readers and model 3 only two, so the list is rebuilt with each switch.
    // Reader 2 of model 4 has no row in model 3's list, which shows that model's own reader, 0.
    EXPECT_EQ(3, reader->count());
    EXPECT_EQ("Optical Character", reader->currentText());
    Find<QCheckBox>(sheet, "transportPrinter")->setChecked(false);
    Find<QComboBox>(sheet, "model")->setCurrentIndex(3);
    EXPECT_EQ(3, sheet.Working().model);
    EXPECT_EQ(2, sheet.Working().models[4].optionalReader);
    EXPECT_EQ(0, sheet.Working().models[4].transportPrinter);  // stored into the block left
    EXPECT_EQ(2, reader->count());
    EXPECT_EQ("None", reader->itemText(0));
    EXPECT_EQ("Bar Code", reader->itemText(1));
    EXPECT_EQ(0, reader->currentIndex());
    EXPECT_TRUE(Find<QCheckBox>(sheet, "transportPrinter")->isChecked());  // model 3's own
    EXPECT_FALSE(Find<QCheckBox>(sheet, "selectStacker")->isEnabled());
    // The same in the other direction: "Bar Code" must be stored into block 3 when model 4 comes
    // back, and block 4 must still show its reader 2.
    reader->setCurrentIndex(1);
    Find<QComboBox>(sheet, "model")->setCurrentIndex(4);
    EXPECT_EQ(1, sheet.Working().models[3].optionalReader);
    EXPECT_EQ("Optical Character", reader->currentText());
}

// Runs through all models, 0 to 10, each with default settings in a sheet of its own. The expected
// value of each check is the rule itself, written as a range of model numbers.
TEST_F(ConfigureSheetTest, EnableAndVisibilityRulesPerModel) {
    for (int model = 0; model < 11; ++model) {
        SCOPED_TRACE(model);
        ConfigurationRecord start = Configuration::Default();
        start.model = model;
        ConfigureSheet sheet(nullptr, start);
        EXPECT_EQ(model <= 2 || model >= 8, Find<QCheckBox>(sheet, "selectStacker")->isEnabled());
        GoTo(sheet, 1);
        EXPECT_EQ(model == 3 || model == 4, Find<QComboBox>(sheet, "feedMode")->isEnabled());
        EXPECT_EQ(model <= 4 || model >= 8, Find<QComboBox>(sheet, "thicknessMode")->isEnabled());
        EXPECT_TRUE(Find<QLineEdit>(sheet, "sheetThickness")->isEnabled());
        EXPECT_EQ(model == 8 || model == 9, Find<QComboBox>(sheet, "formType")->isEnabled());
        EXPECT_EQ(model == 8 || model == 9, Find<QComboBox>(sheet, "readMode")->isEnabled());
        EXPECT_EQ(model == 6 || model == 7, Find<QCheckBox>(sheet, "prePick")->isEnabled());
        GoTo(sheet, 3);
        // The sheet is never shown, so isVisible() would be false for every control. isHidden()
        // tells what the sheet itself has hidden.
        EXPECT_EQ(model >= 5 && model <= 7, Find<QWidget>(sheet, "lineSettings")->isHidden());
        EXPECT_FALSE(Find<QComboBox>(sheet, "port")->isHidden());
        GoTo(sheet, 2);
        // No default block has an optional reader, so each model shows the notice in place of the
        // reader controls.
        EXPECT_TRUE(Find<QWidget>(sheet, "readerControls")->isHidden());
        EXPECT_FALSE(Find<QLabel>(sheet, "noReader")->isHidden());
    }
}

// Follows the character font's effect on the two check boxes, starting with both of them set.
TEST_F(ConfigureSheetTest, ReaderPageAndMICR) {
    ConfigurationRecord start = Configuration::Default();
    start.model = 4;
    start.models[4].optionalReader = 2;
    start.models[4].spaces = 1;
    start.models[4].inverted = 1;
    ConfigureSheet sheet(nullptr, start);
    GoTo(sheet, 2);
    EXPECT_FALSE(Find<QWidget>(sheet, "readerControls")->isHidden());
    EXPECT_TRUE(Find<QLabel>(sheet, "noReader")->isHidden());
    auto* font = Find<QComboBox>(sheet, "characterFont");
    EXPECT_EQ("OCR A Numeric", font->currentText());
    font->setCurrentIndex(3);
    // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so
    // the test sends it by hand to set off the sheet's reaction.
    Q_EMIT font->activated(3);
    EXPECT_FALSE(Find<QCheckBox>(sheet, "spaces")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(sheet, "spaces")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(sheet, "inverted")->isChecked());
    // Going back to font 1 makes "spaces" available again but does not bring back its old tick;
    // both options are therefore expected as 0 after accept().
    font->setCurrentIndex(1);
    Q_EMIT font->activated(1);
    EXPECT_TRUE(Find<QCheckBox>(sheet, "spaces")->isEnabled());
    sheet.accept();
    EXPECT_EQ(1, sheet.Working().models[4].characterFont);
    EXPECT_EQ(0, sheet.Working().models[4].spaces);
    EXPECT_EQ(0, sheet.Working().models[4].inverted);
}

// The combo box starts at row 0 while the stored values start at 5. Stored 8 shows row 3, and
// picking row 5 stores 10. The test also changes two further pages, to show that each is stored
// when it is left and the last one by OK.
TEST_F(ConfigureSheetTest, ReadModeShownAsValueMinusFive) {
    ConfigurationRecord start = Configuration::Default();
    start.models[9].readMode = 8;
    ConfigureSheet sheet(nullptr, start);
    GoTo(sheet, 1);
    auto* readMode = Find<QComboBox>(sheet, "readMode");
    EXPECT_EQ(".200 Bubble Offset TM", readMode->currentText());
    readMode->setCurrentIndex(5);
    GoTo(sheet, 3);
    Find<QComboBox>(sheet, "baudRate")->setCurrentIndex(8);
    Find<QComboBox>(sheet, "port")->setCurrentIndex(6);
    GoTo(sheet, 4);
    Find<QCheckBox>(sheet, "noDataLostCheck")->setChecked(true);
    sheet.accept();  // OK stores the page it is on
    EXPECT_EQ(10, sheet.Working().models[9].readMode);
    EXPECT_EQ(8, sheet.Working().models[9].baudRate);
    EXPECT_EQ(6, sheet.Working().models[9].port);
    EXPECT_EQ(1, sheet.Working().noDataLostCheck);
}

// Four rounds of the whole command on one configuration, each starting from what the round before
// left: reset then Cancel, no reset then OK, reset then OK, and no Shift at all. The messages and
// dialogs are scripted before each call, because RunConfigureSheet does not return until they have
// been answered.
TEST_F(ConfigureSheetTest, ShiftResetThenCancelChangesNothing) {
    const QString dir = QDir::tempPath() + "/vetra-configure-cancel";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    Configuration config;
    config.SetPath((dir + "/Vetra.cfg").toStdString());
    config.Record().model = 3;
    // A value other than the default 4, in a block that stops being the chosen one in the second
    // round. It shows later whether the blocks not on display are kept and reset too.
    config.Record().models[3].sheetThickness = 11;
    config.Save();
    const ConfigurationRecord before = config.Record();
    // Taken after Save(), so that it holds the file exactly as it was before the command.
    const auto fileBefore = FileBytes(config.Path());

    ScriptedOperator op;
    op.ExpectMessage("Reset ALL configuration values to their default state?")
        .Icon(MessageIcon::Question)
        .Buttons(MessageButtons::YesNo)
        .Caption(QString::fromUtf8(ProgramTitle))
        .Answer(Button::Yes);
    op.ExpectDialog("Configure").Do([](QDialog& d) {
        // The working copy starts as the defaults.
        EXPECT_EQ(9, d.findChild<QComboBox*>("model")->currentIndex());
        d.reject();
    });
    EXPECT_FALSE(RunConfigureSheet(nullptr, config, true));
    // Yes to the reset question changes the working copy only, so after Cancel both the record in
    // memory and the file must be untouched.
    EXPECT_TRUE(before == config.Record());
    EXPECT_EQ(fileBefore, FileBytes(config.Path()));

    // Shift with No starts from the live record; OK saves it.
    op.ExpectMessage("Reset ALL configuration values to their default state?").Answer(Button::No);
    op.ExpectDialog("Configure").Do([](QDialog& d) {
        EXPECT_EQ(3, d.findChild<QComboBox*>("model")->currentIndex());
        d.findChild<QComboBox*>("model")->setCurrentIndex(7);
        const QString shots = QString(VETRA_SCREENSHOT_DIR);
        QDir().mkpath(shots);
        // Leaves a picture of the sheet in the screenshot folder; nothing is compared with it.
        d.grab().save(shots + "/configure-sheet.png");
        d.accept();
    });
    EXPECT_TRUE(RunConfigureSheet(nullptr, config, true));
    EXPECT_EQ(7, config.ModelIndex());
    // A second Configuration reads the file afresh, so the checks see what was written and not
    // what memory holds. Load takes the directory, while SetPath above took the full file name.
    Configuration reloaded;
    reloaded.Load((dir + "/").toStdString());
    EXPECT_EQ(ConfigurationStatus::Loaded, reloaded.Status());
    EXPECT_EQ(7, reloaded.ModelIndex());
    // Only the chosen model changed; block 3 still has its 11.
    EXPECT_EQ(11, reloaded.Record().models[3].sheetThickness);

    // Shift with Yes and OK: the defaults reach the file.
    op.ExpectMessage("Reset ALL configuration values to their default state?").Answer(Button::Yes);
    op.ExpectDialog("Configure").Do([](QDialog& d) { d.accept(); });
    EXPECT_TRUE(RunConfigureSheet(nullptr, config, true));
    Configuration defaults;
    defaults.Load((dir + "/").toStdString());
    EXPECT_EQ(9, defaults.ModelIndex());
    // The 11 has given way to the default 4, so the reset reached a block that the sheet did not
    // show.
    EXPECT_EQ(4, defaults.Record().models[3].sheetThickness);

    // No Shift: no question at all.
    op.ExpectDialog("Configure").Result(QDialog::Rejected);
    EXPECT_FALSE(RunConfigureSheet(nullptr, config, false));
    op.Verify();
    QDir(dir).removeRecursively();
}

TEST_F(ConfigureSheetTest, EveryLabelWithAnAcceleratorNamesItsField) {
    // Alt+letter on the "Scanning Options" page: the field named by the label takes the focus
    // when the model lets it be changed; a greyed field leaves the focus where it was.
    const struct {
        int model;
        Qt::Key key;
        const char* field;  // nullptr: the focus stays
    } cases[] = {
        {9, Qt::Key_S, "sheetThickness"}, {9, Qt::Key_T, "thicknessMode"},  {9, Qt::Key_S, "sheetThickness"},
        {9, Qt::Key_O, "formType"},       {9, Qt::Key_R, "readMode"},       {9, Qt::Key_F, nullptr},
        {4, Qt::Key_F, "feedMode"},       {4, Qt::Key_S, "sheetThickness"}, {4, Qt::Key_O, nullptr},
    };
    // The sheet is rebuilt only when the model changes, so the focus carries over from case to
    // case. The second Alt+S for model 9 thus starts from the thickness mode and has to bring the
    // focus back.
    int shownModel = -1;
    std::unique_ptr<ConfigureSheet> sheet;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " key "
                                        << QKeySequence(c.key).toString().toStdString());
        if (c.model != shownModel) {
            ConfigurationRecord start = Configuration::Default();
            start.model = c.model;
            sheet = std::make_unique<ConfigureSheet>(nullptr, start);
            shownModel = c.model;
            // A label without a buddy would show its "&" as it is and Alt+letter would do nothing.
            for (QLabel* label : sheet->findChildren<QLabel*>()) {
                if (label->text().contains('&')) {
                    EXPECT_NE(nullptr, label->buddy()) << label->text().toStdString();
                }
            }
            EXPECT_EQ("&Sheet Thickness", Find<QLabel>(*sheet, "sheetThicknessLabel")->text().toStdString());
            sheet->show();
            // Keyboard focus exists only in the active window; without the wait, focusWidget()
            // could still be null and the keys would go astray.
            QApplication::setActiveWindow(sheet.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
            GoTo(*sheet, 1);
        }
        // Remembered for the cases without a field: feed mode is greyed for model 9 and form type
        // for model 4, so their keys must leave the focus here.
        QWidget* before = QApplication::focusWidget();
        // Sent to the widget that has the focus, as a real key press would be, or to the sheet
        // itself if none has it.
        QTest::keyClick(before ? before : sheet.get(), c.key, Qt::AltModifier);
        QApplication::processEvents();
        QWidget* after = QApplication::focusWidget();
        if (c.field) {
            ASSERT_NE(nullptr, after);
            EXPECT_EQ(c.field, after->objectName().toStdString());
        } else {
            EXPECT_EQ(before, after);
        }
    }
}

// Ctrl+Tab and Ctrl+Page Down go forward, Ctrl+Shift+Tab and Ctrl+Page Up go back, and both
// directions wrap between page 4 and page 0. Qt reports Tab with Shift as Key_Backtab, so the
// steps back use that key.
TEST_F(ConfigureSheetTest, CtrlTabGoesRoundThePagesWhereverTheFocusIs) {
    ConfigureSheet sheet(nullptr, Configuration::Default());
    sheet.show();
    QApplication::setActiveWindow(&sheet);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
    auto* pages = Find<QTabWidget>(sheet, "pages");
    // Forward twice round, then back: each key moves one page, also after a page change left
    // the focus on the dialog itself.
    const struct {
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        int page;
    } steps[] = {{Qt::ControlModifier, Qt::Key_Tab, 1},
                 {Qt::ControlModifier, Qt::Key_Tab, 2},
                 {Qt::ControlModifier, Qt::Key_Tab, 3},
                 {Qt::ControlModifier, Qt::Key_Tab, 4},
                 {Qt::ControlModifier, Qt::Key_Tab, 0},
                 {Qt::ControlModifier, Qt::Key_PageDown, 1},
                 {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Backtab, 0},
                 {Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Backtab, 4},
                 {Qt::ControlModifier, Qt::Key_PageUp, 3}};
    // The steps depend on each other: each expected page counts from the one before, beginning at
    // page 0. The fifth Ctrl+Tab wraps from 4 to 0, and the second step back wraps from 0 to 4.
    for (const auto& step : steps) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &sheet, step.key, step.modifiers);
        EXPECT_EQ(pages->currentIndex(), step.page);
        sheet.setFocus();  // the focus where a page change can leave it
    }
}
