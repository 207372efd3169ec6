// The archive's own bytes: header, directory and trailer (see
// datadrive/internal/PLDataDriveIO.h).
#include <algorithm>
#include <climits>
#include <cstring>

#include "core/CFile.h"
#include "core/PLStringUtil.h"
#include "core/internal/PLBytes.h"
#include "core/internal/PLClock.h"
#include "core/internal/PLFileSystem.h"
#include "datadrive/internal/PLDataDriveIO.h"

namespace {

// Converts the header, directory entries and trailer between host-order records and their
// little-endian bytes, and moves them through a CFile. A header is decoded by ReadHeader or
// DecodeHeader, and DirectoryFits then checks it against the bytes available. ReadDirectory does
// not repeat that check, so it has to come first. Nothing is remembered between calls: base,
// header and entries come from the caller, and long positions go through SeekTo.
const char kSignature[4] = {'D', 'D', 'R', 'V'};

// The records are kept in memory in the host's byte order and stored
// little-endian; these move one record between the two (EncodeHeader is
// below, in the module's interface).
void EncodeEntry(const dd_FileEntry& entry, unsigned char* out)
{
    // Offsets 0, 4, 8, 12, 16 and 20 follow the packed dd_FileEntry, and 20 + 128 name bytes give
    // the 148 of DD_ENTRY_SIZE. DecodeEntry uses the same offsets, so the two must change
    // together.
    PLBytes::Write32(out, static_cast<uint32_t>(entry.erased));
    PLBytes::Write32(out + 4, entry.fileTime.lowDateTime);
    PLBytes::Write32(out + 8, entry.fileTime.highDateTime);
    PLBytes::Write32(out + 12, entry.offset);
    PLBytes::Write32(out + 16, entry.size);
    std::memcpy(out + 20, entry.name, DD_NAME_SIZE);
}

void DecodeEntry(const unsigned char* in, dd_FileEntry& entry)
{
    entry.erased = static_cast<int32_t>(PLBytes::Read32(in));
    entry.fileTime.lowDateTime = PLBytes::Read32(in + 4);
    entry.fileTime.highDateTime = PLBytes::Read32(in + 8);
    entry.offset = PLBytes::Read32(in + 12);
    entry.size = PLBytes::Read32(in + 16);
    std::memcpy(entry.name, in + 20, DD_NAME_SIZE);
}

}  // namespace

namespace PLDataDriveIO {

void EncodeHeader(const dd_Header& header, unsigned char* out)
{
    std::memcpy(out, header.signature, sizeof header.signature);
    PLBytes::Write32(out + 4, header.dirOffset);
    PLBytes::Write32(out + 8, header.numEntries);
}

dd_Header NewHeader()
{
    dd_Header header;
    std::memcpy(header.signature, kSignature, sizeof kSignature);
    // An empty data area: the directory would start right after the header, which DirectoryFits
    // accepts even with just 12 bytes available.
    header.dirOffset = DD_HEADER_SIZE;
    header.numEntries = 0;
    return header;
}

bool ReadHeader(CFile* file, dd_Header& header)
{
    unsigned char raw[DD_HEADER_SIZE];
    // Reads from wherever the file stands, so the caller must first seek to the archive's start. A
    // short read counts as failure.
    if (file->Read(raw, sizeof raw) != sizeof raw)
        return false;
    return DecodeHeader(raw, header);
}

bool DecodeHeader(const unsigned char* raw, dd_Header& header)
{
    std::memcpy(header.signature, raw, sizeof header.signature);
    header.dirOffset = PLBytes::Read32(raw + 4);
    header.numEntries = PLBytes::Read32(raw + 8);
    // The fields are filled in even when the signature differs; only the result tells whether they
    // mean anything.
    return std::memcmp(header.signature, kSignature, sizeof kSignature) == 0;
}

bool DirectoryFits(const dd_Header& header, uint64_t available)
{
    // Rejecting an offset past the end also keeps the subtraction below from wrapping around.
    if (header.dirOffset < DD_HEADER_SIZE || header.dirOffset > available)
        return false;
    // Widened before multiplying: in 32 bits, 29,020,050 entries would wrap to just 104 bytes and
    // seem to fit.
    const uint64_t directoryBytes = static_cast<uint64_t>(header.numEntries) * DD_ENTRY_SIZE;
    return directoryBytes <= available - header.dirOffset;
}

bool ReadDirectory(CFile* file, uint32_t base, const dd_Header& header, dd_FileEntry* entries,
                   uint32_t* unterminated)
{
    const uint64_t bytes = static_cast<uint64_t>(header.numEntries) * DD_ENTRY_SIZE;
    // The read below takes a 32-bit length, so 29,020,049 entries are the most that can be loaded.
    if (bytes > UINT32_MAX)
        return false;
    SeekTo(file, static_cast<uint64_t>(base) + header.dirOffset);
    // Read straight into the array, then decode each record in place.
    if (file->Read(entries, static_cast<uint32_t>(bytes)) != bytes)
        return false;
    const uint32_t cut = DecodeDirectory(entries, header.numEntries);
    if (unterminated != nullptr)
        *unterminated = cut;
    return true;
}

uint32_t DecodeDirectory(dd_FileEntry* entries, uint32_t count)
{
    uint32_t cut = 0;
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(entries);
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char record[DD_ENTRY_SIZE];
        // DecodeEntry writes over the very bytes it would be reading, so the raw record is copied
        // out first.
        std::memcpy(record, raw + static_cast<size_t>(i) * DD_ENTRY_SIZE, sizeof record);
        DecodeEntry(record, entries[i]);
        // Never trust a name to end inside its field.
        if (entries[i].name[DD_NAME_SIZE - 1] != '\0')
            ++cut;
        entries[i].name[DD_NAME_SIZE - 1] = '\0';
    }
    return cut;
}

void WriteDirectory(CFile* file, uint64_t at, const std::vector<dd_FileEntry*>& entries)
{
    // The count comes from the vector, so the header written for this directory must carry the
    // same number.
    const uint32_t count = static_cast<uint32_t>(entries.size());
    // Entries and trailer go out in one write.
    std::vector<unsigned char> raw(static_cast<size_t>(count) * DD_ENTRY_SIZE + DD_TRAILER_SIZE);
    for (uint32_t i = 0; i < count; ++i)
        EncodeEntry(*entries[i], raw.data() + static_cast<size_t>(i) * DD_ENTRY_SIZE);
    PLBytes::Write32(raw.data() + raw.size() - DD_TRAILER_SIZE, count);
    // Here the position is absolute: no archive base is added, unlike in ReadDirectory. Two
    // entries make one write of 300 bytes, the trailer at byte 296.
    SeekTo(file, at);
    file->Write(raw.data(), static_cast<uint32_t>(raw.size()));
}

void WriteHeader(CFile* file, uint32_t base, const dd_Header& header)
{
    unsigned char raw[DD_HEADER_SIZE];
    EncodeHeader(header, raw);
    SeekTo(file, base);
    file->Write(raw, sizeof raw);
}

int CompareNames(const char* a, const char* b)
{
    return PLStricmp(a, b);
}

std::string FoldName(const char* name)
{
    std::string folded(name);
    // Folds ASCII letters only, whatever the locale; other bytes stay as they are.
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

void InitEntry(dd_FileEntry& entry, const char* name, uint32_t offset, const dd_FileTime* time)
{
    // Clearing the record also sets erased and size to 0 and zero-fills the name field.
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
    // Added in 64 bits: offset 4,294,967,000 plus size 1,000 would wrap to 704 in 32 bits and
    // pass.
    return entry.offset >= DD_HEADER_SIZE &&
           static_cast<uint64_t>(entry.offset) + entry.size <= available;
}

void SeekTo(CFile* file, uint64_t position)
{
    // Seek takes a signed 32-bit offset, so a position above 2,147,483,647 raises an error instead
    // of turning negative in the cast.
    if (position > static_cast<uint64_t>(INT32_MAX))
        CFileException::ThrowOsError(PLFileSystem::SeekErrorCode());
    file->Seek(static_cast<int32_t>(position), CFile::begin);
}

}  // namespace PLDataDriveIO
