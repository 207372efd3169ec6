// The token reader: one byte at a time through a CFile.
#include "text/tokenFile.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/CFile.h"

namespace {

enum { kMaxChars = TOKEN_BUFFER_SIZE - 1 };

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of a decimal number: leading blanks, a sign, then digits up to
// the first other character; 0 without digits.
int32_t DecimalValue(const char* text)
{
    while (IsBlank(*text))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > static_cast<long long>(INT32_MAX) + 1)
            value = static_cast<long long>(INT32_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

}  // namespace

void defaultTokenError(const char* format, ...)
{
    char message[500];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    std::printf("%s", message);
    std::exit(-1);
}

tokenFile::tokenFile()
    : currentLine(0), file(nullptr), fileLength(0), resource(nullptr), ungetBuffer(), errorFunction(defaultTokenError)
{
}

tokenFile::~tokenFile()
{
    close();
}

int tokenFile::open(const char* name)
{
    if (resource == nullptr) {
        file = new CFile();
        if (!file->Open(name, CFile::modeRead | CFile::shareDenyNone))
            return -1;
    }
    return open(file);
}

int tokenFile::open(CFile* stream)
{
    if (stream == nullptr)
        return -1;
    file = stream;
    fileLength = stream->GetLength();
    currentLine = 1;
    ungetBuffer[0] = '\0';
    return 0;
}

int tokenFile::close()
{
    delete file;
    file = nullptr;
    return 0;
}

int tokenFile::eof()
{
    if (file == nullptr)
        return 1;
    return file->GetPosition() == fileLength ? 1 : 0;
}

int tokenFile::readByte()
{
    unsigned char c;
    if (file == nullptr || file->Read(&c, 1) != 1)
        return kEnd;
    return c;
}

void tokenFile::stepBack()
{
    file->Seek(static_cast<int32_t>(file->GetPosition() - 1), CFile::begin);
}

char tokenFile::towhite(char c)
{
    if (c == '\r' || c == '\n')
        ++currentLine;
    if (c == '\r' || c == '\n' || c == '\t')
        return ' ';
    return c;
}

void tokenFile::stripWhiteSpace()
{
    for (;;) {
        const int c = readByte();
        if (c == kEnd)
            return;
        const char white = towhite(static_cast<char>(c));
        if (white != ' ' && white != ',') {
            stepBack();
            return;
        }
    }
}

void tokenFile::findNextLine()
{
    int c;
    do
        c = readByte();
    while (c != kEnd && c != '\n');
    ++currentLine;
}

void tokenFile::getToken(char* token)
{
    if (ungetBuffer[0] != '\0') {
        std::strcpy(token, ungetBuffer);
        ungetBuffer[0] = '\0';
        return;
    }
    int stored = 0;
    token[0] = '\0';
    stripWhiteSpace();
    bool quoted = false;
    while (stored < kMaxChars) {
        const int byte = readByte();
        if (byte == kEnd)
            break;
        const char c = towhite(static_cast<char>(byte));
        if (c == '"') {
            quoted = !quoted;
            if (!quoted)
                break;  // a closing quote ends the token
            continue;
        }
        if (!quoted) {
            if (c == ' ' || c == ',')
                break;
            if (c == '/') {
                const int next = readByte();
                if (next == kEnd)
                    break;
                if (towhite(static_cast<char>(next)) == '/') {
                    // A comment: the token goes on after it.
                    findNextLine();
                    stripWhiteSpace();
                } else {
                    stepBack();
                }
                continue;
            }
            if (c == '=' || c == '+') {
                if (stored == 0)
                    token[stored++] = c;
                else
                    stepBack();
                break;
            }
        }
        token[stored++] = c;
    }
    token[stored] = '\0';
}

void tokenFile::ungetToken(const char* token)
{
    std::strncpy(ungetBuffer, token != nullptr ? token : "", kMaxChars);
    ungetBuffer[kMaxChars] = '\0';
}

int32_t tokenFile::getInt()
{
    char token[TOKEN_BUFFER_SIZE];
    getToken(token);
    for (const char* p = token; *p != '\0'; ++p)
        if ((*p < '0' || *p > '9') && *p != '-')
            errorFunction("Line %d:  Expecting number, found [%s].\n", currentLine, token);
    return DecimalValue(token);
}

void tokenFile::getLine(char* line)
{
    int stored = 0;
    while (stored < kMaxChars) {
        const int c = readByte();
        if (c == kEnd || c == 255)
            break;
        if (c == '\n') {
            ++currentLine;
            break;
        }
        if (c == '\r') {
            const int next = readByte();
            if (next == kEnd)
                break;
            if (next != '\n')
                stepBack();
            ++currentLine;
            break;
        }
        line[stored++] = static_cast<char>(c);
    }
    line[stored] = '\0';
}

void tokenFile::setTokenErrorFunction(tokenErrorFunction function)
{
    errorFunction = function != nullptr ? function : defaultTokenError;
}

void tokenFile::setDataResource(dataResource* newResource)
{
    resource = newResource;
}
