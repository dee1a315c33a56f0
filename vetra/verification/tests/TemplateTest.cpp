/*
 * Checks the template loader by writing small template texts to a scratch file, loading them and
 * comparing either the resulting sheets or the exact error message. A table of grammar cases feeds
 * one parameterized test, which starts each case with a new template object. Separate tests cover
 * the size limits, loading again into an object that was used before, and the data carried by the
 * exceptions. Throughout, a failed load must leave the template without sheets.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "vetra/verification/ReadVerificationTemplate.h"
#include "testsupport/ScratchDirectory.h"

namespace {

// A complete line of 47 low cells. It has to be defined above grammarCases, because objects in one
// source file are initialized in order of definition and the table builds its texts from this
// string.
const std::string L47(47, 'L');

// Pads start to the 47 characters a template line needs, so a case spells out just the cells it is
// about. A longer start would be cut to 47, so lines of a wrong length are built without this
// function.
std::string Line(const std::string& start, char fill = 'L') {
    std::string s = start;
    s.resize(47, fill);
    return s;
}

// Loads text from a file; returns "" on success or the run's message for the failure.
std::string LoadText(ReadVerificationTemplate& t, const ScratchDirectory& folder, const std::string& text) {
    const std::string path = folder.Write("t.tpl", text);
    try {
        t.Load(path);
        return "";
    } catch (...) {
        // The function takes no argument and works from the exception being handled, so it has to
        // be called inside the handler.
        return TemplateLoadErrorMessage();
    }
}

struct GrammarCase {
    const char* what;
    std::string text;
    std::string message;  // "" for a successful load
    // May be left empty. It is called for cases that expect success, after the load.
    std::function<void(const ReadVerificationTemplate&)> check;
};

class TemplateGrammar : public ::testing::TestWithParam<GrammarCase> {};

TEST_P(TemplateGrammar, LoadsOrFailsAsTheGrammarSays) {
    const GrammarCase& c = GetParam();
    ScratchDirectory folder;
    ReadVerificationTemplate t;
    EXPECT_EQ(LoadText(t, folder, c.text), c.message) << c.what;
    if (!c.message.empty()) {
        // Holds even when the error comes after complete sheets, so a caller never sees half a
        // template.
        EXPECT_EQ(t.SheetCount(), 0u) << "a failed load leaves the template empty";
    } else if (c.check) {
        c.check(t);
    }
}

auto SheetCountIs(uint32_t n) {
    // The lambda captures n by value because it is stored in the table and runs long after this
    // function has returned.
    return [n](const ReadVerificationTemplate& t) { EXPECT_EQ(t.SheetCount(), n); };
}

// Cases with a NUL byte pass an explicit length of 32, since a string built from a plain literal
// would stop at the NUL. Comments are removed even inside quotes: in the case with a line comment
// in a quoted name, everything from // up to the line end is dropped, including a quote, so the
// name is "a " plus the newline. Of the failing lines, 46 characters give the end-of-line error
// and 48 the one for too many operators.
const GrammarCase grammarCases[] = {
    {"empty template", "Template { }", "", SheetCountIs(0)},
    {"final brace is the last byte", "Template {\n}", "", SheetCountIs(0)},
    {"a brace is no separator", "Template{ }", "Template syntax error: 'Template{'.", {}},
    {"anything after the closing brace", "Template { } } { Sheet zzz \"", "", SheetCountIs(0)},
    {"keywords in any case", "template { SHEET { front { " + L47 + " } bAcK { } } }", "",
     [](const ReadVerificationTemplate& t) {
         ASSERT_EQ(t.SheetCount(), 1u);
         EXPECT_EQ(t.TMCount(0, 0), 1u);
         EXPECT_EQ(t.TMCount(0, 1), 0u);
     }},
    {"quoted keywords and braces", "\"Template\" \"{\" \"Sheet\" \"{\" \"}\" \"}\"", "", SheetCountIs(1)},
    {"sheet without a name", "Template { Sheet { } }", "",
     [](const ReadVerificationTemplate& t) {
         // Checked with ASSERT because the next line reads sheet 0, which must exist first.
         ASSERT_EQ(t.SheetCount(), 1u);
         EXPECT_EQ(t.Name(0), "");
     }},
    {"quoted name with spaces", "Template { Sheet \"Place Sheet 1 Name Here\" { } }", "",
     [](const ReadVerificationTemplate& t) {
         ASSERT_EQ(t.SheetCount(), 1u);
         EXPECT_EQ(t.Name(0), "Place Sheet 1 Name Here");
     }},
    {"quote inside a bare word continues the token", "Template { Sheet ab\"c d\" { } }", "",
     [](const ReadVerificationTemplate& t) { EXPECT_EQ(t.Name(0), "abc d"); }},
    {"text after a closing quote is a new token",
     "Template { Sheet \"ab\"cd { } }",
     "Template syntax error: 'cd'.",
     {}},
    {"two quotes give an empty name token", "Template { Sheet \"\" { } }", "",
     [](const ReadVerificationTemplate& t) {
         ASSERT_EQ(t.SheetCount(), 1u);
         EXPECT_EQ(t.Name(0), "");
     }},
    {"block comment joins a token", "Template { Sheet { Fr/* x */ont { } } }", "", SheetCountIs(1)},
    {"line comment ends at the end of the file", "Template { Sheet { } } // done", "", SheetCountIs(1)},
    {"line comment on the last line before the brace", "Template { Sheet { } //x\n}", "", SheetCountIs(1)},
    {"line comment inside a quoted name", "Template { Sheet \"a // b\" \n\" { } }", "",
     [](const ReadVerificationTemplate& t) { EXPECT_EQ(t.Name(0), "a \n"); }},
    {"a single slash is a character", "Template { Sheet a/b { } }", "",
     [](const ReadVerificationTemplate& t) { EXPECT_EQ(t.Name(0), "a/b"); }},
    {"control characters are token characters", std::string("Template { Sheet a\x01") + "b { } }", "",
     [](const ReadVerificationTemplate& t) {
         // The literal is split because a hexadecimal escape takes every hex digit that follows;
         // written together, the b would become part of the character code.
         EXPECT_EQ(t.Name(0),
                   "a\x01"
                   "b");
     }},
    {"CR alone separates tokens", "Template\r{\rSheet\r{\r}\r}", "", SheetCountIs(1)},
    {"all operators in both cases", "Template { Sheet { Front { " + Line("BbWwHhDdLlXx.?") + " } } }", "",
     [](const ReadVerificationTemplate& t) {
         // B gives 4, W gives 3, H and D give 2, L gives 1, and X, the dot and the question mark
         // give 0. The 15th value is the L that Line fills in.
         const uint8_t want[] = {4, 4, 3, 3, 2, 2, 2, 2, 1, 1, 0, 0, 0, 0, 1};
         for (uint32_t c = 0; c < sizeof want; ++c) EXPECT_EQ(t.Code(0, 0, 0, c), want[c]) << "cell " << c;
     }},
    {"back lines run from cell 47 to 1", "Template { Sheet { Back { " + Line("BW") + " } } }", "",
     [](const ReadVerificationTemplate& t) {
         // The character at position p of a back line lands in cell 46 - p, so B at 0 goes to cell
         // 46 and W at 1 to cell 45. The last character ends up in cell 0.
         EXPECT_EQ(t.Code(0, 1, 0, 46), OpBlack);
         EXPECT_EQ(t.Code(0, 1, 0, 45), OpWhite);
         EXPECT_EQ(t.Code(0, 1, 0, 0), OpLow);
         EXPECT_EQ(t.Sheet(0).sides[1][0][47], 0) << "the 48th byte carries nothing";
     }},
    {"two front blocks append in file order",
     "Template { Sheet { Front { " + Line("B") + " " + L47 + " " + L47 + " } Back { } Front { " + L47 + " " +
         Line("HHW") + " } } }",
     "",
     [](const ReadVerificationTemplate& t) {
         // Three lines from the first block and two from the second. Row 4 is therefore the HHW
         // line, whose third character is the white cell checked below.
         ASSERT_EQ(t.TMCount(0, 0), 5u);
         EXPECT_EQ(t.Code(0, 0, 0, 0), OpBlack);
         EXPECT_EQ(t.Code(0, 0, 4, 2), OpWhite);
     }},
    {"back before front", "Template { Sheet { Back { " + L47 + " } Front { } } }", "",
     [](const ReadVerificationTemplate& t) {
         // An empty block is allowed and adds no rows, whichever side comes first.
         EXPECT_EQ(t.TMCount(0, 0), 0u);
         EXPECT_EQ(t.TMCount(0, 1), 1u);
     }},
    {"a line with a space is two lines",
     "Template { Sheet { Front { " + Line("", 'L').substr(0, 20) + " " + std::string(27, 'L') + " } } }",
     "Unexpected end-of-line in template file.",
     {}},
    {"a NUL byte ends a token", std::string("Template { Sheet { Front\0junk { ", 32) + L47 + " } } }", "",
     [](const ReadVerificationTemplate& t) { EXPECT_EQ(t.TMCount(0, 0), 1u); }},
    {"a NUL byte inside a line ends it early",
     std::string("Template { Sheet { Front { LLLL\0", 32) + L47 + " } } }",
     "Unexpected end-of-line in template file.",
     {}},
    // Errors.
    {"wrong first keyword", "Templates { }", "Template syntax error: 'Templates'.", {}},
    {"missing brace after Template", "Template Sheet", "Template syntax error: 'Sheet'.", {}},
    {"Sheet followed by a closing brace", "Template { Sheet } }", "Template syntax error: '}'.", {}},
    {"name not followed by a brace", "Template { Sheet a b { } }", "Template syntax error: 'b'.", {}},
    {"unknown word in a sheet", "Template { Sheet { Side { } } }", "Template syntax error: 'Side'.", {}},
    {"Front without a brace", "Template { Sheet { Front " + L47 + " } }", "Template syntax error: '" + L47 + "'.", {}},
    {"empty token in a line list",
     "Template { Sheet { Front { \"\" } } }",
     "Unexpected end-of-line in template file.",
     {}},
    {"46 characters",
     "Template { Sheet { Front { " + std::string(46, 'L') + " } } }",
     "Unexpected end-of-line in template file.",
     {}},
    {"48 characters",
     "Template { Sheet { Front { " + std::string(48, 'L') + " } } }",
     "Too many cell operators in template line.",
     {}},
    {"lower-case z reported as written, before the length",
     "Template { Sheet { Front { LLLz" + std::string(60, 'L') + " } } }",
     "Invalid cell operator 'z' in template file.",
     {}},
    {"invalid operator on a back line",
     "Template { Sheet { Back { " + Line("LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL!") + " } } }",
     "Invalid cell operator '!' in template file.",
     {}},
    {"end of file before the closing brace", "Template { Sheet { }", "Unexpected end-of-file in template.", {}},
    {"end of file right after Template", "Template", "Unexpected end-of-file in template.", {}},
    {"empty file", "", "Unexpected end-of-file in template.", {}},
    {"end of file inside quotes", "Template { Sheet \"abc", "Unexpected end-of-file in template.", {}},
    {"end of file inside a block comment", "Template { /* never closed", "Unexpected end-of-file in template.", {}},
    {"byte 0xFF reads as the end of the file", "Template { \xFF }", "Unexpected end-of-file in template.", {}},
};

// Test names may hold only letters, digits and underscores, so the index is used instead of the
// descriptive text, which contains spaces. The text is printed when the message differs.
INSTANTIATE_TEST_SUITE_P(Cases, TemplateGrammar, ::testing::ValuesIn(grammarCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Builds n sheets named s0, s1 and so on, with the same number of lines on both sides. Zero lines
// leave the blocks empty, which tests the sheet limit without reaching the one for lines. The text
// ends in the closing brace and a newline, which callers cut off or append to.
std::string Sheets(int n, int linesPerSide) {
    std::string text = "Template {\n";
    for (int i = 0; i < n; ++i) {
        text += "Sheet \"s" + std::to_string(i) + "\" {\n Front {\n";
        for (int l = 0; l < linesPerSide; ++l) text += Line("B") + "\n";
        text += "}\n Back {\n";
        for (int l = 0; l < linesPerSide; ++l) text += Line("W") + "\n";
        text += "}\n}\n";
    }
    return text + "}\n";
}

// Fills both limits at once, 16 sheets with 256 lines a side, and then exceeds them one at a time.
// In the last case the final brace is cut off and "Sheet }" added: the brace alone would be a
// syntax error, so the message shows that the sheet count is checked first.
TEST(TemplateLimits, SixteenSheetsOf256LinesLoadAndOneMoreFails) {
    ScratchDirectory folder;
    ReadVerificationTemplate t;
    ASSERT_EQ(LoadText(t, folder, Sheets(16, 256)), "");
    ASSERT_EQ(t.SheetCount(), 16u);
    EXPECT_EQ(t.Name(15), "s15");
    EXPECT_EQ(t.TMCount(15, 0), 256u);
    EXPECT_EQ(t.TMCount(15, 1), 256u);
    // The last cell of the last row on the last sheet. The W that starts a back line belongs in
    // cell 46.
    EXPECT_EQ(t.Code(15, 1, 255, 46), OpWhite);

    t.Free();
    EXPECT_EQ(LoadText(t, folder, Sheets(17, 0)), "Too many sheets in template.");
    EXPECT_EQ(LoadText(t, folder, Sheets(1, 257)), "Too many timing marks in template sheet.");
    // The 17th Sheet fails before its name could be read as anything.
    EXPECT_EQ(LoadText(t, folder, Sheets(16, 0).substr(0, Sheets(16, 0).size() - 2) + "Sheet }"),
              "Too many sheets in template.");
}

// A token is cut to 255 characters without an error of its own. A long name therefore loads in
// shortened form, while a long line still fails because 255 is more than 47.
TEST(TemplateLimits, LongTokensKeep255Characters) {
    ScratchDirectory folder;
    ReadVerificationTemplate t;
    const std::string longName(300, 'n');
    ASSERT_EQ(LoadText(t, folder, "Template { Sheet " + longName + " { } }"), "");
    EXPECT_EQ(t.Name(0), std::string(255, 'n'));
    // A 300-character line is cut to 255 and is still too long.
    EXPECT_EQ(LoadText(t, folder, "Template { Sheet { Front { " + std::string(300, 'L') + " } } }"),
              "Too many cell operators in template line.");
    // The syntax error carries the token as kept.
    EXPECT_EQ(LoadText(t, folder, "Template " + longName), "Template syntax error: '" + std::string(255, 'n') + "'.");
}

TEST(TemplateLoad, FailedLoadAfterASuccessfulOneLeavesNothing) {
    ScratchDirectory folder;
    ReadVerificationTemplate t;
    ASSERT_EQ(LoadText(t, folder, Sheets(3, 2)), "");
    EXPECT_EQ(t.SheetCount(), 3u);
    // The first 32 characters end right after the brace that opens the Front block of the first
    // sheet, so the file stops inside a line list.
    EXPECT_EQ(LoadText(t, folder, Sheets(2, 2).substr(0, 32)), "Unexpected end-of-file in template.");
    EXPECT_EQ(t.SheetCount(), 0u);
    // The three sheets of the earlier load must be gone too, not just the one that was being read.
    EXPECT_TRUE(t.Sheets().empty());
}

TEST(TemplateLoad, FailureThenSuccessStartsEmpty) {
    ScratchDirectory folder;
    ReadVerificationTemplate t;
    // One sheet is complete and a second one open when the text ends, so there is something to
    // discard.
    EXPECT_EQ(LoadText(t, folder, "Template { Sheet { Front { " + L47 + " } } Sheet {"),
              "Unexpected end-of-file in template.");
    EXPECT_EQ(t.SheetCount(), 0u);
    ASSERT_EQ(LoadText(t, folder, Sheets(1, 1)), "");
    // A sheet left over from the failed load would make this more than 1.
    EXPECT_EQ(t.SheetCount(), 1u);
    EXPECT_EQ(t.TMCount(0, 0), 1u);
}

TEST(TemplateLoad, MissingFileGivesTheOpenErrorWithItsPath) {
    ScratchDirectory folder;
    ReadVerificationTemplate t;
    const std::string path = folder.File("none.tpl");
    try {
        t.Load(path);
        // FAIL returns from the test when Load did not throw. An exception of another type is not
        // caught below and is reported by the test framework as a failure.
        FAIL() << "no error";
    } catch (const ReadVerificationTemplate::FileOpenError& e) {
        EXPECT_EQ(e.path, path);
        // Asked for while the same exception is being handled, so the message and the path in the
        // exception are compared for one error.
        EXPECT_EQ(TemplateLoadErrorMessage(), "Unable to open template file '" + path + "'.");
    }
    EXPECT_EQ(t.SheetCount(), 0u);
}

TEST(TemplateLoad, ErrorsCarryTheirData) {
    ScratchDirectory folder;
    ReadVerificationTemplate t;
    // The line has just four characters, but the bad operator is met before the length is checked,
    // so this exception is the one thrown.
    const std::string path = folder.Write("t.tpl", "Template { Sheet { Front { LLLz } } }");
    try {
        t.Load(path);
        FAIL() << "no error";
    } catch (const ReadVerificationTemplate::InvalidCellOperator& e) {
        EXPECT_EQ(e.character, 'z');
    }
    // Writes to the same name again, so path is valid for the second load too.
    folder.Write("t.tpl", "Template { Sheet } }");
    try {
        t.Load(path);
        FAIL() << "no error";
    } catch (const ReadVerificationTemplate::SyntaxError& e) {
        // The exception keeps the bare token; the quotes around it in the message are added when
        // the text is built.
        EXPECT_EQ(e.token, "}");
    }
}

TEST(TemplateLoad, TrailingTextAfterTheClosingBraceIsIgnored) {
    ScratchDirectory folder;
    ReadVerificationTemplate t;
    // The added text contains an invalid line and a comment that is never closed. Either would
    // fail if it were read, so success shows that loading stops at the brace that closes the
    // template.
    EXPECT_EQ(LoadText(t, folder, Sheets(2, 1) + "} } { Sheet zzzz /* open"), "");
    EXPECT_EQ(t.SheetCount(), 2u);
}

}  // namespace
