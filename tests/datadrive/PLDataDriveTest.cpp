// PLDataDrive: opening and closing, the directory in memory, the file
// operations inside a drive, and what happens when the platform stream fails.
#include <gtest/gtest.h>

#include <ctime>

#include "tests/datadrive/DataDriveTestSupport.h"

namespace {

// Drives one PLDataDrive at a time through create, store, update, close and reopen, then checks
// both what it reports and the raw bytes it leaves behind. An archive is a 12-byte header, the
// file data, and a directory of 148 bytes per entry plus 4. Many expected sizes and offsets are
// sums of those parts. Files go in as streams that must be closed, and the directory reaches the
// archive by Update, Close or the destructor. Fixed-size and read-only memory streams stand in for
// a full disk and a write-protected one.
class DataDrive : public ::testing::Test {
protected:
    // Must stay declared before path_, because members are initialised in declaration order and
    // path_ is built from dir_.
    ScratchDirectory dir_;
    std::string path_ = dir_.File("test.drv");
};

TEST_F(DataDrive, EmptyArchiveListsNothing)
{
    {
        // The inner scope destroys the creating drive, so the second one reads what was left on
        // disk and not a file still held open.
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(path_.c_str()));
    }
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Open(path_.c_str(), 2));
    EXPECT_STREQ(path_.c_str(), drive.GetName());
    EXPECT_EQ(0, drive.GetNumberOfEntries());
    EXPECT_EQ(nullptr, drive.FindFilename("a"));
    EXPECT_EQ(nullptr, drive.GetEntry(0));
    EXPECT_EQ(1, drive.Close());
    EXPECT_EQ(nullptr, drive.GetName());
    EXPECT_EQ(nullptr, drive.GetFile());
    EXPECT_EQ(1, drive.Close());  // closing a closed drive does nothing
}

TEST_F(DataDrive, OpenFailsForAMissingFileAndWrongSignature)
{
    // One object goes through every failure, so each failed Open or Create has to leave it closed,
    // with no name and no stream, and ready for the next attempt.
    PLDataDrive drive;
    EXPECT_EQ(0, drive.Open(dir_.File("missing.drv").c_str(), 2));
    EXPECT_EQ(nullptr, drive.GetName());
    // Apart from the first four bytes this equals the header of an empty archive (12 at offset 4,
    // 0 at offset 8), so only the signature can cause the refusal.
    WriteWholeFile(path_, Bytes{'N', 'O', 'P', 'E', 12, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(0, drive.Open(path_.c_str(), 2));
    EXPECT_EQ(nullptr, drive.GetFile());
    EXPECT_EQ(0, drive.Create(dir_.File("no/such/dir.drv").c_str()));
    EXPECT_EQ(nullptr, drive.GetName());
}

TEST_F(DataDrive, EntriesAreInCreationOrderUntilUpdateSortsThem)
{
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Create(path_.c_str()));
    StoreFile(drive, "b", Bytes(2, 'b'));
    StoreFile(drive, "a", Bytes(1, 'a'));
    ASSERT_EQ(2, drive.GetNumberOfEntries());
    EXPECT_STREQ("b", drive.GetEntry(0)->name);
    // Valid indexes run from 0 to 1 here; one below and one above give null instead of reading
    // outside the directory.
    EXPECT_EQ(nullptr, drive.GetEntry(-1));
    EXPECT_EQ(nullptr, drive.GetEntry(2));
    EXPECT_EQ(1, drive.Update());
    EXPECT_STREQ("a", drive.GetEntry(0)->name);
    EXPECT_STREQ("b", drive.GetEntry(1)->name);

    // A second Update with nothing changed writes nothing.
    const Bytes written = ReadWholeFile(path_);
    Bytes scribbled = written;
    // Flipping the last byte on disk makes a rewrite visible: if Update wrote the directory again,
    // it would put the old byte back and the comparison would fail.
    scribbled.back() ^= 0xFF;
    WriteWholeFile(path_, scribbled);
    EXPECT_EQ(1, drive.Update());
    EXPECT_EQ(scribbled, ReadWholeFile(path_));
}

TEST_F(DataDrive, OpenStreamsFollowTheirEntriesThroughSortingAndGrowth)
{
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Create(path_.c_str()));
    StoreFile(drive, "zeta", Pattern(30, 1));
    StoreFile(drive, "alpha", Pattern(40, 2));
    PLDataFile zeta;
    PLDataFile alpha;
    ASSERT_EQ(1, drive.FileOpen("zeta", &zeta));
    ASSERT_EQ(1, drive.FileOpen("ALPHA", &alpha));
    unsigned char head[10];
    // Leaves zeta at position 10, so the later read shows that the position survives both sorting
    // and growth, and not just the link to the entry.
    ASSERT_EQ(10u, zeta.Read(head, 10));
    drive.Update();  // moves zeta from entry 0 to entry 1
    // Two entries plus 99 make 101. The names f0 to f98 sort between alpha and zeta, so the next
    // Update moves zeta again, from entry 1 to entry 100.
    for (int i = 0; i < 99; ++i)
        StoreFile(drive, ("f" + std::to_string(i)).c_str(), Bytes(1, static_cast<unsigned char>(i)));
    ASSERT_EQ(101, drive.GetNumberOfEntries());  // the 101st entry grew the directory
    drive.Update();

    Bytes rest(20);
    ASSERT_EQ(20u, zeta.Read(rest.data(), 20));
    const Bytes zetaContent = Pattern(30, 1);
    // Bytes 10 to 29 of the pattern are expected: the ten read before the sort are not repeated
    // and none is skipped.
    EXPECT_EQ(Bytes(zetaContent.begin() + 10, zetaContent.end()), rest);
    Bytes all(40);
    ASSERT_EQ(40u, alpha.Read(all.data(), 40));
    EXPECT_EQ(Pattern(40, 2), all);
    EXPECT_EQ(40u, alpha.GetLength());
    EXPECT_EQ(Bytes(1, 98), LoadFile(drive, "f98"));
}

TEST_F(DataDrive, HundredAndFirstFileGrowsTheDirectoryByAHundred)
{
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(path_.c_str()));
        // 201 entries pass both the first hundred and the second, so the directory has to grow
        // twice. The values 0 to 200 fit a byte, which gives every file its own content.
        for (int i = 0; i < 201; ++i)
            StoreFile(drive, ("file" + std::to_string(i)).c_str(), Bytes(1, static_cast<unsigned char>(i)));
    }
    const Bytes archive = ReadWholeFile(path_);
    // 12 for the header, 201 one-byte files, 201 entries of 148 bytes and 4 more come to 29965.
    // Space reserved by growing but not used must not be written.
    EXPECT_EQ(12u + 201 + 201 * 148 + 4, archive.size());
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Open(path_.c_str(), 2));
    EXPECT_EQ(201, drive.GetNumberOfEntries());
    // The lookup ignores case, and the byte 150 proves that the sorted directory still pairs each
    // name with its own data after a reload.
    EXPECT_EQ(Bytes(1, 150), LoadFile(drive, "FILE150"));
}

TEST_F(DataDrive, OneWriterPerDrive)
{
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Create(path_.c_str()));
    StoreFile(drive, "other", Bytes(5, 'o'));
    PLDataFile writer;
    // This stream stays open through the refusals below; it is what makes the drive turn down a
    // second writer.
    ASSERT_EQ(1, drive.FileCreate("new", &writer, nullptr));
    PLDataFile second;
    EXPECT_EQ(0, drive.FileCreate("another", &second, nullptr));
    EXPECT_EQ(0, drive.FileCreate("new", &second, nullptr));
    // The name is matched without regard to case, and a file still in its first write has nothing
    // stored yet that a reader could be given.
    EXPECT_EQ(0, drive.FileOpen("NEW", &second));
    EXPECT_EQ(0, drive.FileCreate("other", &writer, nullptr));  // already open
    PLDataFile reader;
    EXPECT_EQ(1, drive.FileOpen("other", &reader));
    // The writer and the reader count; the refused attempts with `second` must not have registered
    // it.
    EXPECT_EQ(2, drive.GetNumberOfFilesOpen());
    writer.Close();
    // Closing the writer frees the drive for a new one, and the stream refused three times above
    // is still fit for use.
    EXPECT_EQ(1, drive.FileCreate("another", &second, nullptr));
}

TEST_F(DataDrive, EraseRefusesOpenNamesAndCreateRevivesTheEntry)
{
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Create(path_.c_str()));
    StoreFile(drive, "doomed", Bytes(4, 'd'));
    PLDataFile reader;
    ASSERT_EQ(1, drive.FileOpen("doomed", &reader));
    // An open reader blocks the erase even though the name is spelled in another case; the same
    // call succeeds once the reader is closed.
    EXPECT_EQ(0, drive.FileErase("DOOMED"));
    reader.Close();
    EXPECT_EQ(1, drive.FileErase("DOOMED"));
    EXPECT_EQ(0, drive.FileErase("doomed"));  // already erased
    EXPECT_EQ(0, drive.FileErase("missing"));
    EXPECT_EQ(0, drive.FileOpen("doomed", &reader));
    // FindFilename still returns an erased entry, so a caller has to look at `erased` and not only
    // at null. FileOpen does refuse such an entry.
    dd_FileEntry* entry = drive.FindFilename("doomed");
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(1, entry->erased);

    StoreFile(drive, "Doomed", Bytes(2, 'r'));
    // The erased entry is used again and no second one is added, so the count stays 1 while the
    // entry takes the new spelling, content and a cleared flag.
    EXPECT_EQ(1, drive.GetNumberOfEntries());
    entry = drive.FindFilename("doomed");
    EXPECT_EQ(0, entry->erased);
    EXPECT_STREQ("Doomed", entry->name);
    EXPECT_EQ(Bytes(2, 'r'), LoadFile(drive, "doomed"));
}

TEST_F(DataDrive, WrittenSizesAndEndOfDataAddUp)
{
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Create(path_.c_str()));
    PLDataFile file;
    ASSERT_EQ(1, drive.FileCreate("f", &file, nullptr));
    file.Write(Pattern(10, 1).data(), 10);
    file.Write(Pattern(20, 2).data(), 20);
    // The size grows with each Write, 10 then 30, and is already visible in the entry before the
    // stream is closed.
    EXPECT_EQ(30u, drive.FindFilename("f")->size);
    file.Close();
    StoreFile(drive, "g", Bytes(3, 'g'));
    // Data starts after the 12-byte header and f takes 30 bytes, so g begins at 42.
    EXPECT_EQ(42u, drive.FindFilename("g")->offset);
}

TEST_F(DataDrive, CreationTimeIsTheGivenOneOrNowInUtc)
{
    // Turns seconds into the unit of the stored time, in which one second is 10000000 steps. The
    // arithmetic is done in 64 bits because the result does not fit in 32.
    const auto fileTimeOf = [](std::time_t seconds) {
        return (static_cast<uint64_t>(seconds) + 11644473600ull) * 10000000ull;
    };
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Create(path_.c_str()));
    // The two halves differ, so swapping them or losing one would show. The value must be stored
    // exactly as passed.
    const dd_FileTime given = {0xDEADBEEFu, 0x01C00000u};
    PLDataFile file;
    ASSERT_EQ(1, drive.FileCreate("given", &file, &given));
    file.Close();
    const dd_FileEntry* entry = drive.FindFilename("given");
    EXPECT_EQ(given.lowDateTime, entry->fileTime.lowDateTime);
    EXPECT_EQ(given.highDateTime, entry->fileTime.highDateTime);

    const uint64_t before = fileTimeOf(std::time(nullptr));
    ASSERT_EQ(1, drive.FileCreate("now", &file, nullptr));
    // std::time drops the fraction, so the upper bound is one second later. A file made at 1000.7
    // s lies between the values for 1000 and 1001.
    const uint64_t after = fileTimeOf(std::time(nullptr) + 1);
    entry = drive.FindFilename("now");
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined
    // in C++.
    const uint64_t stored =
        static_cast<uint64_t>(entry->fileTime.highDateTime) << 32 | entry->fileTime.lowDateTime;
    EXPECT_LE(before, stored);
    EXPECT_GT(after, stored);
}

TEST_F(DataDrive, WriterThatSeeksBackKeepsEveryByteItWrote)
{
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Create(path_.c_str()));
    PLDataFile file;
    ASSERT_EQ(1, drive.FileCreate("f", &file, nullptr));
    file.Write(Pattern(50, 1).data(), 50);
    // Moves the writer back inside its own 50 bytes, so position and length no longer agree when
    // it closes.
    ASSERT_EQ(10, file.Seek(10, CFile::begin));
    file.Write("XY", 2);
    file.Close();  // closed at position 12, having written 50 bytes
    StoreFile(drive, "g", Bytes(5, 'g'));
    Bytes expected = Pattern(50, 1);
    expected[10] = 'X';
    expected[11] = 'Y';
    EXPECT_EQ(expected, LoadFile(drive, "f"));
    // 12 plus the 50 bytes of f. Had the end of data been taken from the closing position 12, g
    // would start at 24 and overwrite part of f.
    EXPECT_EQ(62u, drive.FindFilename("g")->offset);
    EXPECT_EQ(Bytes(5, 'g'), LoadFile(drive, "g"));
}

TEST_F(DataDrive, UpdateDuringAWriteWaitsForTheWriterToClose)
{
    const Bytes content = Pattern(400, 5);
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(path_.c_str()));
        StoreFile(drive, "first", Bytes(8, 'f'));
        // Commits a one-entry directory right behind the data: it starts at 12 + 8 = 20 and takes
        // 148 + 4 bytes, up to 172.
        drive.Update();
        PLDataFile file;
        ASSERT_EQ(1, drive.FileCreate("second", &file, nullptr));
        file.Write(content.data(), 200);
        // Returns 1 although the directory is not written yet. Writing it now, behind the first
        // 200 bytes, would put it where the next 200 have to go.
        EXPECT_EQ(1, drive.Update());
        file.Write(content.data() + 200, 200);
        file.Close();  // the deferred directory write happens here
        // The archive is complete before the drive is closed. The new data
        // went after the live directory (20 to 172), which stays as it was.
        const Bytes archive = ReadWholeFile(path_);
        ASSERT_EQ(12u + 8 + 152 + 400 + 2 * 148 + 4, archive.size());
        // The header now points at the new directory, at 172 + 400 = 572, while the earlier one
        // can still be read at 20.
        EXPECT_EQ(572u, U32At(archive, 4));
        EXPECT_EQ("first", NameAt(archive, 20));
        EXPECT_EQ(content, Bytes(archive.begin() + 172, archive.begin() + 572));
    }
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Open(path_.c_str(), 2));
    EXPECT_EQ(content, LoadFile(drive, "second"));
}

TEST_F(DataDrive, CloseAndFileCloseAllCloseEveryStream)
{
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Create(path_.c_str()));
    StoreFile(drive, "a", Bytes(3, 'a'));
    StoreFile(drive, "b", Bytes(3, 'b'));
    PLDataFile streams[3];
    ASSERT_EQ(1, drive.FileOpen("a", &streams[0]));
    ASSERT_EQ(1, drive.FileOpen("b", &streams[1]));
    ASSERT_EQ(1, drive.FileCreate("c", &streams[2], nullptr));
    streams[2].Write("ccc", 3);
    // A null stream is refused with 0, as is one that is already closed further down, so neither
    // can upset the count of open streams.
    EXPECT_EQ(0, drive.FileClose(nullptr));
    // Also closes the writer, which therefore counts as finished: "c" can be opened for reading
    // afterwards.
    drive.FileCloseAll();
    EXPECT_EQ(0, drive.GetNumberOfFilesOpen());
    for (PLDataFile& stream : streams) {
        EXPECT_EQ(nullptr, stream.GetParent());
        EXPECT_THROW(stream.GetPosition(), CFileException);
    }
    EXPECT_EQ(0, drive.FileClose(&streams[0]));

    ASSERT_EQ(1, drive.FileOpen("c", &streams[0]));
    ASSERT_EQ(1, drive.FileCreate("d", &streams[1], nullptr));
    streams[1].Write("dd", 2);
    // A reader and a writer are open here. Both have to be detached, or they would keep pointing
    // at a drive that is no longer open.
    drive.Close();  // the writer records its end before the directory is written
    EXPECT_EQ(nullptr, streams[0].GetParent());
    EXPECT_EQ(nullptr, streams[1].GetParent());
    ASSERT_EQ(1, drive.Open(path_.c_str(), 2));
    EXPECT_EQ(Bytes({'c', 'c', 'c'}), LoadFile(drive, "c"));
    EXPECT_EQ(Bytes({'d', 'd'}), LoadFile(drive, "d"));
}

TEST_F(DataDrive, FileCreateNeedsTheCreateMode)
{
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(path_.c_str()));
    }
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Open(path_.c_str(), 1));
    PLDataFile file;
    EXPECT_EQ(0, drive.FileCreate("x", &file, nullptr));
    // Opens again without a Close in between. Bit 1 alone refused the create, so it is bit 2 that
    // allows it.
    ASSERT_EQ(1, drive.Open(path_.c_str(), 2 | 1));
    EXPECT_EQ(1, drive.FileCreate("x", &file, nullptr));
}

TEST_F(DataDrive, DriveOnAMemoryStreamRoundTrips)
{
    CMemFile memory;
    const Bytes junk = Pattern(33, 8);
    // Leaves the stream at position 33. The archive starts at the stream's current position and
    // not at its beginning, so the junk stays in front of it.
    memory.Write(junk.data(), 33);
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(&memory));
        StoreFile(drive, "hello.txt", Bytes{'h', 'i'});
        EXPECT_EQ(&memory, drive.GetFile());
    }
    ASSERT_EQ(33u + 12 + 2 + 148 + 4, memory.GetLength());
    // Open looks for the header at the current position as well, so the stream must be put back to
    // 33 first.
    memory.Seek(33, CFile::begin);
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Open(&memory, 0));
    EXPECT_EQ(nullptr, drive.GetName());
    EXPECT_EQ(Bytes({'h', 'i'}), LoadFile(drive, "HELLO.TXT"));
    drive.Close();
    // Nothing was changed after this Open, so Close must add no bytes: the length is still 33 + 12
    // + 2 + 148 + 4 = 199.
    EXPECT_EQ(33u + 12 + 2 + 148 + 4, memory.GetLength());
    EXPECT_NO_THROW(memory.GetPosition());  // the caller's stream stays open
}

// A stream that has room for the header and a little more: a "disk" that fills.
TEST_F(DataDrive, DiskFullSurfacesAsAnExceptionAndStoresNothing)
{
    // One byte less than an archive with one 20-byte file needs: 183 instead of 184. The data fits
    // and only the directory write fails.
    Bytes disk(12 + 20 + 148 + 4 - 1, 0);
    CMemFile memory(disk.data(), static_cast<uint32_t>(disk.size()));
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Create(&memory));
    PLDataFile file;
    ASSERT_EQ(1, drive.FileCreate("big", &file, nullptr));
    file.Write(Pattern(20, 1).data(), 20);
    file.Close();
    // The directory does not fit: Update throws, the drive stays dirty and
    // usable.
    EXPECT_THROW(drive.Update(), CFileException);
    EXPECT_EQ(Pattern(20, 1), LoadFile(drive, "big"));
    // The failing write of a second file takes it back at close: it never
    // appears, and every later write of the stream fails as well.
    PLDataFile second;
    ASSERT_EQ(1, drive.FileCreate("second", &second, nullptr));
    // Data would start at 12 + 20 = 32, which leaves 151 bytes of the buffer, so 300 cannot fit.
    EXPECT_THROW(second.Write(Pattern(300, 3).data(), 300), CFileException);
    EXPECT_THROW(second.Write("x", 1), CFileException);
    second.Close();
    EXPECT_EQ(nullptr, drive.FindFilename("second"));
    EXPECT_EQ(1, drive.GetNumberOfEntries());
    // The unsaved directory is tried once more and fails again, but the drive still ends up
    // closed, which is why the next Close has nothing to do and returns 1.
    EXPECT_THROW(drive.Close(), CFileException);
    EXPECT_EQ(nullptr, drive.GetFile());
    EXPECT_EQ(1, drive.Close());
    // Nothing was ever committed: the stream still holds the empty archive.
    EXPECT_EQ(0u, U32At(disk, 8));
}

TEST_F(DataDrive, DestructorsSwallowAFailingSave)
{
    // Room for the header and four data bytes only, so any directory write must fail.
    Bytes disk(12 + 4, 0);
    CMemFile memory(disk.data(), static_cast<uint32_t>(disk.size()));
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(&memory));
        // Declared after the drive and so destroyed before it. Neither destructor may let the
        // exception out, because a destructor that throws ends the program by default.
        PLDataFile file;
        ASSERT_EQ(1, drive.FileCreate("a", &file, nullptr));
        file.Write("abcd", 4);
        drive.Update();  // deferred: a writer is open
        // The stream's destructor closes it; the deferred write fails there.
    }
    // The archive is the empty one it was: header alone, then the 4 bytes
    // of data that were never committed.
    EXPECT_EQ(0, std::memcmp(disk.data(), "DDRV", 4));
    EXPECT_EQ(12u, U32At(disk, 4));
    EXPECT_EQ(0u, U32At(disk, 8));
    EXPECT_EQ(Bytes({'a', 'b', 'c', 'd'}), Bytes(disk.begin() + 12, disk.end()));
    PLDataDrive reopened;
    // The stream was left wherever the failed save stopped, and Open reads from the current
    // position.
    memory.SeekToBegin();
    ASSERT_EQ(1, reopened.Open(&memory, 0));
    EXPECT_EQ(0, reopened.GetNumberOfEntries());
}

TEST_F(DataDrive, ReadOnlyStreamFailsOnTheFirstWriteAndKeepsTheArchive)
{
    CMemFile scratch;
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(&scratch));
        StoreFile(drive, "kept", Bytes(6, 'k'));
    }
    const Bytes image(scratch.GetData(), scratch.GetData() + scratch.GetLength());
    // The cast to a const pointer picks the constructor that makes a stream which cannot be
    // written.
    CMemFile readOnly(static_cast<const void*>(image.data()), static_cast<uint32_t>(image.size()));
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Open(&readOnly, 2));
    PLDataFile file;
    // A caller's stream says nothing of its rights until it is written.
    ASSERT_EQ(1, drive.FileCreate("new", &file, nullptr));
    EXPECT_THROW(file.Write("x", 1), CFileException);
    file.Close();
    EXPECT_EQ(nullptr, drive.FindFilename("new"));
    // Closing the failed writer took its entry back, so there is no change left to save and Close
    // succeeds on a stream that cannot be written.
    EXPECT_EQ(1, drive.Close());
    readOnly.Seek(0, CFile::begin);
    ASSERT_EQ(1, drive.Open(&readOnly, 0));
    EXPECT_EQ(Bytes(6, 'k'), LoadFile(drive, "kept"));
}

TEST_F(DataDrive, ReadOnlyArchiveFileRefusesCreateAndEraseAtOnce)
{
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(path_.c_str()));
        StoreFile(drive, "kept", Bytes(6, 'k'));
    }
    std::filesystem::permissions(path_, std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
    // Permissions do not bind a privileged user. The qualified call goes straight to the disk
    // file, past the name handling of PLDataFile, to find out whether they do here.
    PLDataFile probe;
    if (probe.CFile::Open(path_.c_str(), CFile::modeReadWrite))
        GTEST_SKIP() << "running as a user who may write read-only files (root)";
    const Bytes before = ReadWholeFile(path_);
    PLDataDrive drive;
    // Asking for mode 2 on a write-protected file still opens the archive; the refusal comes from
    // the calls that would change it, and reading goes on working.
    ASSERT_EQ(1, drive.Open(path_.c_str(), 2));
    EXPECT_TRUE(drive.IsReadOnly());
    PLDataFile file;
    EXPECT_EQ(0, drive.FileCreate("new", &file, nullptr));
    // The refusal comes at FileCreate itself, with a reason, whereas a caller's memory stream only
    // fails at its first Write.
    EXPECT_EQ(DD_ERROR_READ_ONLY, drive.GetLastError());
    EXPECT_EQ(0, drive.FileErase("kept"));
    EXPECT_EQ(DD_ERROR_READ_ONLY, drive.GetLastError());
    EXPECT_EQ(Bytes(6, 'k'), LoadFile(drive, "kept"));
    EXPECT_EQ(1, drive.Close());
    EXPECT_EQ(before, ReadWholeFile(path_));
}

TEST_F(DataDrive, DestroyingAnOpenDriveSavesItsDirectory)
{
    {
        PLDataDrive* drive = new PLDataDrive;
        ASSERT_EQ(1, drive->Create(path_.c_str()));
        StoreFile(*drive, "saved", Bytes(7, 's'));
        // No Update or Close comes before this, so the destructor alone has to write the
        // directory.
        delete drive;
    }
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Open(path_.c_str(), 0));
    EXPECT_EQ(Bytes(7, 's'), LoadFile(drive, "saved"));
}

}  // namespace

namespace {

TEST(DataDriveDiscard, DropsWhatWasNotStoredAndKeepsTheArchive)
{
    CMemFile memory;
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(&memory));
        StoreFile(drive, "kept", Bytes(6, 'k'));
    }
    // Snapshot of the committed archive, 12 + 6 + 148 + 4 = 170 bytes, to compare with the stream
    // after the discard.
    const Bytes stored(memory.GetData(), memory.GetData() + memory.GetLength());
    memory.SeekToBegin();
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Open(&memory, 2));
    StoreFile(drive, "new", Bytes(3, 'n'));
    // Three kinds of pending change are now set up: a stored file, an erased one and, next, one
    // still being written. Discard has to drop them all.
    ASSERT_EQ(1, drive.FileErase("kept"));
    PLDataFile writing;
    ASSERT_EQ(1, drive.FileCreate("half", &writing, nullptr));
    writing.Write("hal", 3);
    EXPECT_EQ(1, drive.Discard());
    EXPECT_EQ(nullptr, drive.GetFile());
    EXPECT_THROW(writing.Write("f", 1), CFileException);  // closed with the drive
    // The header and directory are as they were; only dead bytes were added.
    const Bytes after(memory.GetData(), memory.GetData() + memory.GetLength());
    ASSERT_GE(after.size(), stored.size());
    // Holds because new data is placed behind the live directory and never over it, so the first
    // 170 bytes can be compared one to one.
    EXPECT_EQ(stored, Bytes(after.begin(), after.begin() + static_cast<long>(stored.size())));
    memory.SeekToBegin();
    ASSERT_EQ(1, drive.Open(&memory, 0));
    // Only "kept" is listed: its erase was undone along with the two new files.
    EXPECT_EQ(1, drive.GetNumberOfEntries());
    EXPECT_EQ(Bytes(6, 'k'), LoadFile(drive, "kept"));
}

}  // namespace
