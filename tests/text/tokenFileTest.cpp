// Tests of the token reader: separators, comments, quotes, the 119-character
// cap, line counting, integers and their error reports, raw lines, and
// reading through disk and memory streams.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/CMemFile.h"
#include "text/tokenFile.h"
#include "tests/core/TempDir.h"

namespace {

// Reports collected by the test's error function.
std::vector<std::string> reports;

void CollectReport(const char* format, ...)
{
    char text[500];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    reports.push_back(text);
}

class TokenFileTest : public testing::Test {
protected:
    void SetUp() override { reports.clear(); }

    // Opens the reader on a copy of `text` held by the fixture (open does
    // not close the stream held before).
    void Open(const std::string& text)
    {
        reader.close();
        content = text;
        ASSERT_EQ(reader.open(new CMemFile(static_cast<const void*>(content.data()),
                                           static_cast<uint32_t>(content.size()))),
                  0);
        reader.setTokenErrorFunction(CollectReport);
    }

    // Every token up to the end of the text.
    std::vector<std::string> AllTokens()
    {
        std::vector<std::string> tokens;
        char token[TOKEN_BUFFER_SIZE];
        while (!reader.eof()) {
            reader.getToken(token);
            tokens.push_back(token);
        }
        return tokens;
    }

    std::string Token()
    {
        char token[TOKEN_BUFFER_SIZE];
        reader.getToken(token);
        return token;
    }

    std::string Line()
    {
        char line[TOKEN_BUFFER_SIZE];
        reader.getLine(line);
        return line;
    }

    std::string content;
    tokenFile reader;
};

struct TokenCase {
    const char* input;
    std::vector<std::string> tokens;  // as AllTokens reads them
};

TEST_F(TokenFileTest, SplitsTextIntoTokensByItsRules)
{
    const TokenCase cases[] = {
        {"a,b", {"a", "b"}},
        {"a , , b", {"a", "b"}},
        {",,a", {"a"}},
        {"one\ttwo\nthree", {"one", "two", "three"}},
        {"x=5", {"x", "=", "5"}},
        {"=5", {"=", "5"}},
        {"a+", {"a", "+"}},
        {"a+=b", {"a", "+", "=", "b"}},
        {"\"hello, world\"", {"hello, world"}},
        {"\"\" x", {"", "x"}},
        {"ab\"c d\"e", {"abc d", "e"}},
        {"\"a=b+c//d\"", {"a=b+c//d"}},
        {"abc//note\ndef", {"abcdef"}},
        {"abc //note\ndef", {"abc", "def"}},
        {"// only a comment\nword", {"word"}},
        {"a/b", {"ab"}},
        {"a/", {"a"}},
        {"last", {"last"}},
        {"last\n", {"last"}},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.input);
        Open(c.input);
        EXPECT_EQ(AllTokens(), c.tokens);
    }
}

TEST_F(TokenFileTest, EndOfTextGivesEmptyTokens)
{
    Open("word");
    EXPECT_EQ(Token(), "word");
    EXPECT_EQ(reader.eof(), 1);
    EXPECT_EQ(Token(), "");
    EXPECT_EQ(Token(), "");
}

TEST_F(TokenFileTest, TokenEndingAtCarriageReturnLeavesTheLineFeed)
{
    Open("last\r\n");
    EXPECT_EQ(Token(), "last");
    EXPECT_EQ(reader.eof(), 0);
    EXPECT_EQ(Token(), "");
    EXPECT_EQ(reader.eof(), 1);

    Open("last\n");
    EXPECT_EQ(Token(), "last");
    EXPECT_EQ(reader.eof(), 1);
}

TEST_F(TokenFileTest, LongTokensAreSplitAt119Characters)
{
    const std::string longToken(150, 'q');
    Open(longToken + " next");
    EXPECT_EQ(Token(), longToken.substr(0, 119));
    EXPECT_EQ(Token(), longToken.substr(119));
    EXPECT_EQ(Token(), "next");

    // Quoting does not carry over to the rest.
    Open("\"" + std::string(119, 'q') + "a b\"");
    EXPECT_EQ(Token(), std::string(119, 'q'));
    EXPECT_EQ(Token(), "a");
    EXPECT_EQ(Token(), "b");
}

TEST_F(TokenFileTest, UngetTokenComesBackWithoutReading)
{
    Open("one two");
    EXPECT_EQ(Token(), "one");
    EXPECT_EQ(Token(), "two");
    EXPECT_EQ(reader.eof(), 1);
    reader.ungetToken("FPS");
    EXPECT_EQ(reader.eof(), 1);
    EXPECT_EQ(Token(), "FPS");
    EXPECT_EQ(Token(), "");

    Open("x");
    reader.ungetToken("first");
    reader.ungetToken("second");
    EXPECT_EQ(Token(), "second");
    EXPECT_EQ(Token(), "x");
}

TEST_F(TokenFileTest, CountsLineEndsAsEachReadPassesThem)
{
    struct LineCase {
        const char* input;
        int tokens;  // tokens read
        int line;    // the counter after them
    };
    const LineCase cases[] = {
        {"a\nb\nc", 3, 3},
        {"a\r\nb\r\nc", 3, 5},       // every CR and every LF counts
        {"a //x\r\nb", 2, 2},       // after a comment the line end counts once
        {"a //x\nb", 2, 2},
        {"\"a\r\nb\"", 1, 3},       // line ends inside quotes count too
        {"a/\nb", 1, 3},            // the byte after a lone / is looked at twice
        {"a\n\n\nb", 2, 4},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.input);
        Open(c.input);
        EXPECT_EQ(reader.getCurrentLine(), 1);
        for (int i = 0; i < c.tokens; ++i)
            Token();
        EXPECT_EQ(reader.getCurrentLine(), c.line);
    }
}

TEST_F(TokenFileTest, GetIntReportsEveryCharacterThatIsNoDigit)
{
    struct IntCase {
        const char* input;
        int32_t value;
        size_t reports;
    };
    const IntCase cases[] = {
        {"42", 42, 0},   {"-7", -7, 0},       {"12x", 12, 1},   {"1-2", 1, 0},
        {"abc", 0, 3},   {"", 0, 0},          {"0x10", 0, 1},   {"99999999999", INT32_MAX, 0},
        {"-99999999999", INT32_MIN, 0},
    };
    for (const IntCase& c : cases) {
        SCOPED_TRACE(c.input);
        reports.clear();
        Open(c.input);
        EXPECT_EQ(reader.getInt(), c.value);
        EXPECT_EQ(reports.size(), c.reports);
    }
}

TEST_F(TokenFileTest, ReportNamesTheLineAndTheToken)
{
    Open("\n\n\n\n\n\nabc");
    EXPECT_EQ(reader.getInt(), 0);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0], "Line 7:  Expecting number, found [abc].\n");
}

// The status a parent sees for exit(-1): Windows keeps all 32 bits, POSIX the low 8.
#if defined(_WIN32)
const int kExitMinusOne = -1;
#else
const int kExitMinusOne = 255;
#endif

TEST(TokenFileDeathTest, DefaultErrorFunctionPrintsAndEndsTheProcess)
{
    const std::string text = "\n\n\n\n\n\nabc";
    EXPECT_EXIT(
        {
            // The report goes to standard output; the death test watches the
            // error stream.
            dup2(2, 1);
            tokenFile reader;
            reader.open(new CMemFile(static_cast<const void*>(text.data()), static_cast<uint32_t>(text.size())));
            reader.getInt();
        },
        testing::ExitedWithCode(kExitMinusOne), "^Line 7:  Expecting number, found \\[abc\\]\\.\n$");
}

TEST_F(TokenFileTest, GetLineReadsRawLines)
{
    Open("first, line\tx\r\nsecond\rthird\n\nfourth");
    EXPECT_EQ(Line(), "first, line\tx");
    EXPECT_EQ(reader.getCurrentLine(), 2);
    EXPECT_EQ(Line(), "second");
    EXPECT_EQ(Line(), "third");
    EXPECT_EQ(Line(), "");
    EXPECT_EQ(reader.getCurrentLine(), 5);
    EXPECT_EQ(Line(), "fourth");
    EXPECT_EQ(reader.getCurrentLine(), 5);
    EXPECT_EQ(reader.eof(), 1);

    Open("end\r");
    EXPECT_EQ(Line(), "end");
    EXPECT_EQ(reader.getCurrentLine(), 1);

    Open(std::string("ab\xff" "cd\nef", 8));
    EXPECT_EQ(Line(), "ab");
    EXPECT_EQ(Line(), "cd");
}

TEST_F(TokenFileTest, LongLineIsCountedByTheCallThatEndsIt)
{
    const std::string full(119, 'L');
    Open(full + "\nnext");
    EXPECT_EQ(Line(), full);
    EXPECT_EQ(reader.getCurrentLine(), 1);
    EXPECT_EQ(Line(), "");
    EXPECT_EQ(reader.getCurrentLine(), 2);
    EXPECT_EQ(Line(), "next");

    Open(std::string(130, 'L') + "\n");
    EXPECT_EQ(Line(), std::string(119, 'L'));
    EXPECT_EQ(Line(), std::string(11, 'L'));
    EXPECT_EQ(reader.getCurrentLine(), 2);
}

TEST_F(TokenFileTest, ReadingStartsAtTheStreamPosition)
{
    content = "skipped kept";
    CMemFile* stream = new CMemFile(static_cast<const void*>(content.data()), static_cast<uint32_t>(content.size()));
    stream->Seek(8, CFile::begin);
    ASSERT_EQ(reader.open(stream), 0);
    EXPECT_EQ(Token(), "kept");
    EXPECT_EQ(reader.eof(), 1);
}

TEST_F(TokenFileTest, OpensDiskFilesByName)
{
    TempDir dir;
    const std::string name = dir.File("walk.txt");
    const char* path = name.c_str();
    std::ofstream(name, std::ios::binary) << "Animation walk\r\n  FPS 12 // speed\r\nEnd\r\n";

    ASSERT_EQ(reader.open(path), 0);
    EXPECT_EQ(AllTokens(), (std::vector<std::string>{"Animation", "walk", "FPS", "12", "End", ""}));
    EXPECT_EQ(reader.close(), 0);
    EXPECT_EQ(reader.eof(), 1);

    EXPECT_EQ(reader.open("/nonexistent/token/file.txt"), -1);
    reader.close();
}

TEST_F(TokenFileTest, BoundResourceReopensTheHeldStream)
{
    EXPECT_EQ(reader.open(static_cast<CFile*>(nullptr)), -1);
    reader.setDataResource(reinterpret_cast<dataResource*>(&reports));
    EXPECT_EQ(reader.open("anything"), -1);  // nothing held yet

    Open("a\nb c");
    EXPECT_EQ(Token(), "a");
    EXPECT_EQ(reader.getCurrentLine(), 2);
    reader.ungetToken("pending");
    // The name is not used: reading goes on where the stream is, counting anew.
    EXPECT_EQ(reader.open("/nonexistent"), 0);
    EXPECT_EQ(reader.getCurrentLine(), 1);
    EXPECT_EQ(Token(), "b");
}

}  // namespace
