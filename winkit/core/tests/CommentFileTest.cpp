/*
 * Checks a reader that hands out a text file byte by byte with C and C++ comments taken out. Small
 * files are written to a scratch folder and read back through Read, and the results are compared
 * as lists of ints in which an unclosed block comment shows up as a marker value. Further tests
 * cover Rewind, the line counter, open errors and a file of several hundred kilobytes. Results are
 * sign-extended bytes, so the end marker -1 and the byte 0xFF look the same.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "winkit/core/CommentFile.h"
#include "testsupport/ScratchDirectory.h"

namespace {

constexpr int Eof = -1;
constexpr int Throws = 1000;  // marks where Read throws EOFInComment

// Sign-extends through int8_t to match what Read returns; without the cast the result would depend
// on whether plain char is signed. Byte 0xFF becomes -1, which equals Eof.
std::vector<int> Chars(const std::string& s) {
    std::vector<int> out;
    for (char c : s) out.push_back(static_cast<int8_t>(c));
    return out;
}

std::vector<int> Concat(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Reads as many results as expected, recording a throw as Throws.
std::vector<int> ReadResults(CommentFile& file, size_t count) {
    // Reading goes on after a throw, so a list can show what follows an unclosed comment. An
    // exception of another type escapes and fails the test.
    std::vector<int> out;
    for (size_t i = 0; i < count; ++i) {
        try {
            out.push_back(file.Read());
        } catch (const CommentFile::EOFInComment&) {
            out.push_back(Throws);
        }
    }
    return out;
}

struct Case {
    const char* name;
    std::string text;
    std::vector<int> expected;  // followed by further reads, all of which must be Eof
};

TEST(CommentFile, StateMachine) {
    const Case cases[] = {
        {"block comment vanishes", "a/*x*/b", Concat(Chars("ab"), {Eof})},
        {"line comment keeps CR LF", "a//x\r\nb", Concat(Chars("a\r\nb"), {Eof})},
        {"line comment ended by CR", "a//x\rb", Concat(Chars("a\rb"), {Eof})},
        {"line comment ends with the file", "ab//comment", Concat(Chars("ab"), {Eof})},
        {"single slash passes with pending char", "a/b", Concat(Chars("a/b"), {Eof})},
        {"slash at the end of the file", "x/", Concat(Chars("x/"), {Eof})},
        {"closed with two stars", "a/*x**/b", Concat(Chars("ab"), {Eof})},
        {"three stars", "a/***/b", Concat(Chars("ab"), {Eof})},
        {"empty block", "a/**/b", Concat(Chars("ab"), {Eof})},
        {"slash inside block", "a/*/b*/c", Concat(Chars("ac"), {Eof})},
        {"slash after block", "/*a*//b", Concat(Chars("/b"), {Eof})},
        {"comments act inside quotes", "\"//q\"\n", Concat(Chars("\"\n"), {Eof})},
        {"line comments in a row", "//a\n//b\nc", Concat(Chars("\n\nc"), {Eof})},
        {"no nesting", "/* /* */x*/", Concat(Chars("x*/"), {Eof})},
        {"NUL passes through", std::string("a\0b", 3), Concat(Chars(std::string("a\0b", 3)), {Eof})},
        {"byte 0xFF reads as end of file",
         "a\xFF"
         "b",
         {'a', Eof, 'b', Eof}},
        {"slash before 0xFF",
         "a/\xFF"
         "b",
         {'a', '/', Eof, 'b', Eof}},
        {"unclosed block", "a/*x", {'a', Throws, Eof}},
        {"unclosed after star", "a/*x*", {'a', Throws, Eof}},
        {"block opener alone", "/*", {Throws, Eof}},
        {"0xFF inside a block comment", "/*x\xFFy*/z", {Throws, 'y', '*', '/', 'z', Eof}},
        {"empty file", "", {Eof}},
    };
    ScratchDirectory folder;
    for (const auto& c : cases) {
        const std::string path = folder.Write("t.txt", c.text);
        CommentFile file(path.c_str());
        EXPECT_EQ(ReadResults(file, c.expected.size()), c.expected) << c.name;
        EXPECT_EQ(ReadResults(file, 3), std::vector<int>(3, Eof)) << c.name << " (after the end)";
    }
}

TEST(CommentFile, RewindForgetsPendingCharacterAndCommentState) {
    ScratchDirectory folder;
    const std::string path = folder.Write("r.txt", "a/b/*c");
    CommentFile file(path.c_str());
    EXPECT_EQ(file.Read(), 'a');
    EXPECT_EQ(file.Read(), '/');  // 'b' is now pending
    file.Rewind();
    EXPECT_EQ(ReadResults(file, 5), (std::vector<int>{'a', '/', 'b', Throws, Eof}));
    // By now the file has been read to its end, past a throw; Rewind must clear that state too.
    file.Rewind();
    EXPECT_EQ(file.Read(), 'a');
}

TEST(CommentFile, LineFollowsEveryKindOfLineEnd) {
    ScratchDirectory folder;
    // Lines: "a" CRLF, "b" LF, "c" CR, "/*\n*/d" spans lines 4 and 5.
    const std::string path = folder.Write("l.txt", "a\r\nb\nc\r/*\n*/d");
    CommentFile file(path.c_str());
    std::vector<std::pair<int, uint32_t>> seen;
    // GetLine is asked after Read, so a line end already reports the line that follows it. In CR
    // LF the CR moves the count from 1 to 2 and the LF leaves it there.
    for (int c = file.Read(); c != Eof; c = file.Read()) seen.emplace_back(c, file.GetLine());
    const std::vector<std::pair<int, uint32_t>> expected = {{'a', 1},  {'\r', 2}, {'\n', 2}, {'b', 2},
                                                            {'\n', 3}, {'c', 3},  {'\r', 4}, {'d', 5}};
    EXPECT_EQ(seen, expected);
    file.Rewind();
    EXPECT_EQ(file.GetLine(), 1u);
}

TEST(CommentFile, OpenErrors) {
    ScratchDirectory folder;
    const std::string paths[] = {folder.File("missing.tpl"), folder.Dir().string(), ""};
    for (const auto& p : paths) EXPECT_THROW(CommentFile file(p.c_str()), CommentFile::OpenError) << p;
    EXPECT_THROW(CommentFile file(nullptr), CommentFile::Error);
}

TEST(CommentFile, ReadsALargeFileWithLongComments) {
    std::string text;
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        // For i = 0 this is x0, a block comment full of stars, a line comment full of slashes and
        // a newline, and just x0 and the newline must come back. The 2000 lines make 622,890
        // bytes.
        text += "x" + std::to_string(i) + "/*" + std::string(100, '*') + "*/" + "//" + std::string(200, '/') + "\n";
        expected += "x" + std::to_string(i) + "\n";
    }
    ScratchDirectory folder;
    CommentFile file(folder.Write("big.txt", text).c_str());
    std::string got;
    for (int c = file.Read(); c != Eof; c = file.Read()) got += static_cast<char>(c);
    EXPECT_EQ(got, expected);
}

}  // namespace
