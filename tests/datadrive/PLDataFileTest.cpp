// PLDataFile: opening by virtual name through a manager, reading, writing and
// seeking inside a drive, disk files, and closed streams.
#include <gtest/gtest.h>

#include "core/PLManager.h"
#include "datadrive/PLDataDriveManager.h"
#include "tests/datadrive/DataDriveTestSupport.h"

namespace {

// Opens streams by names of the form drive>file and checks what they read, write and refuse. Each
// test starts with a scratch directory holding gfx.drv, with a 120-byte hero.anm and a 4-byte
// other, and a manager whose search path is that directory. The manager finds the drive from the
// first part of the name, and the stream then opens or creates the file in it. Drives stay with
// the manager between opens, so some tests look at the drive's count of open streams, or close all
// drives before reading the archive from disk.
class DataFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager_.AddPath(dir_.Prefix().c_str());
        // Local on purpose: its destructor writes the directory and releases gfx.drv before a test
        // asks the manager to open it.
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(dir_.File("gfx.drv").c_str()));
        StoreFile(drive, "hero.anm", Pattern(120, 1));
        StoreFile(drive, "other", Bytes(4, 'o'));
    }
    // The disk-file switch belongs to the class and not to a stream, so a test that turns it on
    // would otherwise change the tests after it.
    void TearDown() override { PLDataFile::SetDiskFileOpen(0); }

    // Opens `file` through the test's own manager.
    int Open(PLDataFile& file, const char* name, unsigned int flags = CFile::modeRead)
    {
        // A new stream starts with the default manager, which knows nothing of the scratch
        // directory, so the test's own is attached before each open.
        file.AttachDataDriveManager(&manager_);
        return file.Open(name, flags);
    }

    // Declared before manager_, so it is destroyed after it: the manager is gone before the
    // scratch directory object.
    ScratchDirectory dir_;
    PLDataDriveManager manager_;
};

TEST_F(DataFile, ReadsAFileByVirtualName)
{
    PLDataFile file;
    ASSERT_EQ(1, Open(file, "gfx.drv>hero.anm"));
    ASSERT_NE(nullptr, file.GetParent());
    EXPECT_EQ(120u, file.GetLength());
    Bytes content(120);
    EXPECT_EQ(120u, file.Read(content.data(), 120));
    EXPECT_EQ(Pattern(120, 1), content);
    EXPECT_EQ(1, file.GetParent()->GetNumberOfFilesOpen());
    file.Close();
    EXPECT_EQ(nullptr, file.GetParent());
    // A closed stream has no parent to ask, so the drive comes from the manager. The lookup uses
    // only the part before ">"; no file "x" exists in it.
    EXPECT_EQ(0, manager_.GetDataDrive("gfx.drv>x")->GetNumberOfFilesOpen());
}

TEST_F(DataFile, ReadStopsAtTheEnd)
{
    PLDataFile file;
    ASSERT_EQ(1, Open(file, "gfx.drv>hero.anm"));
    ASSERT_EQ(90, file.Seek(90, CFile::begin));
    unsigned char buffer[100];
    // 120 - 90 = 30 bytes are left. A read past the end returns what there is, and the next one
    // returns 0 without an error.
    EXPECT_EQ(30u, file.Read(buffer, 100));
    const Bytes whole = Pattern(120, 1);
    EXPECT_EQ(Bytes(whole.begin() + 90, whole.end()), Bytes(buffer, buffer + 30));
    EXPECT_EQ(120u, file.GetPosition());
    EXPECT_EQ(0u, file.Read(buffer, 100));
}

// Reads in pieces of any size, from any position a seek set, return the
// file's own bytes in order up to its end, and a seek back to the start
// reads the whole file again (sizes around 16 KiB and pieces that end
// short of, on and past the file's end).
TEST_F(DataFile, PiecesFromAnySeekGiveTheFileInOrder)
{
    // Bytes that do not repeat every 256 (a piece taken from the wrong
    // place shows).
    const auto content = [](uint32_t size) {
        Bytes bytes(size);
        // The product wraps at 32 bits and its bits 13 to 20 become the byte: the sequence starts
        // 0, 187, 119.
        for (uint32_t i = 0; i < size; ++i)
            bytes[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
        return bytes;
    };
    struct Case {
        uint32_t size;
        uint32_t piece;
        uint32_t seekTo;  // the first read starts here
    };
    // Sizes one below, at and one above 16384, then seeks near that mark. Pieces of 7 from 16380,
    // for example, start with one that runs across it.
    const Case cases[] = {
        {16383, 4096, 0}, {16384, 16384, 0}, {16385, 16384, 0}, {50000, 7, 16380},
        {50000, 20000, 0}, {50000, 5000, 16384}, {50000, 30000, 40000}, {1, 8, 0},
    };
    {
        // Closed at the end of this scope, so the files are in the directory on disk before the
        // manager opens the archive. The size 50000 comes up four times and simply stores the same
        // content again.
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Open(dir_.File("gfx.drv").c_str(), 2));
        for (const Case& c : cases)
            StoreFile(drive, ("big" + std::to_string(c.size)).c_str(), content(c.size));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, pieces of " << c.piece << " from " << c.seekTo);
        PLDataFile file;
        ASSERT_EQ(1, Open(file, ("gfx.drv>big" + std::to_string(c.size)).c_str()));
        ASSERT_EQ(static_cast<int32_t>(c.seekTo), file.Seek(static_cast<int32_t>(c.seekTo), CFile::begin));
        Bytes got;
        Bytes piece(c.piece);
        uint32_t n;
        // A short piece does not end the loop, only a 0 does. With 50000 bytes, pieces of 30000
        // and a start at 40000, the reads return 10000 and then 0.
        while ((n = file.Read(piece.data(), c.piece)) > 0)
            got.insert(got.end(), piece.begin(), piece.begin() + n);
        const Bytes whole = content(c.size);
        EXPECT_EQ(Bytes(whole.begin() + c.seekTo, whole.end()), got);
        // And back to the start: the whole file again.
        ASSERT_EQ(0, file.Seek(0, CFile::begin));
        Bytes again(c.size);
        EXPECT_EQ(c.size, file.Read(again.data(), c.size));
        EXPECT_EQ(whole, again);
    }
}

TEST_F(DataFile, SeekStaysWithinTheFile)
{
    struct Case {
        int32_t start;
        int32_t offset;
        unsigned int from;
        int32_t expected;  // -1: refused, position unchanged
    };
    // Both ends of the range are allowed, 0 and 120, and one step beyond is refused: from 50, +70
    // gives 120 but +71 gives -1. In the last row, 7 is no known origin, and the position stays at
    // 50.
    const Case cases[] = {
        {5, 0, CFile::end, 120},       {5, -20, CFile::end, 100},  {5, 1, CFile::end, -1},
        {5, -121, CFile::end, -1},     {5, -120, CFile::end, 0},   {5, 121, CFile::begin, -1},
        {5, 120, CFile::begin, 120},   {5, -1, CFile::begin, -1},  {5, 0, CFile::begin, 0},
        {50, 70, CFile::current, 120}, {50, 71, CFile::current, -1}, {50, -50, CFile::current, 0},
        {50, -51, CFile::current, -1}, {50, 9, 7, 50},
    };
    for (const Case& c : cases) {
        PLDataFile file;
        ASSERT_EQ(1, Open(file, "gfx.drv>hero.anm"));
        ASSERT_EQ(c.start, file.Seek(c.start, CFile::begin));
        EXPECT_EQ(c.expected, file.Seek(c.offset, c.from)) << c.offset << " from " << c.from;
        // After a refusal the position must still be the start value; otherwise it equals what
        // Seek returned.
        EXPECT_EQ(c.expected < 0 ? static_cast<uint32_t>(c.start) : static_cast<uint32_t>(c.expected),
                  file.GetPosition());
    }
}

TEST_F(DataFile, ClosedStreamThrowsInvalidHandle)
{
    PLDataFile file;
    unsigned char buffer[4];
    // Takes any callable, so the four operations share one check. Reaching the line after the call
    // means nothing was thrown, which is a failure too.
    const auto expectCode6 = [](auto operation) {
        try {
            operation();
            ADD_FAILURE() << "no exception";
        } catch (const CFileException& error) {
            EXPECT_EQ(PL_ERROR_INVALID_HANDLE, error.m_lOsError);
        }
    };
    // The first pass tests a stream that was never opened, the second one that was opened and
    // closed; both have to fail in the same way.
    for (int reopened = 0; reopened < 2; ++reopened) {
        expectCode6([&] { file.Read(buffer, 4); });
        expectCode6([&] { file.Write(buffer, 4); });
        expectCode6([&] { file.Seek(0, CFile::begin); });
        expectCode6([&] { file.GetPosition(); });
        ASSERT_EQ(1, Open(file, "gfx.drv>other"));
        file.Close();
        file.Close();  // closing twice does nothing
    }
}

TEST_F(DataFile, ModesRefuseTheOtherDirection)
{
    PLDataFile reader;
    ASSERT_EQ(1, Open(reader, "gfx.drv>other"));
    // Writing to a reader does nothing and does not throw. The position must not move either, or
    // the read below would not return all four bytes.
    reader.Write("zz", 2);
    Bytes content(4);
    EXPECT_EQ(4u, reader.Read(content.data(), 4));
    EXPECT_EQ(Bytes(4, 'o'), content);

    PLDataFile writer;
    ASSERT_EQ(1, Open(writer, "gfx.drv>new", CFile::modeCreate | CFile::modeWrite));
    writer.Write("abc", 3);
    EXPECT_EQ(0u, writer.Read(content.data(), 3));
    EXPECT_EQ(3u, writer.GetLength());
    EXPECT_EQ(nullptr, writer.Duplicate());
    // None of these three calls may change a writer in a drive: the length stays 3, and the stream
    // is still open after Abort.
    writer.SetLength(0);
    writer.Flush();
    writer.Abort();
    EXPECT_EQ(3u, writer.GetLength());
}

// A reader keeps the version it opened, whole, while the file is replaced
// and committed under it (a reader that followed the entry read the new
// bytes from its old position); the next open reads the new version. While
// the replacement is being written, an open gets the committed version.
TEST_F(DataFile, ReadersKeepTheVersionTheyOpened)
{
    PLDataFile reader;
    ASSERT_EQ(1, Open(reader, "gfx.drv>other"));
    Bytes first(2);
    // Stops halfway through the four bytes, so a switch to the new version would show in the
    // remaining two.
    ASSERT_EQ(2u, reader.Read(first.data(), 2));
    PLDataFile writer;
    ASSERT_EQ(1, Open(writer, "gfx.drv>OTHER", CFile::modeCreate));
    writer.Write("new!", 4);
    PLDataFile during;
    // Possible because "other" already has a committed version; a name in its first write is
    // refused instead.
    ASSERT_EQ(1, Open(during, "gfx.drv>other"));
    writer.Close();
    for (PLDataFile* file : {&reader, &during}) {
        EXPECT_EQ(4u, file->GetLength());
        Bytes rest(4);
        // The first reader has two bytes left, while the one opened during the write has all four.
        // Both ask for four.
        const uint32_t want = file == &reader ? 2 : 4;
        EXPECT_EQ(want, file->Read(rest.data(), 4));
        EXPECT_EQ(Bytes(want, 'o'), Bytes(rest.begin(), rest.begin() + want));
    }
    PLDataFile later;
    ASSERT_EQ(1, Open(later, "gfx.drv>other"));
    Bytes content(4);
    EXPECT_EQ(4u, later.Read(content.data(), 4));
    EXPECT_EQ(Bytes({'n', 'e', 'w', '!'}), content);
}

TEST_F(DataFile, OpenFailsWithoutDriveFileOrManager)
{
    PLDataFile file;
    EXPECT_EQ(0, Open(file, "missing.drv>hero.anm"));
    EXPECT_EQ(0, Open(file, "gfx.drv>missing"));
    EXPECT_EQ(0, Open(file, nullptr));
    file.DetachDataDriveManager();
    EXPECT_EQ(0, file.Open("gfx.drv>hero.anm", CFile::modeRead));
    // Attaching null is refused and the stream stays without a manager; it does not fall back to
    // the default one.
    EXPECT_EQ(0, file.AttachDataDriveManager(nullptr));
    EXPECT_EQ(0, file.Open("gfx.drv>hero.anm", CFile::modeRead));
}

// The parse hook is a plain function pointer that can carry no state, so the count has to be
// global.
int g_parseCalls = 0;
int CountingParse(CString& drive, CString& file)
{
    ++g_parseCalls;
    return PLDataDriveManager::DefaultParseFunc(drive, file);
}

// The manager splits the name to find the drive; the stream splits it once
// more only when it goes on to open or create a file in a drive.
TEST_F(DataFile, ParseFunctionRunsOncePerLookupAndOnceForTheFilePart)
{
    manager_.SetParseFunction(&CountingParse);
    struct Case {
        const char* name;
        unsigned int flags;
        int opened;
        int calls;
    };
    // A failed lookup costs one split. A found drive adds the stream's own, whether or not the
    // file exists. For made.drv there are three: the failed lookup, the one after creating, and
    // the stream's.
    const Case cases[] = {
        {"missing.drv>x", CFile::modeRead, 0, 1},
        {"gfx.drv>hero.anm", CFile::modeRead, 1, 2},
        {"gfx.drv>missing", CFile::modeRead, 0, 2},
        {"made.drv>x", CFile::modeCreate, 1, 3},  // looked up again after creating
    };
    for (const Case& c : cases) {
        PLDataFile file;
        // Reset for every row, since the counter outlives the test's objects.
        g_parseCalls = 0;
        EXPECT_EQ(c.opened, Open(file, c.name, c.flags)) << c.name;
        EXPECT_EQ(c.calls, g_parseCalls) << c.name;
    }
}

TEST_F(DataFile, NameWithoutDriveUsesTheDefaultDrive)
{
    PLDataFile file;
    // Without ">" there is no drive part, and no default has been set yet, so the open has nowhere
    // to look.
    EXPECT_EQ(0, Open(file, "hero.anm"));
    manager_.SetDefaultDataDriveName("gfx.drv");
    ASSERT_EQ(1, Open(file, "hero.anm"));
    EXPECT_EQ(120u, file.GetLength());
}

TEST_F(DataFile, CreatingInAMissingDriveMakesTheArchiveUnderTheFirstPath)
{
    PLDataFile file;
    ASSERT_EQ(1, Open(file, "new.drv>level1.dat", CFile::modeCreate | CFile::modeWrite));
    const std::string archive = dir_.File("new.drv");
    // Opening alone already puts an archive on disk, with just the 12-byte header; the directory
    // follows when the drive is saved.
    EXPECT_EQ(12u, ReadWholeFile(archive).size());
    file.Write("level", 5);
    file.Close();
    // Makes the drive write its directory, so that the file on disk is complete before its bytes
    // are checked.
    manager_.CloseAll();
    const Bytes bytes = ReadWholeFile(archive);
    EXPECT_EQ(12u + 5 + 148 + 4, bytes.size());
    // The directory starts right after the header and the five data bytes, at 12 + 5 = 17, with
    // the name of its first entry.
    EXPECT_EQ("level1.dat", NameAt(bytes, 17));

    PLDataFile reader;
    ASSERT_EQ(1, Open(reader, "new.drv>LEVEL1.DAT"));
    EXPECT_EQ(5u, reader.GetLength());
}

TEST_F(DataFile, CreatingNeverEmptiesAFileThatIsNoArchive)
{
    const Bytes precious = Pattern(64, 3);
    WriteWholeFile(dir_.File("notes.drv"), precious);
    PLDataFile file;
    // The file exists but does not open as a drive. That must not be treated like a missing drive,
    // because making a new archive there would wipe its 64 bytes.
    EXPECT_EQ(0, Open(file, "notes.drv>x", CFile::modeCreate | CFile::modeWrite));
    EXPECT_EQ(precious, ReadWholeFile(dir_.File("notes.drv")));
}

TEST_F(DataFile, DiskFileIsTriedFirstWhenSwitchedOn)
{
    WriteWholeFile(dir_.File("plain.txt"), Bytes{'d', 'i', 's', 'k'});
    PLDataFile file;
    // With the switch off, the name is only looked up in drives, and a disk file of that name does
    // not help.
    EXPECT_EQ(0, Open(file, "plain.txt"));
    PLDataFile::SetDiskFileOpen(1);
    ASSERT_EQ(1, Open(file, "plain.txt"));
    // A null parent marks a stream on a plain disk file, though it is open; length, reads and
    // seeks then work on that file.
    EXPECT_EQ(nullptr, file.GetParent());
    EXPECT_EQ(4u, file.GetLength());
    unsigned char buffer[8];
    EXPECT_EQ(4u, file.Read(buffer, 8));
    EXPECT_EQ(2, file.Seek(2, CFile::begin));
    file.Close();
    EXPECT_THROW(file.GetPosition(), CFileException);
    // Names that are no disk file still come from the drives.
    ASSERT_EQ(1, Open(file, "gfx.drv>other"));
    EXPECT_NE(nullptr, file.GetParent());
}

TEST_F(DataFile, OpeningAnOpenStreamClosesItFirst)
{
    PLDataFile file;
    ASSERT_EQ(1, Open(file, "gfx.drv>other"));
    PLDataDrive* drive = file.GetParent();
    ASSERT_EQ(1, Open(file, "gfx.drv>hero.anm"));
    // The count is 1 and not 2: the second open has to sign off the first stream before it
    // registers the new one.
    EXPECT_EQ(1, drive->GetNumberOfFilesOpen());
    EXPECT_EQ(120u, file.GetLength());
}

TEST_F(DataFile, DestroyingAWriterRecordsItsEnd)
{
    PLDataDrive* drive = manager_.GetDataDrive("gfx.drv>x");
    ASSERT_NE(nullptr, drive);
    {
        PLDataFile* writer = new PLDataFile;
        ASSERT_EQ(1, Open(*writer, "gfx.drv>w", CFile::modeCreate));
        writer->Write("12345", 5);
        // Deleted without a Close, so the destructor has to finish the file and tell the drive
        // where its data ends.
        delete writer;
    }
    EXPECT_EQ(0, drive->GetNumberOfFilesOpen());
    PLDataFile next;
    ASSERT_EQ(1, Open(next, "gfx.drv>w2", CFile::modeCreate));
    // The next file takes no byte of w's five.
    next.Write("678", 3);
    next.Close();
    // Had w's end not been recorded, w2 would have been placed over it and w would read back as
    // 67845.
    EXPECT_EQ(Bytes({'1', '2', '3', '4', '5'}), LoadFile(*drive, "w"));
    EXPECT_EQ(Bytes({'6', '7', '8'}), LoadFile(*drive, "w2"));
}

TEST_F(DataFile, ClassRecordCreatesDataFiles)
{
    CRuntimeClass* record = PL_RUNTIME_CLASS(PLDataFile);
    EXPECT_STREQ("PLDataFile", record->m_lpszClassName);
    EXPECT_EQ(static_cast<int>(sizeof(PLDataFile)), record->m_nObjectSize);
    EXPECT_EQ(0xFFFFu, record->m_wSchema);
    EXPECT_TRUE(record->IsDerivedFrom(PL_RUNTIME_CLASS(CFile)));
    CObject* object = record->CreateObject();
    ASSERT_NE(nullptr, object);
    // Compares addresses: the object, seen only as a CObject, must report the very record that
    // created it.
    EXPECT_EQ(record, object->GetRuntimeClass());
    delete object;
}

TEST_F(DataFile, NewStreamsTakeTheDefaultManagerOfTheirTime)
{
    PLDataDriveManager* library = PLDataDriveManager::GetInstance();
    ASSERT_NE(nullptr, library);
    manager_.SetDefaultDataDriveName("gfx.drv");
    PLDataDriveManager::SetInstance(&manager_);
    PLDataFile file;
    // Put back before the first check, so a failing one cannot leave the default pointing at a
    // manager that dies with this test.
    PLDataDriveManager::SetInstance(library);
    // Calls Open directly, since the helper would attach manager_ anyway and hide which manager
    // the constructor picked up.
    EXPECT_EQ(1, file.Open("other", CFile::modeRead));  // through manager_
    PLDataFile other;
    EXPECT_EQ(0, other.Open("other", CFile::modeRead));  // the library's has no default drive
}

}  // namespace
