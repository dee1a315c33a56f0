#include "winkit/ui/FormatMessageBox.h"
#include "winkit/ui/testing/ScriptedOperator.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

// One row of the table below: a raw kind value and the icon and buttons it must lead to. fromTable
// selects the call that takes a string number in place of a format text.
struct KindCase {
    const char* name;
    unsigned kind;
    bool fromTable;
    MessageIcon icon;
    MessageButtons buttons;
};

// GoogleTest finds this by argument lookup and prints the case name in place of the raw bytes of
// the struct.
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

class MessageBoxKinds : public ::testing::TestWithParam<KindCase> {};

// The operator has to exist before the call, or a real box would open and wait for a click. The
// unsigned 9001u picks the numbered form, whose format was put in the string table above it.
TEST_P(MessageBoxKinds, ShowTheListedIconAndButtons) {
    const KindCase& c = GetParam();
    StringTable::Set(9001, "Numbered %u");
    ScriptedOperator op;
    op.ExpectMessage().Icon(c.icon).Buttons(c.buttons).Caption("Caption");
    if (c.fromTable)
        FormatMessageBox(nullptr, c.kind, "Caption", 9001u, 7u);
    else
        FormatMessageBox(nullptr, c.kind, "Caption", "Text %u", 7u);
    // Stops the test here if nothing was recorded, since the next line indexes the record.
    ASSERT_EQ(op.Record().size(), 1u);
    EXPECT_EQ(op.Record()[0].text, c.fromTable ? "Numbered 7" : "Text 7");
}

// Explicit icon bits decide the icon, and a kind without them gets one that depends on its
// buttons. 0x31 combines 0x30 and 0x01, giving Warning with OkCancel. Two results are easy to
// break: 0x20 shows YesNo although its button bits are zero, and 0x02 has the Question icon with a
// direct text but none with a numbered one.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageBoxKinds,
    ::testing::Values(
        KindCase{"Ok", 0x00, false, MessageIcon::Information, MessageButtons::Ok},
        KindCase{"OkCancel", 0x01, false, MessageIcon::Warning, MessageButtons::OkCancel},
        KindCase{"AbortRetryIgnore", 0x02, false, MessageIcon::Question, MessageButtons::AbortRetryIgnore},
        KindCase{"AbortRetryIgnoreNumbered", 0x02, true, MessageIcon::None, MessageButtons::AbortRetryIgnore},
        KindCase{"YesNo", 0x04, false, MessageIcon::Question, MessageButtons::YesNo},
        KindCase{"QuestionIcon", 0x20, false, MessageIcon::Question, MessageButtons::YesNo},
        KindCase{"QuestionIconNumbered", 0x20, true, MessageIcon::Question, MessageButtons::YesNo},
        KindCase{"OkNumbered", 0x00, true, MessageIcon::Information, MessageButtons::Ok},
        KindCase{"ErrorIcon", 0x10, false, MessageIcon::Error, MessageButtons::Ok},
        KindCase{"WarningIcon", 0x30, false, MessageIcon::Warning, MessageButtons::Ok},
        KindCase{"WarningOkCancel", 0x31, false, MessageIcon::Warning, MessageButtons::OkCancel},
        KindCase{"ErrorRetryCancel", 0x15, false, MessageIcon::Error, MessageButtons::RetryCancel},
        KindCase{"YesNoCancel", 0x03, false, MessageIcon::None, MessageButtons::YesNoCancel}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormatMessageBox, ReturnsTheButtonTheOperatorPressed) {
    ScriptedOperator op;
    // Steps are used up in order, so two boxes with the same text can get different answers.
    op.ExpectMessage("Continue?").Answer(Button::No);
    op.ExpectMessage("Continue?").Answer(Button::Yes);
    op.ExpectMessage("Sheet jam.").Answer(Button::Retry);
    EXPECT_EQ(FormatMessageBox(nullptr, MessageKind::IconQuestion, "T", "Continue?"), Button::No);
    EXPECT_EQ(FormatMessageBox(nullptr, MessageKind::IconQuestion, "T", "Continue?"), Button::Yes);
    EXPECT_EQ(FormatMessageBox(nullptr, MessageKind::AbortRetryIgnore, "T", "Sheet %s.", "jam"), Button::Retry);
    EXPECT_TRUE(op.Done());
}

TEST(FormatMessageBox, TextIsCutToTheFormatBuffer) {
    ScriptedOperator op;
    op.ExpectMessage();
    // The 5000 characters must exceed the buffer for the cut to show. One place goes to the
    // terminating null, hence the size less one.
    FormatMessageBox(nullptr, MessageKind::IconError, "T", "%s", std::string(5000, 'x'));
    ASSERT_EQ(op.Record().size(), 1u);
    EXPECT_EQ(op.Record()[0].text.size(), static_cast<qsizetype>(kFormatBufferSize - 1));
}

TEST(FormatMessageBox, NumberedFormTakesItsFormatFromTheStringTable) {
    StringTable::Add({{42, "Unexpected character (0x%02X) in file '%s' line %u."}});
    ScriptedOperator op;
    // %02X turns 0x1F into "1F", and the backslashes of the path come through the formatting
    // unchanged.
    op.ExpectMessage("Unexpected character (0x1F) in file 'C:\\fw\\bed.hex' line 12.").Icon(MessageIcon::Error);
    FormatMessageBox(nullptr, MessageKind::IconError, "Download Software", 42u, 0x1F, "C:\\fw\\bed.hex", 12u);
}

TEST(ScriptedOperatorTest, RecordsWhatWasShown) {
    QWidget owner;
    ScriptedOperator op;
    op.ExpectMessage().Answer(Button::Cancel);
    FormatMessageBox(&owner, MessageKind::OkCancel, "Read QA", "Place the deck.");
    ASSERT_EQ(op.Record().size(), 1u);
    const Interaction& i = op.Record()[0];
    EXPECT_EQ(i.kind, DialogKind::Message);
    EXPECT_EQ(i.owner, &owner);
    EXPECT_EQ(i.caption, "Read QA");
    EXPECT_EQ(i.text, "Place the deck.");
    // The record holds the style as shown and not as asked for: the caller passed OkCancel alone
    // and the warning icon was added.
    EXPECT_EQ(i.style, MessageKind::OkCancel | MessageKind::IconWarning);
    EXPECT_EQ(i.button, Button::Cancel);
    EXPECT_TRUE(i.expected);
}

TEST(ScriptedOperatorTest, UnexpectedMessageFailsAndIsAnsweredSafely) {
    // Declared outside the macro's block so that the answer can be checked once the operator is
    // gone. An unscripted YesNo box is reported and answered with No, so the caller still gets a
    // usable result.
    Button answer = Button::None;
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedOperator op;
            answer = FormatMessageBox(nullptr, MessageKind::YesNo, "T", "Overwrite?");
        },
        "Unexpected message box");
    EXPECT_EQ(answer, Button::No);
}

TEST(ScriptedOperatorTest, LeftOverScriptFails) {
    // The block ends the operator's life inside the macro, which is where the unused step gets
    // reported.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedOperator op;
            op.ExpectMessage("Download complete.");
        },
        "never appeared");
}

TEST(ScriptedOperatorTest, WrongTextFailsButKeepsTheScriptInStep) {
    // A box of the right kind with the wrong text still uses up its step. The second box therefore
    // meets "Next" and gets Cancel, and one failure is raised in total, as the macro demands.
    Button second = Button::None;
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedOperator op;
            op.ExpectMessage("Calibration complete.");
            op.ExpectMessage("Next").Answer(Button::Cancel);
            FormatMessageBox(nullptr, 0, "T", "Calibration aborted.");
            second = FormatMessageBox(nullptr, MessageKind::OkCancel, "T", "Next");
        },
        "Wrong text");
    EXPECT_EQ(second, Button::Cancel);
}

TEST(ScriptedOperatorTest, AnswerTheBoxDoesNotOfferFails) {
    // Retry is not among the buttons of a YesNo box, so the call reports a failure and falls back
    // to No.
    Button answer = Button::None;
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedOperator op;
            op.ExpectMessage().Answer(Button::Retry);
            answer = FormatMessageBox(nullptr, MessageKind::IconQuestion, "T", "Q");
        },
        "offers YesNo");
    EXPECT_EQ(answer, Button::No);
}

TEST(ScriptedOperatorTest, WrongKindOfDialogFails) {
    // Unlike a wrong text, a wrong kind of dialog leaves the step in the queue, and the later
    // OpenFile call can still use it.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedOperator op;
            op.ExpectOpenFile().AnswerFile("/tmp/a.tpl");
            FormatMessageBox(nullptr, 0, "T", "Hello");
            // The unexpected box did not use up the script.
            EXPECT_EQ(op.OpenFile(FileRequest{}), QString("/tmp/a.tpl"));
        },
        "Expected open file dialog");
}

TEST(ScriptedOperatorTest, TimesAndOtherwiseAnswer) {
    ScriptedOperator op;
    // Kind 2 offers Abort, Retry and Ignore. The first two boxes use up Times(2) and the third
    // gets the fallback answer.
    op.ExpectMessage().TextContains("Error reading").Answer(Button::Retry).Times(2);
    op.OtherwiseAnswer(Button::Ignore);
    EXPECT_EQ(FormatMessageBox(nullptr, 2, "T", "Error reading sheet 1"), Button::Retry);
    EXPECT_EQ(FormatMessageBox(nullptr, 2, "T", "Error reading sheet 2"), Button::Retry);
    EXPECT_EQ(FormatMessageBox(nullptr, 2, "T", "Error reading sheet 3"), Button::Ignore);
    EXPECT_EQ(FormatMessageBox(nullptr, 0, "T", "Done"), Button::Ok);  // Ignore not offered: default button
    // OtherwiseAnswer lets unscripted boxes pass without a failure, yet the record still marks
    // them as not expected.
    EXPECT_FALSE(op.Record()[2].expected);
    EXPECT_EQ(op.Count(DialogKind::Message), 4);
}

TEST(ScriptedOperatorTest, PromptsFilesAndPrint) {
    // Prompts, file dialogs and printing share one queue, so the calls below have to follow the
    // order of the expectations.
    ScriptedOperator op;
    op.ExpectPrompt("Name:").AnswerText("abcdefgh");
    op.ExpectPrompt().Cancel();
    // With no answer scripted, the prompt returns the text it was opened with, here "proposal".
    op.ExpectPrompt();
    op.ExpectOpenFile().Caption("Open").AnswerFile("/data/a.tpl");
    op.ExpectSaveFile().Cancel();
    op.ExpectPrint().Configure([](QPrinter& p) { p.setCopyCount(3); });
    op.ExpectPrint().Cancel();

    // The last member of the request is the length limit: the eight scripted characters are cut to
    // 4. A limit of 0 cuts nothing, as the eight letters of "proposal" show further down.
    EXPECT_EQ(Operator().Prompt({nullptr, "T", "Name:", "", 4}), QString("abcd"));  // field holds 4
    EXPECT_EQ(Operator().Prompt({nullptr, "T", "Again:", "x", 0}), std::nullopt);
    EXPECT_EQ(Operator().Prompt({nullptr, "T", "Proposed:", "proposal", 0}), QString("proposal"));
    FileRequest open;
    open.caption = "Open";
    open.filter = "Template Files (*.tpl)";
    EXPECT_EQ(Operator().OpenFile(open), QString("/data/a.tpl"));
    EXPECT_EQ(Operator().SaveFile(FileRequest{}), std::nullopt);
    QPrinter printer;
    // Configure acts on the caller's own printer, so the copy count can be read back from it
    // afterwards.
    EXPECT_TRUE(Operator().Print(printer, PrintRequest{}));
    EXPECT_EQ(printer.copyCount(), 3);
    EXPECT_FALSE(Operator().Print(printer, PrintRequest{}));
    // Index 3 is the open file dialog, after the three prompts.
    EXPECT_EQ(op.Record()[3].filter, "Template Files (*.tpl)");
    EXPECT_TRUE(op.Done());
}

TEST(ScriptedOperatorTest, DialogIsDrivenInsideItsOwnEventLoop) {
    QDialog dialog;
    dialog.setObjectName("READVERIFICATIONSETUP");
    auto* edit = new QLineEdit(&dialog);
    ScriptedOperator op;
    // The dialog is matched by its object name, and the callback works on it while RunDialog is
    // waiting. The same dialog is run twice, the first step accepting and the second cancelling;
    // the typed "25" stays in the edit.
    op.ExpectDialog("READVERIFICATIONSETUP").Do([edit](QDialog& d) {
        QTest::keyClicks(edit, "25");
        d.accept();
    });
    op.ExpectDialog("READVERIFICATIONSETUP").Cancel();
    EXPECT_EQ(RunDialog(dialog), QDialog::Accepted);
    EXPECT_EQ(edit->text(), "25");
    EXPECT_EQ(RunDialog(dialog), QDialog::Rejected);
}

TEST(ScriptedOperatorTest, MessageFromInsideADrivenDialogIsScriptedToo) {
    QDialog dialog;
    dialog.setWindowTitle("Configure");
    ScriptedOperator op;
    // This dialog has no object name and is matched by its window title. The callback opens a
    // message box while the dialog's step is still being carried out, so the queue must already
    // have moved on to the "Save?" step.
    op.ExpectDialog("Configure").Do([](QDialog& d) {
        if (FormatMessageBox(&d, MessageKind::YesNo, "Configure", "Save?") == Button::Yes)
            d.accept();
        else
            d.reject();
    });
    op.ExpectMessage("Save?").Owner(&dialog).Answer(Button::Yes);
    EXPECT_EQ(RunDialog(dialog), QDialog::Accepted);
    EXPECT_TRUE(op.Done());
}

TEST(ScriptedOperatorTest, DialogLeftOpenFailsAfterItsTime) {
    QDialog dialog;
    dialog.setObjectName("STUCK");
    // Starts at a value that is neither Accepted nor Rejected, so the final check proves that
    // RunDialog returned. The callback leaves the dialog open, and once its time is up the
    // operator reports it and closes it as rejected.
    int code = -1;
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedOperator op;
            op.ExpectDialog("STUCK").Do([](QDialog&) {}).Within(50);
            code = RunDialog(dialog);
        },
        "still open");
    EXPECT_EQ(code, QDialog::Rejected);
}

TEST(ScriptedOperatorTest, WhenShownDrivesAModelessWindow) {
    ScriptedOperator op;
    int shown = 0;
    // A standing handler and not a queued step: nothing waits on a modeless window, so it is run
    // when the window appears.
    op.WhenShown("WAIT", [&shown](QWidget& w) {
        ++shown;
        w.close();
    });
    QDialog modeless;
    modeless.setObjectName("WAIT");
    modeless.show();
    // Keeps processing events until the handler has run, for at most two seconds.
    QTRY_COMPARE_WITH_TIMEOUT(shown, 1, 2000);
    EXPECT_FALSE(modeless.isVisible());
}

TEST(ScriptedOperatorTest, RestoresThePreviousService) {
    // Operators nest like a stack: the end of b brings back a, and the end of a brings back the Qt
    // service. They must therefore be destroyed in the reverse order of their creation, as block
    // scope ensures.
    OperatorInteraction* outer = nullptr;
    {
        ScriptedOperator a;
        outer = &Operator();
        {
            ScriptedOperator b;
            EXPECT_EQ(&Operator(), &b);
        }
        EXPECT_EQ(&Operator(), outer);
    }
    EXPECT_NE(dynamic_cast<QtOperator*>(&Operator()), nullptr);
}

// The real dialogs: a box is clicked from inside its own event loop.
struct QtAnswerCase {
    const char* name;
    unsigned kind;
    QMessageBox::StandardButton click;
    Button expected;
};

void PrintTo(const QtAnswerCase& c, std::ostream* os) { *os << c.name; }

class QtMessageBox : public ::testing::TestWithParam<QtAnswerCase> {};

TEST_P(QtMessageBox, MapsTheClickedButton) {
    const QtAnswerCase& c = GetParam();
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Queued before the box opens, because FormatMessageBox blocks until it is answered. The timer
    // fires inside the box's own event loop, and the captured locals are still alive then.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                title = box->windowTitle();
                icon = box->icon();
                // If the wanted button is missing the box is closed anyway, so the test fails on
                // the result and does not hang.
                if (QAbstractButton* b = box->button(c.click))
                    b->click();
                else
                    box->done(0);
            }
        }
    });
    EXPECT_EQ(FormatMessageBox(nullptr, c.kind, "Real", "Text"), c.expected);
    EXPECT_EQ(title, "Real");
    // Also fails if the timer found no visible box, since icon would still have its starting
    // value.
    EXPECT_NE(icon, QMessageBox::NoIcon);
}

// The clicked button must come back as the matching Button value. Kind 0x20 carries the question
// icon alone and still has a No button to click.
INSTANTIATE_TEST_SUITE_P(Answers, QtMessageBox,
                         ::testing::Values(QtAnswerCase{"Ok", 0, QMessageBox::Ok, Button::Ok},
                                           QtAnswerCase{"Cancel", 1, QMessageBox::Cancel, Button::Cancel},
                                           QtAnswerCase{"Retry", 2, QMessageBox::Retry, Button::Retry},
                                           QtAnswerCase{"Ignore", 2, QMessageBox::Ignore, Button::Ignore},
                                           QtAnswerCase{"No", 0x20, QMessageBox::No, Button::No},
                                           QtAnswerCase{"Yes", 4, QMessageBox::Yes, Button::Yes}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(QtMessageBoxEscape, DoesNotDismissAYesNoBox) {
    // Escape is sent first, and Yes is clicked if the box is still open. A result of Yes therefore
    // shows that Escape did not close it; had it done so, the click would have been skipped.
    QTimer::singleShot(0, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                QTest::keyClick(box, Qt::Key_Escape);
                if (box->isVisible()) box->button(QMessageBox::Yes)->click();
            }
        }
    });
    EXPECT_EQ(FormatMessageBox(nullptr, MessageKind::YesNo, "Real", "Text"), Button::Yes);
}

}  // namespace
