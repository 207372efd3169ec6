// One contract for every stream the loaders read through: a disk CFile, a
// CMemFile and a PLDataFile inside a drive. Each type's maker opens its
// streams (and names one that does not open); its traits state where the type differs by design:
//  - seeksPastEnd: a position past the end is allowed (disk files and memory
//    behave alike) rather than refused with -1 (a drive's file never leaves
//    [0, size]);
//  - badSeekThrows: a position before the start throws badSeek rather than
//    returning -1 with the position unchanged;
//  - readsWhileWriting: a stream open for writing reads back what it wrote
//    (a drive's writer reads nothing until it is opened again);
//  - writeToReaderThrows: writing to a stream opened for reading throws
//    rather than being ignored.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "TempDir.h"
#include "core/CFile.h"
#include "core/CMemFile.h"
#include "datadrive/PLDataDrive.h"
#include "datadrive/PLDataFile.h"

namespace {

// Runs one set of tests over three makers of streams: files on disk, in memory and inside a drive.
// The makers share the same calls and constants, so a typed test gets its stream from
// this->streams, uses it only as a CFile and branches on a constant where the types differ. Each
// maker owns the storage behind its streams, so it has to outlive them; as a member of the fixture
// it does, because the streams are locals of the test body. Reopen takes over a writer and returns
// a reader of the same content.
class DiskStreams {
public:
    static constexpr bool seeksPastEnd = true;
    static constexpr bool badSeekThrows = true;
    static constexpr bool readsWhileWriting = true;
    static constexpr bool writeToReaderThrows = true;

    std::unique_ptr<CFile> Unopened() { return std::unique_ptr<CFile>(new CFile); }
    std::string MissingName() const { return dir_.File("missing.bin"); }
    std::unique_ptr<CFile> Writer() { return Open(CFile::modeReadWrite | CFile::modeCreate); }
    std::unique_ptr<CFile> Reader(const std::string& content)
    {
        // The temporary writer is destroyed at the end of this statement, before the file is
        // opened again for reading.
        Writer()->Write(content.data(), static_cast<uint32_t>(content.size()));
        return Open(CFile::modeRead);
    }
    std::unique_ptr<CFile> Reopen(std::unique_ptr<CFile> writer)
    {
        // Closed first, so that the reader opens a file nobody is writing any more.
        writer->Close();
        return Open(CFile::modeRead);
    }

private:
    std::unique_ptr<CFile> Open(unsigned int flags)
    {
        std::unique_ptr<CFile> file(new CFile);
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_NE(file->Open(path_.c_str(), flags), 0);
        return file;
    }

    // Declared before path_, whose initializer calls it; members are built in the order of
    // declaration.
    TempDir dir_;
    std::string path_ = dir_.File("stream.bin");
};

class MemoryStreams {
public:
    static constexpr bool seeksPastEnd = true;
    static constexpr bool badSeekThrows = true;
    static constexpr bool readsWhileWriting = true;
    static constexpr bool writeToReaderThrows = true;

    // A memory stream has no name: no name opens it.
    std::unique_ptr<CFile> Unopened()
    {
        // A new CMemFile is open at once, so it has to be closed to stand for a stream that is not
        // open.
        std::unique_ptr<CFile> file(new CMemFile);
        file->Close();
        return file;
    }
    std::string MissingName() const { return "missing.bin"; }
    std::unique_ptr<CFile> Writer() { return std::unique_ptr<CFile>(new CMemFile); }
    std::unique_ptr<CFile> Reader(const std::string& content)
    {
        // Kept in the maker so that the pointer handed to the stream stays valid after the
        // caller's string is gone.
        content_ = content;
        return std::unique_ptr<CFile>(
            new CMemFile(static_cast<const void*>(content_.data()), static_cast<uint32_t>(content_.size())));
    }
    std::unique_ptr<CFile> Reopen(std::unique_ptr<CFile> writer)
    {
        // The cast holds because Writer() of this maker creates nothing but CMemFile objects.
        const CMemFile& memory = static_cast<const CMemFile&>(*writer);
        // Copies the bytes into a new string while the writer still exists; it is destroyed when
        // this function returns.
        return Reader(std::string(reinterpret_cast<const char*>(memory.GetData()), memory.GetLength()));
    }

private:
    std::string content_;
};

class DriveStreams {
public:
    static constexpr bool seeksPastEnd = false;
    static constexpr bool badSeekThrows = false;
    static constexpr bool readsWhileWriting = false;
    static constexpr bool writeToReaderThrows = false;

    // The drive keeps its archive in a memory stream, so these tests need no file on disk.
    DriveStreams() { EXPECT_EQ(drive_.Create(&archive_), 1); }

    std::unique_ptr<CFile> Unopened() { return std::unique_ptr<CFile>(new PLDataFile); }
    // Names a file inside a drive, with '>' between the two names.
    std::string MissingName() const { return "no-such-drive.drv>missing.bin"; }

    std::unique_ptr<CFile> Writer()
    {
        std::unique_ptr<PLDataFile> file(new PLDataFile);
        EXPECT_EQ(drive_.FileCreate("stream.bin", file.get(), nullptr), 1);
        return file;
    }
    std::unique_ptr<CFile> Reader(const std::string& content)
    {
        std::unique_ptr<CFile> writer = Writer();
        writer->Write(content.data(), static_cast<uint32_t>(content.size()));
        // The content has to pass through a writer and a reopening, since a drive's writer does
        // not read back.
        return Reopen(std::move(writer));
    }
    std::unique_ptr<CFile> Reopen(std::unique_ptr<CFile> writer)
    {
        // The writer is closed before the same name is opened again for reading.
        writer->Close();
        std::unique_ptr<PLDataFile> file(new PLDataFile);
        EXPECT_EQ(drive_.FileOpen("stream.bin", file.get()), 1);
        return file;
    }

private:
    // Declared before drive_ and therefore destroyed after it, so the stream is still there when
    // the drive's destructor uses it.
    CMemFile archive_;
    PLDataDrive drive_;
};

// Makes a single Read call and returns just the bytes it reported, so a short read shows up as a
// shorter string. The default of 1000 is more than any stream here holds.
std::string ReadAll(CFile& file, uint32_t most = 1000)
{
    std::vector<char> buffer(most);
    const uint32_t n = file.Read(buffer.data(), most);
    return std::string(buffer.data(), n);
}

void Write(CFile& file, const std::string& bytes)
{
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// Returns a copy of the exception so that its fields can be checked after the catch block. Without
// an exception it records a failure and returns a default one, and the test goes on. Exceptions of
// other types pass through.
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

template <class Streams>
class StreamContract : public testing::Test {
protected:
    // The fixture is built anew for each test, so no content carries over from one test to the
    // next.
    Streams streams;
};

using StreamTypes = testing::Types<DiskStreams, MemoryStreams, DriveStreams>;
class StreamNames {
public:
    // The int is the type's index in the list, which the framework passes and this function does
    // not need.
    template <class T>
    static std::string GetName(int)
    {
        if (std::is_same<T, DiskStreams>::value)
            return "CFile";
        if (std::is_same<T, MemoryStreams>::value)
            return "CMemFile";
        // Reached by any type not named above, so a new maker in StreamTypes needs its own test
        // before this line.
        return "PLDataFile";
    }
};
TYPED_TEST_SUITE(StreamContract, StreamTypes, StreamNames);

}  // namespace

TYPED_TEST(StreamContract, WritesMoveThePositionAndGrowTheLength)
{
    std::unique_ptr<CFile> file = this->streams.Writer();
    EXPECT_EQ(file->GetPosition(), 0u);
    EXPECT_EQ(file->GetLength(), 0u);
    Write(*file, "abcdef");
    EXPECT_EQ(file->GetPosition(), 6u);
    EXPECT_EQ(file->GetLength(), 6u);
    // Writing over the middle keeps the length: the size is the furthest
    // byte written.
    EXPECT_EQ(file->Seek(2, CFile::begin), 2);
    Write(*file, "XY");
    EXPECT_EQ(file->GetPosition(), 4u);
    EXPECT_EQ(file->GetLength(), 6u);
    // An empty write is allowed and moves nothing.
    Write(*file, "");
    EXPECT_EQ(file->GetPosition(), 4u);

    if (TypeParam::readsWhileWriting) {
        file->SeekToBegin();
        EXPECT_EQ(ReadAll(*file), "abXYef");
    }
    // The writer is handed over here, and file is null from this line on.
    std::unique_ptr<CFile> reader = this->streams.Reopen(std::move(file));
    EXPECT_EQ(reader->GetLength(), 6u);
    EXPECT_EQ(ReadAll(*reader), "abXYef");
}

TYPED_TEST(StreamContract, ReadsAreShortOnlyAtTheEnd)
{
    std::unique_ptr<CFile> file = this->streams.Reader("0123456789");
    EXPECT_EQ(file->GetLength(), 10u);
    EXPECT_EQ(ReadAll(*file, 4), "0123");
    EXPECT_EQ(file->GetPosition(), 4u);
    // 100 bytes are asked for with 6 left, so the 6 are returned and no error is raised.
    EXPECT_EQ(ReadAll(*file, 100), "456789") << "fewer bytes only at the end";
    EXPECT_EQ(file->GetPosition(), 10u);
    EXPECT_EQ(ReadAll(*file, 100), "");
    EXPECT_EQ(ReadAll(*file, 0), "");
    EXPECT_EQ(file->GetPosition(), 10u);
}

TYPED_TEST(StreamContract, SeeksFromEachOrigin)
{
    // Each case goes to from, seeks by offset and reads one byte to prove the place. With 10
    // bytes, -2 from the end is position 8 and reads "8". Position 10 is the end itself, which
    // every type accepts and where a read gives nothing.
    struct Case {
        int32_t from, offset;
        unsigned int origin;
        int32_t position;
        const char* next;
    } cases[] = {
        {4, 3, CFile::begin, 3, "3"},    {4, 0, CFile::begin, 0, "0"},   {4, 2, CFile::current, 6, "6"},
        {4, -1, CFile::current, 3, "3"}, {4, 0, CFile::current, 4, "4"}, {4, -2, CFile::end, 8, "8"},
        {4, 0, CFile::end, 10, ""},      {4, -10, CFile::end, 0, "0"},   {4, 10, CFile::begin, 10, ""},
    };
    std::unique_ptr<CFile> file = this->streams.Reader("0123456789");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " from origin " << c.origin);
        // ASSERT, because the rest of a case means nothing unless it starts from the right place.
        ASSERT_EQ(file->Seek(c.from, CFile::begin), c.from);
        EXPECT_EQ(file->Seek(c.offset, c.origin), c.position);
        EXPECT_EQ(file->GetPosition(), static_cast<uint32_t>(c.position));
        EXPECT_EQ(ReadAll(*file, 1), c.next);
    }
}

TYPED_TEST(StreamContract, SeekingOutsideTheData)
{
    std::unique_ptr<CFile> file = this->streams.Reader("0123456789");
    file->Seek(4, CFile::begin);
    // Past the end.
    if (TypeParam::seeksPastEnd) {
        // 5 beyond the end of 10 bytes is position 15, and a read from there returns nothing.
        EXPECT_EQ(file->Seek(5, CFile::end), 15);
        EXPECT_EQ(file->GetPosition(), 15u);
        EXPECT_EQ(ReadAll(*file), "");
        EXPECT_EQ(file->GetLength(), 10u) << "seeking alone does not grow the stream";
    } else {
        EXPECT_EQ(file->Seek(5, CFile::end), -1);
        // 11 is the first position refused, as 10, the end, is still allowed.
        EXPECT_EQ(file->Seek(11, CFile::begin), -1);
        EXPECT_EQ(file->GetPosition(), 4u);
    }
    // Before the start.
    file->Seek(4, CFile::begin);
    if (TypeParam::badSeekThrows) {
        // From position 4 a move of -5 would lead to -1, one byte before the start.
        const CFileException e = CatchFileException([&] { file->Seek(-5, CFile::current); });
        EXPECT_EQ(e.m_cause, CFileException::badSeek);
    } else {
        EXPECT_EQ(file->Seek(-5, CFile::current), -1);
    }
    EXPECT_EQ(file->GetPosition(), 4u) << "a refused seek leaves the position";
    // Reading "4" shows that the stream really stands there and does not merely report it.
    EXPECT_EQ(ReadAll(*file, 1), "4");
}

TYPED_TEST(StreamContract, WritingToAReader)
{
    std::unique_ptr<CFile> file = this->streams.Reader("0123456789");
    if (TypeParam::writeToReaderThrows) {
        // Only the throwing matters here, since the types need not agree on the cause, so the
        // returned exception is dropped.
        CatchFileException([&] { Write(*file, "x"); });
    } else {
        // If this write were not ignored, it would replace the '0' at position 0 and the check at
        // the end would see it.
        Write(*file, "x");
    }
    EXPECT_EQ(file->GetLength(), 10u);
    file->SeekToBegin();
    EXPECT_EQ(ReadAll(*file), "0123456789") << "a reader's content never changes";
}

TYPED_TEST(StreamContract, OpenReportsFailureWithoutThrowing)
{
    std::unique_ptr<CFile> file = this->streams.Unopened();
    const std::string name = this->streams.MissingName();
    // Starts at -1, so that a 0 can only have come from Open.
    int opened = -1;
    EXPECT_NO_THROW(opened = file->Open(name.c_str(), CFile::modeRead));
    EXPECT_EQ(opened, 0);
    // GetPosition serves as the probe for a closed stream, since it needs neither a buffer nor
    // content.
    const CFileException e = CatchFileException([&] { file->GetPosition(); });
    EXPECT_EQ(e.m_lOsError, PL_ERROR_INVALID_HANDLE) << "a failed open leaves the stream closed";
}

TYPED_TEST(StreamContract, ClosedStreamsThrowInvalidHandle)
{
    std::unique_ptr<CFile> file = this->streams.Reader("0123456789");
    file->Close();
    char byte;
    // The functions capture file and byte by reference and run inside this test only. The trace
    // number below is the place in this list, so 2 stands for Seek.
    const std::vector<std::function<void()>> operations = {
        [&] { file->Read(&byte, 1); }, [&] { file->Write("x", 1); }, [&] { file->Seek(0, CFile::begin); },
        [&] { file->GetPosition(); },  [&] { file->GetLength(); },
    };
    for (size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(i);
        const CFileException e = CatchFileException(operations[i]);
        EXPECT_EQ(e.m_lOsError, PL_ERROR_INVALID_HANDLE);
        EXPECT_EQ(e.m_cause, CFileException::invalidFile);
    }
    file->Close();  // closing twice is harmless
}
