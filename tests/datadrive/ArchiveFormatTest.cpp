// The exact bytes of data-drive archives: new archives, adding, replacing,
// erasing, sorting, and archives that must be refused.
#include <gtest/gtest.h>

#include <random>

#include "datadrive/PLDataDriveFormat.h"
#include "tests/datadrive/DataDriveTestSupport.h"

namespace {

// Builds archives through PLDataDrive, reads them back as raw bytes and checks the numbers at
// their places. An archive is a 12-byte header, the files' data, a directory of 148-byte entries
// and a 4-byte count, with offsets counted from the archive's own start. Most tests let the drive
// go out of scope before they read, because its destructor writes the directory and header.
// StoreTimed gives every file this one time, so the entries' bytes are known in advance. The later
// tests damage finished archives and expect either refusal or reads that stay within the stream.
const dd_FileTime kTime = {0x11223344u, 0x01D00000u};

void ExpectHeader(const Bytes& archive, size_t at, uint32_t dirOffset, uint32_t numEntries)
{
    // ASSERT leaves the helper at once, so a short archive is reported and not read past its end.
    ASSERT_GE(archive.size(), at + 12);
    EXPECT_EQ(0, std::memcmp(&archive[at], "DDRV", 4));
    EXPECT_EQ(dirOffset, U32At(archive, at + 4));
    EXPECT_EQ(numEntries, U32At(archive, at + 8));
}

void ExpectEntry(const Bytes& archive, size_t at, const char* name, int32_t erased,
                 uint32_t offset, uint32_t size)
{
    // An entry has five 4-byte numbers, 20 bytes, then a name field of 128: the erased flag at 0,
    // the time at 4 and 8, the offset at 12 and the size at 16.
    ASSERT_GE(archive.size(), at + 148);
    EXPECT_EQ(static_cast<uint32_t>(erased), U32At(archive, at));
    EXPECT_EQ(kTime.lowDateTime, U32At(archive, at + 4));
    EXPECT_EQ(kTime.highDateTime, U32At(archive, at + 8));
    EXPECT_EQ(offset, U32At(archive, at + 12));
    EXPECT_EQ(size, U32At(archive, at + 16));
    EXPECT_EQ(name, NameAt(archive, at));
    // Every byte after the terminator is zero.
    for (size_t i = at + 20 + std::strlen(name); i < at + 148; ++i)
        ASSERT_EQ(0, archive[i]) << "name byte " << i - at - 20;
}

void StoreTimed(PLDataDrive& drive, const char* name, const Bytes& content)
{
    PLDataFile file;
    // FileCreate gets the address of a copy, so kTime itself cannot be changed.
    dd_FileTime time = kTime;
    ASSERT_EQ(1, drive.FileCreate(name, &file, &time));
    file.Write(content.data(), static_cast<uint32_t>(content.size()));
    file.Close();
}

class ArchiveFormat : public ::testing::Test {
protected:
    ScratchDirectory dir_;
    // Uses dir_, which must stay declared above it.
    std::string path_ = dir_.File("test.drv");
};

TEST_F(ArchiveFormat, NewArchiveIsTheTwelveByteHeaderAlone)
{
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Create(path_.c_str()));
    EXPECT_EQ(1, drive.Update());
    // Read while the drive is still open, so these bytes were put there by Update and not by
    // Close.
    EXPECT_EQ(12u, ReadWholeFile(path_).size());
    EXPECT_EQ(1, drive.Close());
    const Bytes archive = ReadWholeFile(path_);
    EXPECT_EQ(12u, archive.size());
    // Without entries there is neither a directory nor a trailing count: offset 12 is simply the
    // end of the file.
    ExpectHeader(archive, 0, 12, 0);
}

TEST_F(ArchiveFormat, AddingReplacingAndErasingGiveTheExactBytes)
{
    const Bytes first = Pattern(100, 1);
    const Bytes second = Pattern(50, 9);
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(path_.c_str()));
        StoreTimed(drive, "a", first);
    }
    Bytes archive = ReadWholeFile(path_);
    // 12 for the header, 100 of data, 148 for one entry and 4 for the count make 264. The
    // directory starts at 12 + 100 = 112 and the count at 112 + 148 = 260.
    ASSERT_EQ(264u, archive.size());
    ExpectHeader(archive, 0, 112, 1);
    EXPECT_EQ(first, Bytes(archive.begin() + 12, archive.begin() + 112));
    ExpectEntry(archive, 112, "a", 0, 12, 100);
    EXPECT_EQ(1u, U32At(archive, 260));

    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Open(path_.c_str(), 2));
        StoreTimed(drive, "a", second);
    }
    // The replacement goes after the live directory, which stays intact as
    // dead space; the header, written last, points at the new directory.
    const Bytes committed = archive;
    archive = ReadWholeFile(path_);
    // The new data takes 264 to 314, the new directory starts at 314 and its count stands at 314 +
    // 148 = 462.
    ASSERT_EQ(264u + 50 + 148 + 4, archive.size());
    ExpectHeader(archive, 0, 314, 1);
    // The first 12 bytes are left out of the comparison, since the header is the one old part that
    // changes.
    EXPECT_EQ(Bytes(committed.begin() + 12, committed.end()),
              Bytes(archive.begin() + 12, archive.begin() + 264));
    EXPECT_EQ(second, Bytes(archive.begin() + 264, archive.begin() + 314));
    ExpectEntry(archive, 314, "a", 0, 264, 50);
    EXPECT_EQ(1u, U32At(archive, 462));

    const Bytes beforeErase = archive;
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Open(path_.c_str(), 2));
        // Names are matched without regard to case, so "A" erases "a".
        ASSERT_EQ(1, drive.FileErase("A"));
    }
    archive = ReadWholeFile(path_);
    ASSERT_EQ(beforeErase.size(), archive.size());
    ExpectEntry(archive, 314, "a", 1, 264, 50);
    Bytes expected = beforeErase;
    // Erasing sets the flag of the entry in place and changes nothing else: the data, the file's
    // length and the header's count of 1 all stay.
    PutU32(expected, 314, 1);
    EXPECT_EQ(expected, archive);
}

TEST_F(ArchiveFormat, ReplacingInTheSameSessionWritesOverNothingCommitted)
{
    // No directory is on disk yet: the replacement continues the data area.
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(path_.c_str()));
        StoreTimed(drive, "a", Pattern(100, 1));
        StoreTimed(drive, "a", Pattern(50, 9));
    }
    const Bytes archive = ReadWholeFile(path_);
    // 12 + 100 + 50 = 162 is where the directory starts. The first 100 bytes remain as dead space,
    // and one entry points at the second content.
    ASSERT_EQ(162u + 148 + 4, archive.size());
    ExpectHeader(archive, 0, 162, 1);
    EXPECT_EQ(Pattern(100, 1), Bytes(archive.begin() + 12, archive.begin() + 112));
    EXPECT_EQ(Pattern(50, 9), Bytes(archive.begin() + 112, archive.begin() + 162));
    ExpectEntry(archive, 162, "a", 0, 112, 50);
}

TEST_F(ArchiveFormat, ArchiveInsideALargerFileCountsFromItsStart)
{
    CFile file;
    ASSERT_EQ(1, file.Open(path_.c_str(), CFile::modeCreate | CFile::modeReadWrite));
    const Bytes prefix = Pattern(1000, 3);
    // Leaves the stream at position 1000, which is where Create then begins the archive.
    file.Write(prefix.data(), 1000);
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(&file));
        EXPECT_EQ(nullptr, drive.GetName());
        StoreTimed(drive, "x", Pattern(20, 4));
    }
    EXPECT_TRUE(file.IsOpen());  // the caller's stream stays open
    file.Close();
    const Bytes archive = ReadWholeFile(path_);
    ASSERT_EQ(1000u + 12 + 20 + 148 + 4, archive.size());
    EXPECT_EQ(prefix, Bytes(archive.begin(), archive.begin() + 1000));
    // The header stands at 1000 but gives 32, its distance from the archive's start: 12 + 20 of
    // data.
    ExpectHeader(archive, 1000, 32, 1);
    ExpectEntry(archive, 1000 + 32, "x", 0, 12, 20);

    CFile again;
    ASSERT_EQ(1, again.Open(path_.c_str(), CFile::modeRead));
    // Open reads the header from the stream's current position, so the stream has to be placed
    // there first.
    again.Seek(1000, CFile::begin);
    PLDataDrive drive;
    ASSERT_EQ(1, drive.Open(&again, 0));
    EXPECT_EQ(Pattern(20, 4), LoadFile(drive, "X"));
}

TEST_F(ArchiveFormat, DirectoryIsWrittenSortedCaseInsensitively)
{
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(path_.c_str()));
        for (const char* name : {"b", "A", "c", "ab", "a_b"})
            StoreTimed(drive, name, Bytes(1, 'x'));
    }
    const Bytes archive = ReadWholeFile(path_);
    const uint32_t dirOffset = U32At(archive, 4);
    // "a_b" comes before "ab" because letters are compared in lower case: '_' is 0x5F and 'b' is
    // 0x62. Compared in upper case, 'B' (0x42) would come first.
    const char* expected[] = {"A", "a_b", "ab", "b", "c"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], NameAt(archive, dirOffset + i * 148)) << i;
    EXPECT_EQ(5u, U32At(archive, dirOffset + 5 * 148));
}

TEST_F(ArchiveFormat, NameOf127CharactersFillsTheFieldAndLongerIsRefused)
{
    const std::string longest(127, 'n');
    const std::string tooLong(128, 'n');
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(path_.c_str()));
        StoreTimed(drive, longest.c_str(), Bytes(3, 1));
        PLDataFile file;
        // A refused name must leave no trace, neither an entry nor a file counted as open. The
        // null name below is held to the same rule.
        EXPECT_EQ(0, drive.FileCreate(tooLong.c_str(), &file, nullptr));
        EXPECT_EQ(0, drive.FileCreate(nullptr, &file, nullptr));
        EXPECT_EQ(1, drive.GetNumberOfEntries());
        EXPECT_EQ(0, drive.GetNumberOfFilesOpen());
    }
    const Bytes archive = ReadWholeFile(path_);
    ASSERT_EQ(12u + 3 + 148 + 4, archive.size());
    // The entry starts after the header and three data bytes, at 12 + 3 = 15.
    EXPECT_EQ(longest, NameAt(archive, 15));
    // The last byte of the name field, kept for the terminator: 127 characters and a zero fill all
    // 128 bytes.
    EXPECT_EQ(0, archive[15 + 20 + 127]);
}

// Archives whose header claims what the file cannot hold are refused like a
// wrong signature, without allocating for the claim.
TEST_F(ArchiveFormat, CorruptHeadersAreRefused)
{
    Bytes valid;
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(path_.c_str()));
        StoreTimed(drive, "a", Pattern(10, 1));
        StoreTimed(drive, "b", Pattern(10, 2));
    }
    valid = ReadWholeFile(path_);
    ASSERT_EQ(12u + 20 + 2 * 148 + 4, valid.size());

    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        size_t truncateTo;  // 0: keep the length
    };
    // Each case overwrites four bytes of a valid 332-byte archive and may then cut it. The cases
    // that only shorten write the signature back unchanged. A count of 3 would need 32 + 3 * 148 +
    // 4 = 480 bytes, and a cut to 180 leaves room for one of the two entries.
    const Case cases[] = {
        {"wrong signature", 0, 0x44445256u /* "VRDD" */, 0},
        {"huge entry count", 8, 0x7FFFFFFFu, 0},
        {"count one too many", 8, 3, 0},
        {"count wraps 32 bits", 8, 0x1BAC1BADu, 0},
        {"directory past the end", 4, 0xFFFFFF00u, 0},
        {"directory inside the header", 4, 4, 0},
        {"file shorter than the header", 0, U32At(valid, 0), 7},
        {"directory cut short", 0, U32At(valid, 0), 12 + 20 + 148},
    };
    for (const Case& c : cases) {
        // A fresh copy, so that the damage of one case does not reach the next.
        Bytes bad = valid;
        PutU32(bad, c.at, c.value);
        if (c.truncateTo != 0)
            bad.resize(c.truncateTo);
        WriteWholeFile(path_, bad);
        PLDataDrive drive;
        EXPECT_EQ(0, drive.Open(path_.c_str(), 2)) << c.what;
        // A refused drive has to be as empty as a new one: no stream, no name and no entries.
        EXPECT_EQ(nullptr, drive.GetFile()) << c.what;
        EXPECT_EQ(nullptr, drive.GetName()) << c.what;
        EXPECT_EQ(0, drive.GetNumberOfEntries()) << c.what;
        EXPECT_EQ(bad, ReadWholeFile(path_)) << c.what;  // nothing written
    }
}

TEST_F(ArchiveFormat, RefusedStreamStaysOpenTwelveBytesOn)
{
    Bytes bytes(40, 'z');
    CMemFile memory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    memory.Seek(5, CFile::begin);
    PLDataDrive drive;
    EXPECT_EQ(0, drive.Open(&memory, 0));
    // The archive was looked for at 5, and the 12 header bytes read there bring the position to
    // 17. It is not set back, and a closed stream would have thrown here.
    EXPECT_EQ(17u, memory.GetPosition());
}

TEST_F(ArchiveFormat, UnterminatedNamesAndOutOfRangeDataAreHarmless)
{
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(path_.c_str()));
        StoreTimed(drive, "good", Pattern(8, 1));
        StoreTimed(drive, "wild", Pattern(8, 2));
    }
    Bytes bad = ReadWholeFile(path_);
    // Entries are 148 bytes apart, and sorting puts "good" before "wild". The second entry's
    // offset field is therefore at dir + 148 + 12.
    const uint32_t dir = U32At(bad, 4);
    // Entry 0 ("good"): a name filling its whole field without terminator.
    std::memset(&bad[dir + 20], 'g', 128);
    // Entry 1 ("wild"): data far past the end of the file.
    PutU32(bad, dir + 148 + 12, 0x10000000u);
    WriteWholeFile(path_, bad);

    PLDataDrive drive;
    ASSERT_EQ(1, drive.Open(path_.c_str(), 0));
    dd_FileEntry* entry = drive.GetEntry(0);
    ASSERT_NE(nullptr, entry);
    // The last byte of the field gives way to a terminator when the directory is loaded, so the
    // name is cut to 127 characters and can still be looked up.
    EXPECT_EQ(127u, std::strlen(entry->name));
    EXPECT_EQ(Pattern(8, 1), LoadFile(drive, std::string(127, 'g').c_str()));

    PLDataFile wild;
    // Such an entry still opens but acts as an empty file: its length is 0, reads return nothing
    // and even position 1 is refused.
    ASSERT_EQ(1, drive.FileOpen("wild", &wild));
    unsigned char buffer[8] = {};
    EXPECT_EQ(0u, wild.GetLength());
    EXPECT_EQ(0u, wild.Read(buffer, sizeof buffer));
    EXPECT_EQ(-1, wild.Seek(1, CFile::begin));
}

// Damaged archives, opened from memory and read through every entry, never
// take the drive outside the stream (the sanitizer build watches).
TEST_F(ArchiveFormat, DamagedArchivesAreReadSafely)
{
    CMemFile scratch;
    {
        PLDataDrive drive;
        ASSERT_EQ(1, drive.Create(&scratch));
        for (const char* name : {"one", "two", "three"})
            StoreTimed(drive, name, Pattern(std::strlen(name) * 10, 1));
    }
    // The drive's block has ended, so this copy includes the directory and the header.
    const Bytes valid(scratch.GetData(), scratch.GetData() + scratch.GetLength());
    // A fixed seed gives the same damage on every run, so a failing round can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 400; ++round) {
        Bytes bad = valid;
        const int damages = 1 + static_cast<int>(random() % 4);
        // A third of the places fall anywhere. The rest are split evenly between the 12 header
        // bytes and the stretch near the end that holds the three directory entries.
        for (int d = 0; d < damages; ++d) {
            // Mostly the header and the directory's numbers, sometimes anywhere.
            const size_t at = random() % 3 == 0 ? random() % bad.size()
                                                 : (random() % 2 == 0 ? random() % 12
                                                                      : bad.size() - 4 - random() % (3 * 148));
            bad[at] = static_cast<unsigned char>(random());
        }
        // One round in five also cuts the archive, possibly down to nothing.
        if (random() % 5 == 0)
            bad.resize(random() % bad.size());
        CMemFile memory(static_cast<const void*>(bad.data()), static_cast<uint32_t>(bad.size()));
        PLDataDrive drive;
        // Refusing a damaged archive is a valid outcome; the checks below are for those that were
        // accepted.
        if (!drive.Open(&memory, 0))
            continue;
        for (int i = 0; i < drive.GetNumberOfEntries(); ++i) {
            const dd_FileEntry* entry = drive.GetEntry(i);
            ASSERT_NE(nullptr, entry);
            // However the name bytes were damaged, a terminator must lie within the 128-byte
            // field.
            ASSERT_LT(std::strlen(entry->name), 128u);
            PLDataFile file;
            // An entry may refuse to open, for example when the damage has set its erased flag.
            if (!drive.FileOpen(entry->name, &file))
                continue;
            // Damage may give two entries one name: the stream has the first.
            const dd_FileEntry* opened = drive.FindFilename(entry->name);
            const uint32_t length = file.GetLength();
            if (length > 0) {
                // Added in 64 bits, since an offset near the 32-bit limit could wrap to a small
                // sum and pass. A file of length 0 is left out because its offset may lie
                // anywhere.
                ASSERT_LE(static_cast<uint64_t>(opened->offset) + length, bad.size());
            }
            // One byte more than the length, so that the read below asks for too much and the file
            // itself has to stop at its end.
            Bytes content(length + 1);
            EXPECT_EQ(length, file.Read(content.data(), length + 1));
        }
    }
}

}  // namespace
