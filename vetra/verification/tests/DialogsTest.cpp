// The setup dialog's checks, headless through the operator-interaction service.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>

#include "vetra/verification/ReadVerificationDialogs.h"
#include "testsupport/ScratchDirectory.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

// Owns a dialog without a parent and finds its controls by object name, which here is a number in
// text form. Click uses the result of findChild unchecked, so a wrong name crashes the test
// instead of failing it.
struct SetupDialog {
    explicit SetupDialog(const ReadVerificationSettings& s) : dialog(nullptr, s) {}
    QLineEdit* Edit(const char* id) { return dialog.findChild<QLineEdit*>(id); }
    QCheckBox* Check(const char* id) { return dialog.findChild<QCheckBox*>(id); }
    QComboBox* Combo(const char* id) { return dialog.findChild<QComboBox*>(id); }
    void Click(const char* id) { dialog.findChild<QPushButton*>(id)->click(); }
    ReadVerificationSetupDialog dialog;
};

TEST(SetupDialog, ResumeFollowsTheStatisticsFileOfThePathTyped) {
    ScratchDirectory folder;
    // 24 bytes is the exact size of a statistics file. The template a.tpl itself is not created,
    // so the check box depends on the .sts file beside the typed path.
    folder.Write("a.sts", std::string(24, '\0'));
    ReadVerificationSettings s;
    s.templatePath = folder.File("a.tpl");
    s.resume = true;
    SetupDialog d(s);
    EXPECT_TRUE(d.Check("3007")->isEnabled());
    EXPECT_TRUE(d.Check("3007")->isChecked());
    d.Edit("3000")->setText(QString::fromStdString(folder.File("b.tpl")));
    EXPECT_FALSE(d.Check("3007")->isEnabled());
    EXPECT_FALSE(d.Check("3007")->isChecked()) << "unchecked when disabled";
    d.Edit("3000")->setText(QString::fromStdString(folder.File("a.tpl")));
    // Going back to the first path enables the box again but does not bring back the tick lost on
    // the way.
    EXPECT_TRUE(d.Check("3007")->isEnabled());
    EXPECT_FALSE(d.Check("3007")->isChecked());
}

TEST(SetupDialog, ReportToFileEnablesItsFields) {
    ReadVerificationSettings s;
    SetupDialog d(s);
    EXPECT_FALSE(d.Edit("3009")->isEnabled());
    EXPECT_FALSE(d.dialog.findChild<QPushButton*>("3010")->isEnabled());
    d.Check("3008")->setChecked(true);
    EXPECT_TRUE(d.Edit("3009")->isEnabled());
    EXPECT_TRUE(d.dialog.findChild<QPushButton*>("3010")->isEnabled());
    // One entry per level, 0 to F, so an index equals its level; the defaults 3 and 10 below are
    // the highest low and lowest high level.
    EXPECT_EQ(d.Combo("3004")->count(), 16);
    EXPECT_EQ(d.Combo("3004")->itemText(15), "F");
    EXPECT_EQ(d.Combo("3004")->currentIndex(), 3);
    EXPECT_EQ(d.Combo("3002")->currentIndex(), 10);
}

TEST(SetupDialog, ScanValidatesInOrder) {
    ScratchDirectory folder;
    const std::string report = folder.Write("r.txt", "old");
    ScriptedOperator op;
    ReadVerificationSettings s;
    SetupDialog d(s);

    // Empty template path.
    op.ExpectMessage("Please enter a string.");
    d.Click("1");
    // A QDialog's result starts at 0, so 0 here means that the click did not accept the dialog.
    EXPECT_EQ(d.dialog.result(), 0);

    // Report checked with an empty path.
    d.Edit("3000")->setText("t.tpl");
    d.Check("3008")->setChecked(true);
    op.ExpectMessage("Please enter a string.");
    d.Click("1");
    EXPECT_EQ(d.dialog.result(), 0);

    // An existing report: No keeps the dialog with the path selected.
    d.Edit("3009")->setText(QString::fromStdString(report));
    op.ExpectMessage(QString::fromStdString("Report file \"" + report + "\"already exists.  Overwrite it?"))
        .Caption("Read Verification")
        .Icon(MessageIcon::None)
        .Buttons(MessageButtons::YesNo)
        .Answer(Button::No);
    d.Click("1");
    EXPECT_EQ(d.dialog.result(), 0);
    EXPECT_EQ(d.Edit("3009")->selectedText().toStdString(), report);

    // Yes accepts with every setting taken from the controls.
    d.Combo("3004")->setCurrentIndex(5);
    d.Combo("3002")->setCurrentIndex(12);
    d.Check("3006")->setChecked(true);
    op.ExpectMessage().TextContains("already exists").Answer(Button::Yes);
    d.Click("1");
    EXPECT_EQ(d.dialog.result(), QDialog::Accepted);
    const ReadVerificationSettings& got = d.dialog.Settings();
    EXPECT_EQ(got.templatePath, "t.tpl");
    EXPECT_EQ(got.highestLow, 5u);
    EXPECT_EQ(got.lowestHigh, 12u);
    EXPECT_TRUE(got.stopOnErrors);
    EXPECT_TRUE(got.reportToFile);
    EXPECT_EQ(got.reportPath, report);
    op.Verify();
}

TEST(SetupDialog, BrowseDialogsFillTheirFields) {
    ScriptedOperator op;
    ReadVerificationSettings s;
    // The report browse button is disabled unless reporting to a file is on, and click() does
    // nothing on a disabled button.
    s.reportToFile = true;
    SetupDialog d(s);
    op.ExpectOpenFile().Caption("Browse For Template File").AnswerFile("/x/Desktst.tpl");
    d.Click("3001");
    EXPECT_EQ(d.Edit("3000")->text(), "/x/Desktst.tpl");
    EXPECT_EQ(d.Edit("3000")->selectedText(), "/x/Desktst.tpl");
    op.ExpectSaveFile().Caption("Browse For Report File").AnswerFile("/x/r.txt");
    d.Click("3010");
    EXPECT_EQ(d.Edit("3009")->text(), "/x/r.txt");
    // The field still holds the earlier choice, so a cancel that cleared it would be noticed.
    op.ExpectOpenFile().Cancel();
    d.Click("3001");
    EXPECT_EQ(d.Edit("3000")->text(), "/x/Desktst.tpl") << "a cancelled browse changes nothing";
    op.Verify();
}

}  // namespace
