// The terminal dialog and the Win32 command-line splitting of the POSIX
// front end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "TerminalDialog.h"
#include "WindowsCommandLine.h"

namespace
{

// Runs the dialog on `input` through a pipe; returns its result and what it
// wrote.
int RunDialogOn(const std::string& input, std::string& shown)
{
    int in[2];
    int out[2];
    // Set-up failures return values that no case expects, so they cannot pass for an answer.
    if (pipe(in) != 0 || pipe(out) != 0)
        return -100;
    // All input is written before the dialog reads any, so it has to fit in the pipe's buffer.
    if (write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        return -101;
    // With the write end closed, the empty input reads as end of file instead of blocking.
    close(in[1]);

    TerminalDialog dialog(in[0], out[1]);
    const int result = dialog.DoModal();
    close(in[0]);
    // The loop below ends when read returns 0, which needs this write end closed first.
    close(out[1]);

    char buffer[512];
    ssize_t got;
    shown.clear();
    while ((got = read(out[0], buffer, sizeof(buffer))) > 0)
        shown.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    return result;
}

TEST(TerminalDialog, EnterMeansYesEverythingElseMeansNo)
{
    const struct
    {
        const char* name;
        std::string input;
        // 1 is yes and 2 is no. The first byte decides: "\n\x1b" gives 1, "\x1b\n" gives 2.
        int result;
    } cases[] = {
        {"Enter", "\n", 1},
        {"carriage return", "\r", 1},
        {"Enter after more input", "\n\x1b", 1},
        {"Escape", "\x1b", 2},
        {"Escape then Enter", "\x1b\n", 2},
        {"end of input", "", 2},
        {"y", "y\n", 2},
        {"Ctrl-C", "\x03", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string shown;
        EXPECT_EQ(RunDialogOn(c.input, shown), c.result);
        EXPECT_NE(shown.find("DO YOU WANT TO DELETE SAVED IMAGES?"), std::string::npos);
        EXPECT_NE(shown.find("YES"), std::string::npos);
        EXPECT_NE(shown.find("NO"), std::string::npos);
    }
}

TEST(WindowsCommandLine, SplitsWordsAsWin32ProgramsDo)
{
    const struct
    {
        const char* line;
        // Quotes group blanks and are dropped, and an empty pair still makes a word. Backslashes
        // are halved only before a quote: the three in a\\\"b leave one and a literal quote, the
        // two in c\\"d e" leave one and open a quoted part, while \\server keeps both.
        std::vector<std::string> words;
    } cases[] = {
        {R"( C:\WINDOWS\IsUninst.exe -f"C:\Windows\TinGarden.isu " )",
         {R"(C:\WINDOWS\IsUninst.exe)", R"(-fC:\Windows\TinGarden.isu )"}},
        {R"("C:\Program Files\a.exe" one	two)", {R"(C:\Program Files\a.exe)", "one", "two"}},
        {R"(a.exe "with blanks" x"y z"w)", {"a.exe", "with blanks", "xy zw"}},
        {R"(a.exe \\server\share a\\\"b c\\"d e")", {"a.exe", R"(\\server\share)", R"(a\"b)", R"(c\d e)"}},
        {"a.exe \"\"", {"a.exe", ""}},
        {"", {}},
        {" \t ", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitWindowsCommandLine(c.line), c.words);
    }
}

}  // namespace
