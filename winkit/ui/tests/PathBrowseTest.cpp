// The path field's Browse: which dialog, where it starts, what it proposes, what the field keeps.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>

#include "winkit/ui/PathBrowse.h"
#include "winkit/ui/testing/ScriptedOperator.h"

namespace {

TEST(PathBrowse, AsksAsTheDialogSaysAndKeepsTheChoice) {
    struct Case {
        const char* name;
        bool save;
        PathBrowse::Start start;
        PathBrowse::Propose propose;
        bool cancel;
        QString directory, fileName, after;
    } cases[] = {
        {"open from the current directory", false, PathBrowse::Start::CurrentDirectory, PathBrowse::Propose::Nothing,
         false, QDir::currentPath(), "", "/x/new.tpl"},
        {"save beside the field's file", true, PathBrowse::Start::FieldsFolder, PathBrowse::Propose::FieldsFileName,
         false, "/data/tables", "old.c", "/x/new.tpl"},
        {"the field's text proposed", true, PathBrowse::Start::RequestsDirectory, PathBrowse::Propose::FieldText, false,
         ".", "/data/tables/old.c", "/x/new.tpl"},
        {"cancelled: the field keeps its path", false, PathBrowse::Start::FieldsFolder, PathBrowse::Propose::Nothing,
         true, "/data/tables", "", "/data/tables/old.c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedOperator op;
        QDialog dialog;
        auto* field = new QLineEdit("/data/tables/old.c", &dialog);
        auto* button = new QPushButton("&Browse...", &dialog);
        PathBrowse how;
        how.request.caption = "Browse For Table File";
        how.request.directory = ".";
        how.request.filter = "Tables (*.c)";
        how.save = c.save;
        how.start = c.start;
        how.propose = c.propose;
        ConnectBrowse(*button, *field, how);
        auto& expected = c.save ? op.ExpectSaveFile() : op.ExpectOpenFile();
        expected.Caption("Browse For Table File").Owner(&dialog);
        if (c.cancel)
            expected.Cancel();
        else
            expected.AnswerFile("/x/new.tpl");
        button->click();
        op.Verify();
        ASSERT_EQ(op.Record().size(), 1u);
        EXPECT_EQ(op.Record()[0].directory, c.directory);
        EXPECT_EQ(op.Record()[0].fileName, c.fileName);
        EXPECT_EQ(op.Record()[0].filter, "Tables (*.c)");
        EXPECT_EQ(field->text(), c.after);
        EXPECT_EQ(field->hasSelectedText(), !c.cancel) << "the choice is selected";
    }
}

}  // namespace
