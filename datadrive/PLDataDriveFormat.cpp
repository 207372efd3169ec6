// The archive's own bytes: header, directory and trailer (see
// datadrive/internal/PLDataDriveIO.h).
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/CFile.h"
#include "core/PLStringUtil.h"
#include "core/internal/PLClock.h"
#include "core/internal/PLFileSystem.h"
#include "datadrive/internal/PLDataDriveIO.h"

namespace {

// Moves headers, directories and trailers between a stream and the in-memory structs, and checks
// stored offsets and sizes. A caller reads with ReadHeader, passes the result through
// DirectoryFits, then has ReadDirectory fill an array; WriteDirectory goes the other way. No state
// is kept between calls, so the stream, the structs and the archive's start (base) come from the
// caller each time. Byte order is dealt with here, so callers see host-order fields.
const char kSignature[4] = {'D', 'D', 'R', 'V'};

// The records are kept in memory in the host's byte order; on a big-endian
// host each 32-bit field is swapped on the way to and from the file.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kSwap = true;
#else
constexpr bool kSwap = false;
#endif

// Reverses the four bytes, 0x11223344 becoming 0x44332211. Applying it twice restores the value,
// so the same helpers serve reading and writing.
uint32_t Swap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void SwapHeader(dd_Header& header)
{
    header.dirOffset = Swap32(header.dirOffset);
    header.numEntries = Swap32(header.numEntries);
}

void SwapEntry(dd_FileEntry& entry)
{
    entry.erased = static_cast<int32_t>(Swap32(static_cast<uint32_t>(entry.erased)));
    entry.fileTime.lowDateTime = Swap32(entry.fileTime.lowDateTime);
    entry.fileTime.highDateTime = Swap32(entry.fileTime.highDateTime);
    entry.offset = Swap32(entry.offset);
    entry.size = Swap32(entry.size);
}

// Takes the header by value: the swap changes this copy, and the caller's header stays in host
// order.
void WriteDiskHeader(CFile* file, uint32_t base, dd_Header header)
{
    if (kSwap)
        SwapHeader(header);
    PLDataDriveIO::SeekTo(file, base);
    file->Write(&header, sizeof header);
}

}  // namespace

namespace PLDataDriveIO {

dd_Header NewHeader()
{
    dd_Header header;
    std::memcpy(header.signature, kSignature, sizeof kSignature);
    header.dirOffset = DD_HEADER_SIZE;
    header.numEntries = 0;
    return header;
}

bool ReadHeader(CFile* file, dd_Header& header)
{
    if (file->Read(&header, sizeof header) != sizeof header)
        return false;
    if (kSwap)
        SwapHeader(header);
    return std::memcmp(header.signature, kSignature, sizeof kSignature) == 0;
}

bool DirectoryFits(const dd_Header& header, uint64_t available)
{
    // This test also keeps the subtraction below from wrapping. With 100 bytes available and
    // dirOffset 90, the entries may take at most 10; the trailer is not counted.
    if (header.dirOffset < DD_HEADER_SIZE || header.dirOffset > available)
        return false;
    const uint64_t directoryBytes = static_cast<uint64_t>(header.numEntries) * DD_ENTRY_SIZE;
    return directoryBytes <= available - header.dirOffset;
}

// The caller provides room for header.numEntries records. After a false return their contents must
// not be used.
bool ReadDirectory(CFile* file, uint32_t base, const dd_Header& header, dd_FileEntry* entries)
{
    const uint64_t bytes = static_cast<uint64_t>(header.numEntries) * DD_ENTRY_SIZE;
    if (bytes > UINT32_MAX)
        return false;
    SeekTo(file, static_cast<uint64_t>(base) + header.dirOffset);
    if (file->Read(entries, static_cast<uint32_t>(bytes)) != bytes)
        return false;
    for (uint32_t i = 0; i < header.numEntries; ++i) {
        if (kSwap)
            SwapEntry(entries[i]);
        // Never trust a name to end inside its field.
        entries[i].name[DD_NAME_SIZE - 1] = '\0';
    }
    return true;
}

// The trailer follows the last entry at the position that write leaves. The header goes last, so a
// write that throws earlier leaves the stored header as it was.
void WriteDirectory(CFile* file, uint32_t base, const dd_Header& header, const dd_FileEntry* entries)
{
    const uint32_t count = header.numEntries;
    SeekTo(file, static_cast<uint64_t>(base) + header.dirOffset);
    if (kSwap) {
        std::vector<dd_FileEntry> disk(entries, entries + count);
        for (dd_FileEntry& entry : disk)
            SwapEntry(entry);
        file->Write(disk.data(), count * DD_ENTRY_SIZE);
    } else {
        file->Write(entries, count * DD_ENTRY_SIZE);
    }
    const uint32_t trailer = kSwap ? Swap32(count) : count;
    file->Write(&trailer, sizeof trailer);
    WriteDiskHeader(file, base, header);
}

void WriteHeader(CFile* file, uint32_t base, const dd_Header& header)
{
    WriteDiskHeader(file, base, header);
}

int CompareNames(const char* a, const char* b)
{
    return PLStricmp(a, b);
}

void SortByName(dd_FileEntry* entries, uint32_t count, std::vector<uint32_t>& newIndex)
{
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i)
        order[i] = i;
    // Sorts indexes instead of whole records; being stable, it keeps names that differ only in
    // case in their previous order.
    std::stable_sort(order.begin(), order.end(), [entries](uint32_t a, uint32_t b) {
        return CompareNames(entries[a].name, entries[b].name) < 0;
    });
    std::vector<dd_FileEntry> sorted(count);
    newIndex.assign(count, 0);
    for (uint32_t i = 0; i < count; ++i) {
        sorted[i] = entries[order[i]];
        // Maps old positions to new ones: names C, A, B give order 1, 2, 0 and newIndex 2, 0, 1.
        // Callers need it to follow a record, since the array is rewritten in place.
        newIndex[order[i]] = i;
    }
    std::copy(sorted.begin(), sorted.end(), entries);
}

void InitEntry(dd_FileEntry& entry, const char* name, uint32_t offset, const dd_FileTime* time)
{
    // Size and the erased flag start at zero, so the entry is a live, empty file.
    std::memset(&entry, 0, sizeof entry);
    PLCopyField(entry.name, sizeof entry.name, name);
    entry.offset = offset;
    if (time != nullptr) {
        entry.fileTime = *time;
    } else {
        const uint64_t now = PLClock::FileTimeNow();
        entry.fileTime.lowDateTime = static_cast<uint32_t>(now);
        entry.fileTime.highDateTime = static_cast<uint32_t>(now >> 32);
    }
}

bool DataInside(const dd_FileEntry& entry, uint64_t available)
{
    // Widened before adding: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 in 32 bits and
    // pass.
    return entry.offset >= DD_HEADER_SIZE &&
           static_cast<uint64_t>(entry.offset) + entry.size <= available;
}

void SeekTo(CFile* file, uint64_t position)
{
    // Seek takes a signed 32-bit offset, so a larger position would turn negative in the cast; it
    // throws before the stream moves.
    if (position > static_cast<uint64_t>(INT32_MAX))
        CFileException::ThrowOsError(PLFileSystem::SeekErrorCode());
    file->Seek(static_cast<int32_t>(position), CFile::begin);
}

}  // namespace PLDataDriveIO
