// Win32 command-line splitting for starting programs on POSIX machines.
#include "WindowsCommandLine.h"

namespace
{

// Moves one pointer through the text: SplitWindowsCommandLine skips blanks, then a reader appends
// one word and returns where it stopped, at a blank outside quotes or the final NUL. The program
// word has its own reader because a backslash there never escapes a quote. An unclosed quote takes
// in the rest of the text, blanks included.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The program word: quotes group, backslashes are path separators.
const char* ReadProgramWord(const char* p, std::string& word)
{
    bool quoted = false;
    for (; *p != '\0' && (quoted || !IsBlank(*p)); ++p)
    {
        if (*p == '"')
            quoted = !quoted;
        else
            word += *p;
    }
    return p;
}

const char* ReadArgumentWord(const char* p, std::string& word)
{
    bool quoted = false;
    while (*p != '\0' && (quoted || !IsBlank(*p)))
    {
        if (*p == '\\')
        {
            std::size_t backslashes = 0;
            while (*p == '\\')
            {
                ++backslashes;
                ++p;
            }
            if (*p == '"')
            {
                // Three backslashes and a quote give one backslash and a literal quote; after two,
                // the quote stays unread and the next pass toggles quoting.
                word.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1)
                {
                    word += '"';
                    ++p;
                }
            }
            else
            {
                word.append(backslashes, '\\');
            }
            continue;
        }
        if (*p == '"')
            quoted = !quoted;
        else
            word += *p;
        ++p;
    }
    return p;
}

}  // namespace

std::vector<std::string> SplitWindowsCommandLine(const char* commandLine)
{
    std::vector<std::string> words;
    const char* p = commandLine;
    while (IsBlank(*p))
        ++p;
    if (*p == '\0')
        return words;

    std::string program;
    p = ReadProgramWord(p, program);
    words.push_back(program);

    for (;;)
    {
        while (IsBlank(*p))
            ++p;
        if (*p == '\0')
            break;
        std::string word;
        p = ReadArgumentWord(p, word);
        // A bare pair of quotes still adds a word, an empty one.
        words.push_back(word);
    }
    return words;
}
