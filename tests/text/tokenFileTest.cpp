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

#include "core/CFile.h"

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
        {"2147483647", INT32_MAX, 0}, {"2147483648", INT32_MAX, 0}, {"-2147483648", INT32_MIN, 0},
        {"-2147483649", INT32_MIN, 0}, {"-", 0, 0}, {"-0", 0, 0}, {"007", 7, 0}, {"--5", 0, 0},
        {"5-", 5, 0}, {"\"1 2\"", 1, 1},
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
[[maybe_unused]] const int kExitMinusOne = -1;
#else
[[maybe_unused]] const int kExitMinusOne = 255;
#endif

TEST(TokenFileDeathTest, DefaultErrorFunctionPrintsAndEndsTheProcess)
{
#if !GTEST_HAS_DEATH_TEST
    GTEST_SKIP() << "death tests need a child process, which this platform does not start";
#else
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
#endif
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

// A memory stream that delivers at most `limit` bytes per read, so that the
// reader's blocks end at every possible place in a text.
class TrickleFile : public CMemFile {
public:
    TrickleFile(const std::string& text, uint32_t limit)
        : CMemFile(static_cast<const void*>(text.data()), static_cast<uint32_t>(text.size())), limit_(limit)
    {
    }
    uint32_t Read(void* buffer, uint32_t count) override
    {
        return CMemFile::Read(buffer, count < limit_ ? count : limit_);
    }

private:
    uint32_t limit_;
};

// What a reader makes of a text: every token with the line counter and the
// eof answer after it, then every raw line the same way, then every number.
std::vector<std::string> Transcript(CFile* tokensStream, CFile* linesStream, CFile* numbersStream)
{
    std::vector<std::string> out;
    char buffer[TOKEN_BUFFER_SIZE];
    tokenFile reader;
    reader.setTokenErrorFunction(CollectReport);
    reader.open(tokensStream);
    for (int guard = 0; guard < 1000 && !reader.eof(); ++guard) {
        reader.getToken(buffer);
        out.push_back("token [" + std::string(buffer) + "] line " + std::to_string(reader.getCurrentLine()) +
                      " eof " + std::to_string(reader.eof()));
    }
    reader.getToken(buffer);
    out.push_back("after the end [" + std::string(buffer) + "]");
    reader.close();
    reader.open(linesStream);
    for (int guard = 0; guard < 1000 && !reader.eof(); ++guard) {
        reader.getLine(buffer);
        out.push_back("line [" + std::string(buffer) + "] line " + std::to_string(reader.getCurrentLine()) +
                      " eof " + std::to_string(reader.eof()));
    }
    reader.close();
    reader.open(numbersStream);
    for (int guard = 0; guard < 1000 && !reader.eof(); ++guard) {
        const int32_t value = reader.getInt();
        out.push_back("number " + std::to_string(value) + " line " + std::to_string(reader.getCurrentLine()) +
                      " eof " + std::to_string(reader.eof()));
    }
    return out;
}

// A text with NUL bytes, as written.
template <size_t N>
std::string Bytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}

// Awkward texts: comments, quotes, CR LF, no final line end, NUL bytes,
// bytes 255, long tokens and lines, `=` and `+`, a lone `/` before a line end.
const std::vector<std::string>& AwkwardTexts()
{
    static const std::vector<std::string> texts = {
        "Animation walk\r\n  FPS 12 // speed\r\n  Layer 0\r\n    Frame 1 -2 walk:i1\r\nEnd\r\n",
        "abc//note\ndef //x\r\n\"quoted, text\"//c\nlast",
        "no final line end",
        "cr\ronly\rlines\r",
        Bytes("nul\0byte in\0 the text\n"),
        "x=5 a+=b a/\nb /\r\n/",
        std::string(150, 'q') + " " + std::string(130, 'L') + "\r\n\r\n",
        "255\xff ends a raw line\xff\n\t tab\n",
        "\"open quote never closed\n, more",
        "//only a comment without a line end",
        "",
        // Plain tokens ended every way: tab, comma, CR, LF, CR LF, '=' and
        // '+' after a token and before one, a quote inside, a comment
        // straight after, blanks at the end.
        "  Frame\t12,-3 name:i1\r\n\tFlags 2\rx=y a+ =b +c a\"b c\"d e//f\ng,, \n \t",
        std::string(118, 'k') + " " + std::string(119, 'm') + " " + std::string(120, 'n') + "\n" +
            std::string(119, 'p') + "=" + std::string(119, 'r') + "\r\n",
        // A run of stored bytes far longer than a token.
        std::string(1000, 'z') + " end",
        // Numbers of every form, ended every way.
        "42 -7 12x 1-2 - -0 007 --5 5- 123456789 1234567890 2147483648 -2147483649\r\n"
        "12=3 4+5 6,7\t8\r9\n-\n+1 \"3\" 1//c\n2 0",
    };
    return texts;
}

TEST(TokenFileBlocksTest, ReadsTheSameWhereverTheStreamCutsItsReads)
{
    for (const std::string& text : AwkwardTexts()) {
        SCOPED_TRACE(testing::PrintToString(text));
        reports.clear();
        const uint32_t size = static_cast<uint32_t>(text.size());
        const std::vector<std::string> whole = Transcript(new CMemFile(static_cast<const void*>(text.data()), size),
                                                          new CMemFile(static_cast<const void*>(text.data()), size),
                                                          new CMemFile(static_cast<const void*>(text.data()), size));
        const std::vector<std::string> wholeReports = reports;
        for (uint32_t limit : {1u, 2u, 3u, 7u}) {
            SCOPED_TRACE(limit);
            reports.clear();
            EXPECT_EQ(Transcript(new TrickleFile(text, limit), new TrickleFile(text, limit),
                                 new TrickleFile(text, limit)),
                      whole);
            EXPECT_EQ(reports, wholeReports);
        }
    }
}

TEST_F(TokenFileTest, AwkwardTextsGiveTheirTokensAndLines)
{
    const TokenCase cases[] = {
        {"no final line end", {"no", "final", "line", "end"}},
        {"a\r\nb\r\n", {"a", "b", ""}},
        {"cr\ronly", {"cr", "only"}},
        {"//only a comment", {""}},
        {"abc//note\r\ndef", {"abcdef"}},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.input);
        Open(c.input);
        EXPECT_EQ(AllTokens(), c.tokens);
    }

    // A NUL byte is stored like any other: the token reads as the text
    // before it.
    Open(Bytes("ab\0cd ef\0"));
    EXPECT_EQ(AllTokens(), (std::vector<std::string>{"ab", "ef"}));
    Open(Bytes("one\0two\r\nthree"));
    EXPECT_EQ(Line(), "one");
    EXPECT_EQ(reader.getCurrentLine(), 2);
    EXPECT_EQ(Line(), "three");
    EXPECT_EQ(reader.eof(), 1);
}

TEST(TokenFileBlocksTest, TokensAndCommentsAcrossTheEdgeOfABlock)
{
    // The reader takes 64 KiB at a time: a long disk file puts a token, a
    // comment and a CR LF pair across the edges of its blocks.
    TempDir dir;
    const std::string name = dir.File("edges.txt");
    const size_t kBlock = 64 * 1024;
    std::string text(kBlock - 3, ' ');
    text += "split//comment across\r\nafter";          // token cut at the first edge
    text += std::string(2 * kBlock - text.size() - 2, ' ');
    text += "//x\r\n\"quoted\r\nacross\" end\r";  // comment starts at the second edge
    std::ofstream(name, std::ios::binary) << text;

    tokenFile reader;
    ASSERT_EQ(reader.open(name.c_str()), 0);
    char token[TOKEN_BUFFER_SIZE];
    reader.getToken(token);
    EXPECT_STREQ(token, "splitafter");
    EXPECT_EQ(reader.getCurrentLine(), 2);
    reader.getToken(token);
    EXPECT_STREQ(token, "quoted  across");
    EXPECT_EQ(reader.getCurrentLine(), 5);
    reader.getToken(token);
    EXPECT_STREQ(token, "end");
    EXPECT_EQ(reader.eof(), 1);
    EXPECT_EQ(reader.getCurrentLine(), 6);
}

TEST_F(TokenFileTest, FailedOpenLeavesTheReaderClosed)
{
    Open("held before");
    reader.close();
    EXPECT_EQ(reader.open("/nonexistent/token/file.txt"), -1);
    // Nothing is held: no call reaches a closed stream.
    EXPECT_EQ(reader.eof(), 1);
    EXPECT_EQ(Token(), "");
    EXPECT_EQ(Line(), "");
    EXPECT_EQ(reader.getInt(), 0);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(reader.close(), 0);
    EXPECT_EQ(reader.eof(), 1);
}

TEST_F(TokenFileTest, OneReaderReadsShortAndLongTextsInTurn)
{
    // Numbered tokens past the 64 KiB a block holds, read after and before a
    // short text by the same reader.
    std::string longText;
    std::vector<std::string> longTokens;
    for (int i = 0; longText.size() < 150 * 1024; ++i) {
        longTokens.push_back("t" + std::to_string(i));
        longText += longTokens.back() + (i % 10 == 9 ? "\r\n" : " ");
    }
    Open("short text");
    EXPECT_EQ(AllTokens(), (std::vector<std::string>{"short", "text"}));
    Open(longText);
    EXPECT_EQ(Token(), longTokens[0]);

    // A reader that read a short text takes over the long one's unread
    // block.
    const std::string shortText = "a b";
    tokenFile copy;
    copy.open(new CMemFile(static_cast<const void*>(shortText.data()), static_cast<uint32_t>(shortText.size())));
    char token[TOKEN_BUFFER_SIZE];
    copy.getToken(token);
    copy.close();
    copy = reader;
    std::vector<std::string> copied;
    while (!copy.eof()) {
        copy.getToken(token);
        copied.push_back(token);
    }
    EXPECT_EQ(copied, std::vector<std::string>(longTokens.begin() + 1, longTokens.end()));
    EXPECT_EQ(copy.getCurrentLine(), 1 + 2 * static_cast<int>(longTokens.size() / 10));
    copy.open(new CMemFile());  // the long text's stream is the original's to close

    std::vector<std::string> rest = AllTokens();
    EXPECT_EQ(rest, copied);
    Open("short again");
    EXPECT_EQ(AllTokens(), (std::vector<std::string>{"short", "again"}));
}

TEST_F(TokenFileTest, CopyReadsOnFromWhereTheOriginalStood)
{
    Open("one two three");
    EXPECT_EQ(Token(), "one");
    {
        tokenFile copy(reader);
        char token[TOKEN_BUFFER_SIZE];
        copy.getToken(token);
        EXPECT_STREQ(token, "two");
        EXPECT_EQ(copy.eof(), 0);
        copy.getToken(token);
        EXPECT_STREQ(token, "three");
        EXPECT_EQ(copy.eof(), 1);

        tokenFile assigned;
        assigned = reader;
        assigned.getToken(token);
        EXPECT_STREQ(token, "two");
        // The copies share the one stream, which the original closes: each
        // copy takes a stream of its own to close (open closes nothing).
        copy.open(new CMemFile());
        assigned.open(new CMemFile());
    }
    EXPECT_EQ(Token(), "two");
    EXPECT_EQ(Token(), "three");
    EXPECT_EQ(reader.eof(), 1);
}

}  // namespace
