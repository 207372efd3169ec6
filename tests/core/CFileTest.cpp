// Disk and memory streams: open modes, positions, buffering, exceptions.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "core/CFile.h"
#include "core/CMemFile.h"

namespace {

// The system's own codes for the failures the tests provoke. (windows.h is
// not included: its GetFileTitle macro would rename CFile's member.)
#if defined(_WIN32)
const long kWriteToReadOnlyHandle = 5;  // ERROR_ACCESS_DENIED
const long kDiskFullCode = 112;         // ERROR_DISK_FULL
#else
const long kWriteToReadOnlyHandle = EBADF;
const long kDiskFullCode = ENOSPC;
#endif

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Spit(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

template <typename F>
CFileException CatchFileException(F f)
{
    try {
        f();
    } catch (const CFileException& e) {
        return e;
    }
    ADD_FAILURE() << "no CFileException thrown";
    return CFileException();
}

}  // namespace

TEST(CFile, OpenFailsWithoutThrowingAndReportsTheCause)
{
    TempDir dir;
    CFile file;
    CFileException error;
    EXPECT_EQ(file.Open(dir.File("missing").c_str(), CFile::modeRead, &error), 0);
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, ENOENT);
    EXPECT_FALSE(file.IsOpen());
    // A directory is not a file.
    EXPECT_EQ(file.Open(dir.Path().string().c_str(), CFile::modeRead), 0);
    EXPECT_EQ(file.Open("", CFile::modeRead), 0);
}

TEST(CFile, NameAndTitleAreTheLastPartOfThePath)
{
    TempDir dir;
    const std::string name = dir.File("shot.01.bmp");  // the system's own separator
    Spit(name, "x");
    CFile file;
    ASSERT_NE(file.Open(name.c_str(), CFile::modeRead), 0);
    EXPECT_STREQ(file.GetFilePath(), name.c_str());
    EXPECT_STREQ(file.GetFileName(), "shot.01.bmp");
    EXPECT_STREQ(file.GetFileTitle(), "shot.01");
}

TEST(CFile, CreateTruncatesAndShareBitsAreIgnored)
{
    TempDir dir;
    const std::string name = dir.File("a.bin");
    Spit(name, "old contents");
    {
        CFile file;
        ASSERT_NE(file.Open(name.c_str(), 0x1042), 0);  // create, read-write, deny none
        EXPECT_EQ(file.GetLength(), 0u);
        file.Write("new", 3);
    }
    EXPECT_EQ(Slurp(name), "new");
    {
        CFile file;
        ASSERT_NE(file.Open(name.c_str(), 0x0042), 0);  // read-write, no truncation
        EXPECT_EQ(file.GetLength(), 3u);
    }
}

TEST(CFile, ReadWriteSeekKeepExactPositionsAcrossTheReadBuffer)
{
    TempDir dir;
    const std::string name = dir.File("b.bin");
    std::string bytes(10000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    Spit(name, bytes);

    CFile file;
    ASSERT_NE(file.Open(name.c_str(), CFile::modeReadWrite), 0);
    char c = 0;
    ASSERT_EQ(file.Read(&c, 1), 1u);  // fills the read buffer
    EXPECT_EQ(c, bytes[0]);
    EXPECT_EQ(file.GetPosition(), 1u);

    // A write inside the buffered range must be seen by the next read.
    file.Seek(10, CFile::begin);
    file.Write("XYZ", 3);
    EXPECT_EQ(file.GetPosition(), 13u);
    file.Seek(-4, CFile::current);
    char four[4];
    ASSERT_EQ(file.Read(four, 4), 4u);
    EXPECT_EQ(std::string(four, 4), std::string(1, bytes[9]) + "XYZ");

    // Reads spanning the buffer's end and large reads stay exact.
    file.Seek(4090, CFile::begin);
    std::vector<char> span(5000);
    ASSERT_EQ(file.Read(span.data(), 5000), 5000u);
    EXPECT_EQ(std::memcmp(span.data(), bytes.data() + 4090, 5000), 0);
    EXPECT_EQ(file.GetPosition(), 9090u);

    // Fewer bytes only at the end of the file.
    EXPECT_EQ(file.Seek(-3, CFile::end), 9997);
    EXPECT_EQ(file.Read(span.data(), 100), 3u);
    EXPECT_EQ(file.Read(span.data(), 100), 0u);

    // Past the end is a valid position; a write there extends the file.
    EXPECT_EQ(file.Seek(10010, CFile::begin), 10010);
    file.Write("E", 1);
    EXPECT_EQ(file.GetLength(), 10011u);
}

TEST(CFile, SetLengthCutsOrZeroExtendsAndFlushWorksInEveryMode)
{
    TempDir dir;
    const std::string name = dir.File("d.bin");
    Spit(name, "abcdef");
    {
        CFile file;
        ASSERT_NE(file.Open(name.c_str(), CFile::modeReadWrite), 0);
        char c = 0;
        ASSERT_EQ(file.Read(&c, 1), 1u);  // the read buffer now holds all six bytes
        file.SetLength(3);
        EXPECT_EQ(file.GetLength(), 3u);
        file.Seek(0, CFile::begin);
        char all[8] = {};
        ASSERT_EQ(file.Read(all, 8), 3u);
        EXPECT_EQ(std::string(all, 3), "abc");

        file.SetLength(5);
        file.Seek(0, CFile::begin);
        ASSERT_EQ(file.Read(all, 8), 5u);
        EXPECT_EQ(std::string(all, 5), std::string("abc\0\0", 5));
        file.Write("Z", 1);  // at the position, not where SetLength left the system's pointer
        EXPECT_NO_THROW(file.Flush());
    }
    EXPECT_EQ(Slurp(name), std::string("abc\0\0Z", 6));

    CFile reader;
    ASSERT_NE(reader.Open(name.c_str(), CFile::modeRead), 0);
    EXPECT_NO_THROW(reader.Flush());
}

// A file longer than 2 GiB (a large archive) opens and is read and written
// up to the largest position Seek reaches; a 32-bit build does that only with
// the system's 64-bit file offsets. The file is sparse: it takes no disk space.
TEST(CFile, FilesLongerThanTwoGibibytesOpenAndAreReadAndWritten)
{
    TempDir dir;
    const std::string name = dir.File("large.bin");
    const uint32_t threeGiB = 0xC0000000u;
    const int32_t nearTwoGiB = 0x7FFFFFF0;
    {
        CFile file;
        ASSERT_NE(file.Open(name.c_str(), CFile::modeCreate | CFile::modeReadWrite), 0);
        file.SetLength(threeGiB);
        EXPECT_EQ(file.Seek(nearTwoGiB, CFile::begin), nearTwoGiB);
        file.Write("mark", 4);
    }
    CFile file;
    ASSERT_NE(file.Open(name.c_str(), CFile::modeRead), 0);
    EXPECT_EQ(file.GetLength(), threeGiB);
    EXPECT_EQ(file.Seek(nearTwoGiB, CFile::begin), nearTwoGiB);
    char mark[4] = {};
    ASSERT_EQ(file.Read(mark, 4), 4u);
    EXPECT_EQ(std::string(mark, 4), "mark");
}

TEST(CFile, SystemFailuresThrowWithTheOsError)
{
    TempDir dir;
    const std::string name = dir.File("c.bin");
    Spit(name, "abc");
    CFile file;
    ASSERT_NE(file.Open(name.c_str(), CFile::modeRead), 0);

    CFileException e = CatchFileException([&] { file.Write("x", 1); });
    EXPECT_EQ(e.m_lOsError, kWriteToReadOnlyHandle);

    e = CatchFileException([&] { file.Seek(-1, CFile::begin); });
    EXPECT_EQ(e.m_cause, CFileException::badSeek);
    EXPECT_EQ(file.GetPosition(), 0u);

    file.Close();
    e = CatchFileException([&] { file.GetPosition(); });
    EXPECT_EQ(e.m_lOsError, PL_ERROR_INVALID_HANDLE);
    EXPECT_EQ(e.m_cause, CFileException::invalidFile);
    file.Close();  // closing twice is harmless
}

TEST(CFileException, ThrowOsErrorCarriesCodeAndName)
{
    try {
        CFileException::ThrowOsError(PL_ERROR_INVALID_HANDLE);
        FAIL();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_lOsError, 6);
        EXPECT_EQ(e.m_cause, CFileException::invalidFile);
        EXPECT_TRUE(e.m_strFileName.IsEmpty());
    }
    try {
        CFileException::ThrowOsError(kDiskFullCode, "disk.drv");
        FAIL();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::diskFull);
        EXPECT_EQ(e.m_strFileName, "disk.drv");
    }
}

// One line of text per exception: the cause, the system's text only when
// the system reported the error (never for the library's own -1 or for the
// closed-stream code 6, which no system text describes), and the file.
TEST(CFileException, DescribeNamesCauseSystemErrorAndFile)
{
    struct Case {
        CFileException error;
        const char* text;
    } cases[] = {
        {CFileException(CFileException::badSeek), "seek outside the file"},
        {CFileException(CFileException::diskFull, -1, "mem.drv"), "disk full: mem.drv"},
        {CFileException(CFileException::accessDenied, 0), "access denied"},
        {CFileException(CFileException::invalidFile, PL_ERROR_INVALID_HANDLE),
         "invalid file (the stream is not open)"},
        {CFileException(99), "unknown file error"},
        {CFileException(-1, -1, "x"), "unknown file error: x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(c.error.Describe()), c.text);

    // A failure of the system carries the system's own text between the
    // cause and the name.
    TempDir dir;
    const std::string name = dir.File("missing.bin");
    CFile file;
    CFileException error;
    ASSERT_EQ(file.Open(name.c_str(), CFile::modeRead, &error), 0);
    const std::string text(error.Describe());
    const std::string head = "file not found (", tail = "): " + name;
    ASSERT_GT(text.size(), head.size() + tail.size() + 1) << text;
    EXPECT_EQ(text.substr(0, head.size()), head) << text;
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

TEST(CMemFile, GrowsItsOwnMemoryAndZeroFillsGaps)
{
    CMemFile file(4);
    file.Write("abc", 3);
    file.Seek(6, CFile::begin);
    file.Write("Z", 1);
    ASSERT_EQ(file.GetLength(), 7u);
    EXPECT_EQ(std::memcmp(file.GetData(), "abc\0\0\0Z", 7), 0);
    file.SeekToBegin();
    char out[16];
    EXPECT_EQ(file.Read(out, sizeof out), 7u);

    // Many small writes (as savers do) are kept exactly.
    CMemFile big;
    for (int i = 0; i < 100000; ++i) {
        const unsigned char b = static_cast<unsigned char>(i);
        big.Write(&b, 1);
    }
    ASSERT_EQ(big.GetLength(), 100000u);
    EXPECT_EQ(big.GetData()[99999], static_cast<unsigned char>(99999));
}

TEST(CMemFile, CallerBuffersAreFixedAndReadOnlyOnesRefuseWrites)
{
    unsigned char storage[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    CMemFile writable(static_cast<void*>(storage), 8);
    EXPECT_EQ(writable.GetLength(), 8u);
    writable.Seek(6, CFile::begin);
    writable.Write("xy", 2);
    EXPECT_EQ(storage[7], 'y');
    CFileException e = CatchFileException([&] { writable.Write("z", 1); });
    EXPECT_EQ(e.m_cause, CFileException::diskFull);

    const unsigned char constant[3] = {9, 8, 7};
    CMemFile readOnly(static_cast<const void*>(constant), 3);
    unsigned char out[3];
    EXPECT_EQ(readOnly.Read(out, 3), 3u);
    EXPECT_EQ(out[2], 7);
    e = CatchFileException([&] { readOnly.Write("z", 1); });
    EXPECT_EQ(e.m_cause, CFileException::accessDenied);

    readOnly.Close();
    e = CatchFileException([&] { readOnly.Read(out, 1); });
    EXPECT_EQ(e.m_lOsError, PL_ERROR_INVALID_HANDLE);
}

TEST(CMemFile, LoadersSeeItAsAFile)
{
    CMemFile memory;
    CFile* stream = &memory;
    stream->Write("PLIM", 4);
    EXPECT_EQ(stream->Seek(0, CFile::begin), 0);
    char sig[4];
    EXPECT_EQ(stream->Read(sig, 4), 4u);
    EXPECT_EQ(std::memcmp(sig, "PLIM", 4), 0);
    EXPECT_EQ(memory.Open("name", CFile::modeRead), 0);

    unsigned char* data = memory.Detach();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 'P');
    std::free(data);
}
