// The animation text read for `pallas anim import`, with the words that the
// library's import skips told to the user.
//
// Lines. The import tells of a skipped word with the token reader's line
// count after the word, which has already counted a line end that ended the
// word, and counts a CR LF pair as two. The reader is therefore given the
// text with a blank before every line end and CR LF as blank LF: a blank is a
// separator like a line end, so outside quotes the tokens are the same, and
// the count after a word is its own line. Inside quotes a line end is a
// blank (CR LF two), so a text with a quote is read as it is and its lines
// are the reader's count.
#include "import/TextImport.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/Inputs.h"
#include "PallasCore.h"
#include "common/Tool.h"

namespace pallas {

namespace {

// A malformed number in the text. The handler has no way back but to
// return, so it keeps the first message and the import goes on to its end;
// the command then reports the message as its error and writes nothing.
std::string tokenErrorMessage;

void KeepTokenError(const char* format, ...)
{
    if (!tokenErrorMessage.empty())
        return;
    char message[500];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    tokenErrorMessage = message;
    while (!tokenErrorMessage.empty() && tokenErrorMessage.back() == '\n')
        tokenErrorMessage.pop_back();
}

struct SkippedWord {
    std::string word;
    int line;
};

void KeepSkippedWord(void* context, const char* token, int line)
{
    static_cast<std::vector<SkippedWord>*>(context)->push_back({token, line});
}

// The text with a blank before each line end (see the top of this file).
std::vector<unsigned char> WithBlanksBeforeLineEnds(const std::vector<unsigned char>& text)
{
    std::vector<unsigned char> out;
    out.reserve(text.size() + text.size() / 16 + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;  // the LF that follows ends the line
        if (c == '\r' || c == '\n')
            out.push_back(' ');
        out.push_back(c);
    }
    return out;
}

bool HasQuote(const std::vector<unsigned char>& text)
{
    for (unsigned char c : text)
        if (c == '"')
            return true;
    return false;
}

}  // namespace

void ImportAnimationText(const std::string& input, PLAnimation& animation, bool strict)
{
    const std::vector<unsigned char> original = ReadInput(input);
    const std::vector<unsigned char> text =
        HasQuote(original) ? original : WithBlanksBeforeLineEnds(original);
    if (static_cast<uint64_t>(text.size()) > UINT32_MAX)
        throw ToolError(input + ": too large");
    tokenFile tokens;
    // The reader owns the stream (not the bytes, which outlive it).
    if (tokens.open(new CMemFile(static_cast<const void*>(text.data()),
                                 static_cast<uint32_t>(text.size()))) != PL_TOKEN_OPEN_OK)
        throw ToolError("cannot read " + input);
    tokenErrorMessage.clear();
    tokens.setTokenErrorFunction(KeepTokenError);
    std::vector<SkippedWord> skipped;
    const int imported = animation.ImportWithReport(&tokens, KeepSkippedWord, &skipped);
    tokens.close();
    for (const SkippedWord& s : skipped)
        std::fprintf(stderr, "pallas anim: %s:%d: skipped '%s'\n", input.c_str(), s.line, s.word.c_str());
    if (!tokenErrorMessage.empty())
        throw ToolError(input + ": " + tokenErrorMessage);
    if (!imported)
        throw ToolError(input + ": the text does not begin with ANIMATION");
    if (strict && !skipped.empty())
        throw ToolError(
            Format("%s: %zu word(s) skipped; --strict writes nothing", input.c_str(), skipped.size()));
}

}  // namespace pallas
