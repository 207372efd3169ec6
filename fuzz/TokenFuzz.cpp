// Fuzz target: the token reader over arbitrary text. The first byte picks
// the mix of reads (tokens, numbers, lines, pushed-back tokens); the rest is
// the text. Buffers are exactly TOKEN_BUFFER_SIZE bytes on the heap, so a
// token or line that overruns its buffer is caught.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/CMemFile.h"
#include "text/tokenFile.h"

namespace {

void QuietTokenError(const char*, ...)
{}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 1 << 16)
        return 0;
    const unsigned mix = data[0];
    tokenFile tokens;
    tokens.setTokenErrorFunction(QuietTokenError);
    tokens.open(new CMemFile(static_cast<const void*>(data + 1), static_cast<uint32_t>(size - 1)));
    std::vector<char> buffer(TOKEN_BUFFER_SIZE);
    int lastLine = tokens.getCurrentLine();
    // Every read consumes at least one byte or ends the text, so the bound
    // only guards against a reader that stops moving.
    for (size_t step = 0; !tokens.eof() && step < 4 * size + 16; ++step) {
        switch ((mix >> (2 * (step % 4))) & 3) {
        case 0:
            tokens.getToken(buffer.data());
            break;
        case 1:
            tokens.getInt();
            break;
        case 2:
            tokens.getLine(buffer.data());
            break;
        case 3:
            tokens.getToken(buffer.data());
            tokens.ungetToken(buffer.data());
            tokens.getToken(buffer.data());
            break;
        }
        if (std::strlen(buffer.data()) >= TOKEN_BUFFER_SIZE || tokens.getCurrentLine() < lastLine)
            __builtin_trap();
        lastLine = tokens.getCurrentLine();
    }
    tokens.close();
    // A closed reader is at its end and reads nothing.
    if (!tokens.eof())
        __builtin_trap();
    tokens.getToken(buffer.data());
    return 0;
}
