/*
 * Checks how a command line becomes an operation and an exit code, using a small option table of
 * its own. The Matching cases test which row MatchCommandLine picks for a text and a model; the
 * Running tests send lines through RunCommandLine and RunGuarded, with the message boxes scripted.
 * The stub operation Succeeds leaves its arguments in two file-wide variables, which the tests
 * read after the call.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include <stdexcept>

#include "utilities/core/Commands.h"
#include "winkit/ui/testing/ScriptedOperator.h"
#include "utilities/core/UtilityContext.h"
#include "utilities/core/UtilityStrings.h"

namespace {

// Only Succeeds writes these two, so after a failing row they still hold the values of the last
// success.
int lastArgument = -1;
bool lastFromCommandLine = false;
bool Succeeds(UtilityContext&, int argument, bool fromCommandLine) {
    lastArgument = argument;
    lastFromCommandLine = fromCommandLine;
    return true;
}
bool Fails(UtilityContext&, int, bool) { return false; }
bool Throws(UtilityContext&, int, bool) { throw OMRScanner::DeviceSetupError(); }

using O = CommandLineOption;
// "/Unbuilt" and the two help rows all lack an operation: that keeps a Run row from matching, but
// not a Help row.
const std::vector<CommandLineOption> Table = {
    {"/Gated", Gate::ThicknessCapable, O::Run, "Gated", Succeeds, 7},
    {"/Run", Gate::Always, O::Run, "Run", Succeeds, 3},
    {"/Fail", Gate::Always, O::Run, "Fail", Fails, 0},
    {"/Throw", Gate::Always, O::Run, "Throw Title", Throws, 0},
    {"/Unbuilt", Gate::Always, O::Run, "Unbuilt", nullptr, 0},
    {"/Help", Gate::Always, O::Help, "", nullptr, 0},
    {"/?", Gate::Always, O::Help, "", nullptr, 0},
};

struct LineCase {
    const char* text;
    Model model;
    const char* matched;  // option text, or nullptr for message 701
};

// The quotes make leading and trailing blanks visible in a failed case.
void PrintTo(const LineCase& c, std::ostream* os) { *os << "'" << c.text << "' model " << c.model; }

class Matching : public ::testing::TestWithParam<LineCase> {};

TEST_P(Matching, WholeTextWithoutRegardToCase) {
    const LineCase& c = GetParam();
    UtilitySettings settings;
    settings.model = c.model;
    const CommandLineMatch m = MatchCommandLine(Table, c.text, settings);
    if (c.matched) {
        ASSERT_NE(m.option, nullptr);
        EXPECT_STREQ(m.option->option, c.matched);
    } else {
        // The streamed text is evaluated only if the check fails, when m.option is not null.
        EXPECT_EQ(m.option, nullptr) << m.option->option;
    }
}

// Case is ignored but blanks count: "/rUN" finds "/Run", while " /Run" and "/Run " find nothing.
// "/Gated" matches for ModelCorvan21USB and not for ModelCorvan10, which is not thickness capable.
INSTANTIATE_TEST_SUITE_P(
    Rows, Matching,
    ::testing::Values(LineCase{"/Run", ModelCorvan15USB, "/Run"}, LineCase{"/rUN", ModelCorvan15USB, "/Run"},
                      LineCase{" /Run", ModelCorvan15USB, nullptr}, LineCase{"/Run ", ModelCorvan15USB, nullptr},
                      LineCase{"/Run now", ModelCorvan15USB, nullptr}, LineCase{"/Gated", ModelCorvan21USB, "/Gated"},
                      LineCase{"/gated", ModelCorvan10, nullptr}, LineCase{"/Unbuilt", ModelCorvan15USB, nullptr},
                      LineCase{"/help", ModelCorvan10, "/Help"}, LineCase{"/?", ModelCorvan10, "/?"},
                      LineCase{"", ModelCorvan15USB, nullptr}, LineCase{"Run", ModelCorvan15USB, nullptr}));

TEST(CommandLine, ArgumentsJoinWithSingleBlanks) {
    // Arrays instead of literals, because argv takes pointers to writable characters.
    char p[] = "CorvanUtilities", a[] = "/Download", b[] = "Software", e[] = "";
    char* argv[] = {p, a, b, nullptr};
    EXPECT_EQ(JoinArguments(3, argv), "/Download Software");
    EXPECT_EQ(JoinArguments(1, argv), "");
    // An empty argument keeps its separating blank, so the result starts with one.
    char* empty[] = {p, e, a, nullptr};
    EXPECT_EQ(JoinArguments(3, empty), " /Download");
}

class Running : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected messages come from the string table, so it is filled before each test.
        RegisterUtilityStrings();
        context.parent = &window;
        context.programTitle = "Corvan\u00AE 15/16 Utilities";
    }
    QWidget window;
    UtilityContext context;
    ScriptedOperator op;
};

TEST_F(Running, ExitCodesAndMessagesOfEachKindOfRow) {
    op.ExpectMessage("Invalid command-line option '/Run now'.")
        .Caption("Corvan\u00AE 15/16 Utilities")
        .Icon(MessageIcon::Error)
        .Owner(&window);
    EXPECT_EQ(RunCommandLine(context, Table, "/Run now"), 1);

    op.ExpectMessage()
        .TextContains("Valid command-line options are:\n\n/CalibrateThicknessSensor\n")
        .Caption("Corvan\u00AE 15/16 Utilities")
        .Icon(MessageIcon::Information);
    EXPECT_EQ(RunCommandLine(context, Table, "/HELP"), 0);

    // No message is expected for "/run" or for "/Fail"; the second shows its failure in the exit
    // code alone.
    EXPECT_EQ(RunCommandLine(context, Table, "/run"), 0);
    EXPECT_EQ(lastArgument, 3);
    EXPECT_TRUE(lastFromCommandLine);
    EXPECT_EQ(RunCommandLine(context, Table, "/Fail"), 1);

    op.ExpectMessage("Unable to set up device communication characteristics.").Caption("Throw Title");
    EXPECT_EQ(RunCommandLine(context, Table, "/Throw"), 1);
    op.Verify();
    // The three boxes are the invalid option, the help and the thrown error.
    EXPECT_EQ(op.Count(DialogKind::Message), 3);
}

TEST_F(Running, GuardedOperationReportsWhatEscapesWithItsTable) {
    // With just the catch-all row, DeviceSetupError gets the general text instead of the device
    // setup text it gets in the test above.
    const FailureTable onlyLast = {AnyFailure()};
    op.ExpectMessage().TextContains("An unexpected error has occurred.").Caption("Throw Title");
    EXPECT_FALSE(RunGuarded(context, "Throw Title", onlyLast, Throws, 0, false));
    EXPECT_TRUE(RunGuarded(context, "Run", onlyLast, Succeeds, 5, false));
    EXPECT_EQ(lastArgument, 5);
    EXPECT_FALSE(lastFromCommandLine);
}

}  // namespace
