/*
 * Checks how typed text in a dialog field becomes a string or a number within limits, and how a
 * file is told from a directory. Each test builds a parent widget without showing it and sets the
 * field text by code. The scripted operator must be told of a message before the call that raises
 * it, and Verify closes the step.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QWidget>

#include <cstring>

#include "winkit/ui/NumberField.h"
#include "vetra/core/ProgramTitle.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "testsupport/ScratchDirectory.h"

TEST(InputFields, ReadTextField) {
    EnsureTestApplication();
    QWidget dialog;
    auto* field = new QLineEdit(&dialog);
    ScriptedOperator op;
    char buffer[6];
    // A new line edit is empty, and empty text is refused with a message owned by the dialog.
    op.ExpectMessage("Please enter a string.")
        .Icon(MessageIcon::Error)
        .Owner(&dialog)
        .Caption(QString::fromUtf8(ProgramTitle));
    EXPECT_FALSE(ReadTextField(field, buffer, sizeof buffer));
    field->setText("abcdefgh");
    EXPECT_TRUE(ReadTextField(field, buffer, sizeof buffer));
    EXPECT_STREQ("abcde", buffer);  // at most size - 1 characters
    // The 400 byte buffer could hold all 300 characters, so the 255 found below is a limit of the
    // read itself and not of the buffer.
    field->setText(QString(300, 'x'));
    char big[400];
    EXPECT_TRUE(ReadTextField(field, big, sizeof big));
    EXPECT_EQ(255u, std::strlen(big));  // the field is read up to 255 characters
    op.Verify();
}

TEST(InputFields, ReadNumberField) {
    EnsureTestApplication();
    QWidget dialog;
    auto* field = new QLineEdit(&dialog);
    const struct {
        const char* text;
        bool ok;
        uint32_t value;
    } cases[] = {{"7", true, 7}, {"1", true, 1},   {"15", true, 15}, {"0", false, 0},  {"16", false, 0},
                 {"", false, 0}, {"+5", false, 0}, {" 5", false, 0}, {"5x", false, 0}, {"007", true, 7}};
    ScriptedOperator op;
    // Leading zeros pass ("007" gives 7), while a sign, a leading space or a trailing letter is
    // refused even though the digits alone would be in range.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        field->setText(c.text);
        // 99 lies outside 1 to 15, so finding it again after a refusal proves the caller's value
        // was left alone.
        uint32_t value = 99;
        if (!c.ok) op.ExpectMessage("Please enter a number between 1 and 15.").Icon(MessageIcon::Error).Owner(&dialog);
        EXPECT_EQ(c.ok, ReadNumberField(field, value, 1, 15));
        EXPECT_EQ(c.ok ? c.value : 99u, value);
        // After a refusal the whole text is selected, so the next key typed replaces it.
        if (!c.ok) {
            EXPECT_EQ(field->text(), field->selectedText());
        }
        op.Verify();
    }
}

TEST(InputFields, NumberFieldTextReachesTheRangeMessage) {
    EnsureTestApplication();
    QWidget dialog;
    auto* field = new NumberField(&dialog, 1, 9999, 4);
    ScriptedOperator op;
    for (const char* typed : {"0", "", "abc"}) {
        SCOPED_TRACE(typed);
        field->Edit()->setText(typed);
        uint32_t value = 8;
        op.ExpectMessage("Please enter a number between 1 and 9999.").Icon(MessageIcon::Error).Owner(&dialog);
        EXPECT_FALSE(ReadNumberField(field->Edit(), value, 1, 9999));
        EXPECT_EQ(8u, value);
        op.Verify();
    }
    field->stepBy(-1);  // from the typed text, the arrows come back into the range
    // Starts at 0 so that the 1, the lower limit, must come from the field, which last held "abc".
    uint32_t value = 0;
    EXPECT_TRUE(ReadNumberField(field->Edit(), value, 1, 9999));
    EXPECT_EQ(1u, value);
}

TEST(InputFields, IsExistingFile) {
    ScratchDirectory dir;
    dir.Write("a.tpl", "x", 1);
    EXPECT_TRUE(IsExistingFile(dir.File("a.tpl")));
    EXPECT_FALSE(IsExistingFile(dir.File("b.tpl")));
    EXPECT_FALSE(IsExistingFile(dir.Dir().string()));  // a directory is no file
    const std::string program = ProgramDirectory();
    // Must stop the test here, because back() on an empty string is undefined.
    ASSERT_FALSE(program.empty());
    EXPECT_EQ('/', program.back());
}
