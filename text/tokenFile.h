/// \file
/// A reader of text files as tokens, integers and raw lines, with a line
/// counter for messages.
///
/// Tokens are separated by blanks, tabs, line ends and commas; `//` starts a
/// comment that runs to the end of the line (a comment directly after a token
/// joins it with the next one); double quotes group text, separators
/// included; `=` and `+` are tokens of their own. A token or a line holds at
/// most 119 characters: callers pass buffers of at least 120 bytes
/// (TOKEN_BUFFER_SIZE). A longer token is split, and the rest comes back from
/// the next call.
///
/// The reader takes its stream in blocks of 64 KiB and scans tokens in
/// memory, so a byte costs no call into the stream. Any CFile works: a disk
/// file, a CMemFile or a data-drive PLDataFile. While it reads, the stream's
/// own position runs ahead of the reader's by what the block still holds;
/// eof answers for the reader's position. Before taking a block the reader
/// puts the stream back where its last block ended, so two copies of a reader
/// (which share one stream) each read on from their own position.
///
/// Line counting: every carriage return and every line feed that a token read
/// passes counts once (a CR LF pair counts twice), while a line end skipped
/// after a comment or read by getLine counts once.
///
/// A malformed number is reported to the error function; the default one
/// prints the message to standard output and ends the process with status -1.
///
/// Where the behaviour is a choice of this library, docs/behaviour.md says
/// what it does.
#pragma once

#include <cstdint>

#include "core/PLExport.h"

class CFile;
class dataResource;

/// Receives a format text with %-placeholders, then the values for them.
typedef void (*tokenErrorFunction)(const char* format, ...);

/// Bytes of every token and line buffer: 119 characters and the NUL.
enum { TOKEN_BUFFER_SIZE = 120 };

/// The default error function: prints the formatted report (at most 499
/// characters) to standard output and ends the process with status -1.
/// \param format printf format of the report
/// \param ... the values for `format`
PALLAS_API void defaultTokenError(const char* format, ...);

/// Reads a text file as tokens, integers and raw lines, counting lines for
/// messages.
class PALLAS_API tokenFile {
public:
    /// A closed reader: line 0, the default error function.
    tokenFile();
    /// Closes the held stream.
    ~tokenFile();
    /// Copies share one stream: only one of them may close it. A copy has its
    /// own copy of the block read so far.
    /// \param other copied
    tokenFile(const tokenFile& other);
    /// As the copy constructor: the stream is shared, not closed.
    /// \param other copied
    /// \return this reader
    tokenFile& operator=(const tokenFile& other);

    /// Opens a disk file for reading (others may read and write meanwhile)
    /// and starts at line 1. A stream held before is not closed: close first.
    /// \param name the file's path
    /// \return PL_TOKEN_OPEN_OK (0), or PL_TOKEN_OPEN_FAILED (-1) when it
    ///         cannot be opened
    int open(const char* name);
    /// Reads from `stream` at its current position and starts at line 1. A
    /// stream held before is not closed: close first.
    /// \param stream an open stream, created with `new`; the tokenFile owns
    ///        it from now on and deletes it in close
    /// \return 0, or -1 for a null stream
    int open(CFile* stream);
    /// Deletes the held stream, which closes it; nothing without one.
    /// \return 0
    int close();
    /// \return 1 when the reader's position has reached the stream's length
    ///         at open (and without a stream), else 0; a pushed-back token
    ///         does not count
    int eof() const
    {
        return file == nullptr || blockEnd_ - (blockFilled_ - blockNext_) == fileLength ? 1 : 0;
    }

    /// Reads the next token, or takes the pushed-back one.
    /// \param[out] token receives it, NUL-terminated; at least
    ///        TOKEN_BUFFER_SIZE bytes. The empty string when nothing was left
    ///        (or for a quoted empty token).
    void getToken(char* token);
    /// Pushes one token back for the next getToken; a second call replaces
    /// the first.
    /// \param token copied (at most 119 characters)
    void ungetToken(const char* token);
    /// Reads a token as a decimal integer. Each character that is neither a
    /// digit nor `-` is reported to the error function.
    /// \return the value of the token's leading number; 0 when it has none
    int32_t getInt();
    /// Reads raw characters up to the end of the line, which is passed over.
    /// \param[out] line receives them, NUL-terminated; at least
    ///        TOKEN_BUFFER_SIZE bytes (a longer line goes on at the next call)
    void getLine(char* line);
    /// \return the line counter: 0 before open, 1 at the start of a text
    int getCurrentLine() const { return currentLine; }

    /// \param function receives the reports of malformed numbers; null
    ///        restores defaultTokenError
    void setTokenErrorFunction(tokenErrorFunction function);
    /// Binds a data resource; open(const char*) then opens no disk file.
    /// \param resource not owned; null unbinds
    void setDataResource(dataResource* resource);

private:
    enum { kEnd = -1, kBlockSize = 64 * 1024 };
    // Follows the bytes read in the block: a quote, which no token scan
    // passes without a look.
    static const unsigned char kSentinel = '"';

    // The next byte of the text, or kEnd.
    int ReadByte()
    {
        if (blockNext_ < blockFilled_)
            return block_[blockNext_++];
        return ReadBlock();
    }
    int ReadBlock();
    void StepBack() { --blockNext_; }
    static unsigned char* NewBlock();
    void DropBlock();
    void CopyBlockFrom(const tokenFile& other);
    char towhite(char c);
    void stripWhiteSpace();
    // The usual token: bytes [first, end) of the block, after which the
    // reader goes on at `after`, having passed `lines` line ends.
    struct PlainToken {
        uint32_t first;
        uint32_t end;
        uint32_t after;
        int32_t lines;
    };
    bool FindPlainToken(PlainToken& plain) const;
    void Consume(const PlainToken& plain);
    void ReadTokenByRules(char* token);
    void findNextLine();

    int32_t currentLine;
    CFile* file;
    uint32_t fileLength;
    dataResource* resource;
    char ungetBuffer[TOKEN_BUFFER_SIZE];
    tokenErrorFunction errorFunction;

    // The block read ahead: bytes [blockNext_, blockFilled_) are still to be
    // scanned, and the stream position just after them is blockEnd_;
    // block_[blockFilled_] is kSentinel, and 15 more bytes follow it.
    unsigned char* block_;
    uint32_t blockNext_;
    uint32_t blockFilled_;
    uint32_t blockEnd_;
};
