// The token reader: blocks of the stream scanned in memory.
#include "text/tokenFile.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/CFile.h"

namespace {

enum { kMaxChars = TOKEN_BUFFER_SIZE - 1 };

// What each byte is to a token outside quotes: stored, a byte with rules of
// its own, a blank (blank, comma, tab) or a line end. Blanks and line ends
// are the classes from kBlank on, and a line end's is odd.
enum { kStored = 0, kRule = 1, kBlank = 2, kLineEnd = 3 };
struct ByteClasses {
    unsigned char of[256];
    ByteClasses()
    {
        for (int c = 0; c < 256; ++c)
            of[c] = kStored;
        for (unsigned char c : {' ', ',', '\t'})
            of[c] = kBlank;
        for (unsigned char c : {'\r', '\n'})
            of[c] = kLineEnd;
        for (unsigned char c : {'"', '/', '=', '+'})
            of[c] = kRule;
    }
};
const ByteClasses kClasses;

// The bytes a token stores unchanged, a flag per byte: outside quotes the
// kStored bytes, inside quotes all but line ends, tabs and quotes.
struct PlainBytes {
    bool stored[256];
    explicit PlainBytes(const ByteClasses& classes)
    {
        for (int c = 0; c < 256; ++c)
            stored[c] = classes.of[c] == kStored;
    }
    explicit PlainBytes(const char* special)
    {
        for (int c = 0; c < 256; ++c)
            stored[c] = std::strchr(special, c) == nullptr || c == 0;
    }
};
const PlainBytes kPlain(kClasses);
const PlainBytes kQuotedPlain("\r\n\t\"");

// Passes blanks, commas, tabs and line ends in bytes [next, filled),
// counting the line ends into `lines`; returns where it stopped. The
// sentinel at `filled` ends the loop.
inline uint32_t SkipBlanks(const unsigned char* bytes, uint32_t next, uint32_t filled, int32_t& lines)
{
    if (next >= filled)
        return next;  // and there may be no block yet
    for (unsigned int kind; (kind = kClasses.of[bytes[next]]) >= kBlank; ++next)
        lines += static_cast<int32_t>(kind & 1);
    return next;
}

// Where the stored bytes from `first` end: the first byte that is not
// kStored (the sentinel at the latest), or first + kMaxChars (or up to 3
// more), past which no token reaches: a long run of stored bytes is not
// scanned to its end again and again. Four bytes a round, the bound checked
// once a round; a byte is only looked at after the ones before it were
// stored, so never past the sentinel.
inline uint32_t StoredRunEnd(const unsigned char* bytes, uint32_t first)
{
    const unsigned char* const classOf = kClasses.of;
    uint32_t next = first;
    for (; next - first < static_cast<uint32_t>(kMaxChars); next += 4) {
        if (classOf[bytes[next]] != kStored)
            return next;
        if (classOf[bytes[next + 1]] != kStored)
            return next + 1;
        if (classOf[bytes[next + 2]] != kStored)
            return next + 2;
        if (classOf[bytes[next + 3]] != kStored)
            return next + 3;
    }
    return next;
}

// Copies a token's n bytes from the block to the caller's buffer. Up to 16
// bytes move as one block of 16 when `roomy`: the buffer (at least
// TOKEN_BUFFER_SIZE bytes) holds 16 bytes from there on, as the block always
// does. A token is short, and a memcpy call costs more than the copy. Bytes
// past the n lie after the token's end and are overwritten or ignored.
inline void CopyTokenBytes(char* to, const unsigned char* from, uint32_t n, bool roomy)
{
    if (n == 0)
        return;  // and no block may exist yet
    if (n <= 16 && roomy) {
        unsigned char chunk[16];
        std::memcpy(chunk, from, 16);
        std::memcpy(to, chunk, 16);
        return;
    }
    std::memcpy(to, from, n);
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The value of a decimal number: leading blanks, a sign, then digits up to
// the first other character, where `end` is left; 0 without digits.
int32_t DecimalValue(const char* text, const char*& end)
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
    end = text;
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

// The value of a token of bytes [from, to) that is a minus or none and 1 to 9
// digits; false for any other token, which the general rules read.
inline bool PlainNumber(const unsigned char* from, const unsigned char* to, int32_t& value)
{
    const bool negative = *from == '-';
    from += negative ? 1 : 0;
    if (from == to || to - from > 9)
        return false;
    int32_t magnitude = 0;
    for (; from < to; ++from) {
        const unsigned int digit = static_cast<unsigned int>(*from) - '0';
        if (digit > 9)
            return false;
        magnitude = magnitude * 10 + static_cast<int32_t>(digit);
    }
    value = negative ? -magnitude : magnitude;
    return true;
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
    : currentLine(0), file(nullptr), fileLength(0), resource(nullptr), ungetBuffer(),
      errorFunction(defaultTokenError), block_(nullptr), blockNext_(0), blockFilled_(0), blockEnd_(0)
{
}

tokenFile::tokenFile(const tokenFile& other)
    : currentLine(other.currentLine), file(other.file), fileLength(other.fileLength),
      resource(other.resource), ungetBuffer(), errorFunction(other.errorFunction), block_(nullptr),
      blockNext_(0), blockFilled_(0), blockEnd_(0)
{
    std::memcpy(ungetBuffer, other.ungetBuffer, sizeof ungetBuffer);
    CopyBlockFrom(other);
}

tokenFile& tokenFile::operator=(const tokenFile& other)
{
    if (this == &other)
        return *this;
    currentLine = other.currentLine;
    file = other.file;
    fileLength = other.fileLength;
    resource = other.resource;
    std::memcpy(ungetBuffer, other.ungetBuffer, sizeof ungetBuffer);
    errorFunction = other.errorFunction;
    CopyBlockFrom(other);
    return *this;
}

tokenFile::~tokenFile()
{
    close();
    delete[] block_;
}

// Takes over the other reader's unread bytes and position. Only the part of
// its block that is still to be scanned (plus the byte before, which a step
// back may need) is copied.
void tokenFile::CopyBlockFrom(const tokenFile& other)
{
    const uint32_t keepFrom = other.blockNext_ > 0 ? other.blockNext_ - 1 : 0;
    const uint32_t bytes = other.blockFilled_ - keepFrom;
    if (bytes > 0 && block_ == nullptr)
        block_ = NewBlock();
    if (bytes > 0) {
        std::memcpy(block_, other.block_ + keepFrom, bytes);
        block_[bytes] = kSentinel;
    }
    blockNext_ = other.blockNext_ - keepFrom;
    blockFilled_ = bytes;
    blockEnd_ = other.blockEnd_;
}

// Zeroed, so that a copy of a short token (see CopyTokenBytes) that takes
// in bytes past the ones read copies set bytes; 16 bytes longer than a
// block, for the sentinel after the bytes read and such a copy from it.
unsigned char* tokenFile::NewBlock()
{
    return new unsigned char[kBlockSize + 16]();
}

void tokenFile::DropBlock()
{
    blockNext_ = 0;
    blockFilled_ = 0;
    blockEnd_ = 0;
}

int tokenFile::open(const char* name)
{
    if (resource == nullptr) {
        CFile* opened = new CFile();
        if (!opened->Open(name, CFile::modeRead | CFile::shareDenyNone)) {
            // Nothing unopened stays held: the reader is closed.
            delete opened;
            file = nullptr;
            DropBlock();
            return -1;
        }
        file = opened;
    }
    return open(file);
}

int tokenFile::open(CFile* stream)
{
    if (stream == nullptr)
        return -1;
    // Reopening the held stream goes on from where this reader stands, not
    // from the stream's position, which runs ahead by the unread block.
    const uint32_t start = stream == file ? blockEnd_ - (blockFilled_ - blockNext_) : stream->GetPosition();
    file = stream;
    fileLength = stream->GetLength();
    currentLine = 1;
    ungetBuffer[0] = '\0';
    DropBlock();
    blockEnd_ = start;
    return 0;
}

int tokenFile::close()
{
    delete file;
    file = nullptr;
    DropBlock();
    return 0;
}

// Takes the next block and returns its first byte. The stream is put back
// where the last block ended when it stands elsewhere (a copy of this reader
// read from it). A read that delivers nothing is the end of the text.
int tokenFile::ReadBlock()
{
    if (file == nullptr)
        return kEnd;
    if (block_ == nullptr)
        block_ = NewBlock();
    if (file->GetPosition() != blockEnd_)
        file->Seek(static_cast<int32_t>(blockEnd_), CFile::begin);
    const uint32_t got = file->Read(block_, kBlockSize);
    block_[got] = kSentinel;
    blockNext_ = 0;
    blockFilled_ = got;
    blockEnd_ += got;
    if (got == 0)
        return kEnd;
    return block_[blockNext_++];
}

inline char tokenFile::towhite(char c)
{
    if (c == '\r' || c == '\n')
        ++currentLine;
    if (c == '\r' || c == '\n' || c == '\t')
        return ' ';
    return c;
}

inline void tokenFile::stripWhiteSpace()
{
    for (;;) {
        // Blanks, commas, tabs and line ends in the block are passed over at
        // once; the edge of the block takes the byte-by-byte path below.
        int32_t lines = currentLine;
        blockNext_ = SkipBlanks(block_, blockNext_, blockFilled_, lines);
        currentLine = lines;
        if (blockNext_ < blockFilled_)
            return;
        const int c = ReadByte();
        if (c == kEnd)
            return;
        const char white = towhite(static_cast<char>(c));
        if (white != ' ' && white != ',') {
            StepBack();
            return;
        }
    }
}

void tokenFile::findNextLine()
{
    for (;;) {
        const unsigned char* from = block_ + blockNext_;
        const void* lineFeed =
            blockNext_ < blockFilled_ ? std::memchr(from, '\n', blockFilled_ - blockNext_) : nullptr;
        if (lineFeed != nullptr) {
            blockNext_ += static_cast<uint32_t>(static_cast<const unsigned char*>(lineFeed) - from) + 1;
            break;
        }
        blockNext_ = blockFilled_;
        if (ReadByte() == '\n' || blockNext_ == 0)
            break;  // a line feed first in the next block, or the end
    }
    ++currentLine;
}

// Most tokens are stored bytes after blanks and line ends, ended by a
// blank or a line end, '=' or '+', all inside the block: this finds such a
// token from the reader's position without consuming anything. Anything
// else (a quote or a slash, the block's edge, a token of 119 bytes) returns
// false, for the general rules.
inline bool tokenFile::FindPlainToken(PlainToken& plain) const
{
    const unsigned char* const bytes = block_;
    const uint32_t filled = blockFilled_;
    int32_t lines = 0;
    const uint32_t first = SkipBlanks(bytes, blockNext_, filled, lines);
    if (first >= filled || kClasses.of[bytes[first]] == kRule)
        return false;
    const uint32_t end = StoredRunEnd(bytes, first);
    if (end >= filled || end - first >= static_cast<uint32_t>(kMaxChars))
        return false;
    const unsigned char last = bytes[end];
    const unsigned int kind = kClasses.of[last];
    uint32_t after = end + 1;  // the byte that ends the token is passed
    if (kind == kRule) {
        if (last != '=' && last != '+')
            return false;
        after = end;  // '=' and '+' are tokens of their own, read next
    }
    plain.first = first;
    plain.end = end;
    plain.after = after;
    plain.lines = lines + static_cast<int32_t>(kind == kLineEnd);
    return true;
}

inline void tokenFile::Consume(const PlainToken& plain)
{
    blockNext_ = plain.after;
    currentLine += plain.lines;
}

void tokenFile::getToken(char* token)
{
    PlainToken plain;
    if (ungetBuffer[0] == '\0' && FindPlainToken(plain)) {
        const uint32_t length = plain.end - plain.first;
        CopyTokenBytes(token, block_ + plain.first, length, true);
        token[length] = '\0';
        Consume(plain);
        return;
    }
    ReadTokenByRules(token);
}

// The unread token, or the next token by the general rules.
void tokenFile::ReadTokenByRules(char* token)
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
        // Bytes stored as they are (most of a token) are found in the block
        // and copied at once; the rest take the byte-by-byte rules below.
        const bool* plain = quoted ? kQuotedPlain.stored : kPlain.stored;
        const unsigned char* const bytes = block_;
        const uint32_t first = blockNext_;
        const uint32_t room = static_cast<uint32_t>(kMaxChars - stored);
        const uint32_t last = blockFilled_ - first < room ? blockFilled_ : first + room;
        uint32_t next = first;
        while (next < last && plain[bytes[next]])
            ++next;
        CopyTokenBytes(token + stored, bytes + first, next - first, stored + 16 <= TOKEN_BUFFER_SIZE);
        stored += static_cast<int>(next - first);
        blockNext_ = next;
        if (stored == kMaxChars)
            break;
        const int byte = ReadByte();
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
                const int after = ReadByte();
                if (after == kEnd)
                    break;
                if (towhite(static_cast<char>(after)) == '/') {
                    // A comment: the token goes on after it.
                    findNextLine();
                    stripWhiteSpace();
                } else {
                    StepBack();
                }
                continue;
            }
            if (c == '=' || c == '+') {
                if (stored == 0)
                    token[stored++] = c;
                else
                    StepBack();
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
    // The usual number is read in place, without a copy of its token.
    PlainToken plain;
    int32_t number = 0;
    if (ungetBuffer[0] == '\0' && FindPlainToken(plain) &&
        PlainNumber(block_ + plain.first, block_ + plain.end, number)) {
        Consume(plain);
        return number;
    }
    char token[TOKEN_BUFFER_SIZE];
    getToken(token);
    // The usual number, digits after an optional minus, is read whole and
    // has nothing to report.
    const char* end = token;
    const int32_t value = DecimalValue(token, end);
    if (*end == '\0' && (token[0] == '-' || (token[0] >= '0' && token[0] <= '9') || token[0] == '\0'))
        return value;
    for (const char* p = token; *p != '\0'; ++p)
        if ((*p < '0' || *p > '9') && *p != '-')
            errorFunction("Line %d:  Expecting number, found [%s].\n", currentLine, token);
    return value;
}

void tokenFile::getLine(char* line)
{
    int stored = 0;
    while (stored < kMaxChars) {
        const int c = ReadByte();
        if (c == kEnd || c == 255)
            break;
        if (c == '\n') {
            ++currentLine;
            break;
        }
        if (c == '\r') {
            const int after = ReadByte();
            if (after == kEnd)
                break;
            if (after != '\n')
                StepBack();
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
