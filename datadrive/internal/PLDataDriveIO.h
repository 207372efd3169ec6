// Reading and writing the archive's own bytes: header, directory, trailer.
// This module knows the format and nothing of drives or streams; PLDataDrive
// and PLDataFile build on it. Internal to the library.
#pragma once

#if !defined(PALLAS_INTERNAL_DATADRIVE)
#  error "datadrive/internal/ is the data drives' own; see Internal headers in CONTRIBUTING.md"
#endif

#include <cstdint>
#include <string>
#include <vector>

#include "datadrive/PLDataDriveFormat.h"

class CFile;

namespace PLDataDriveIO {

// The header of an archive that has never had an entry.
dd_Header NewHeader();

// Reads the 12-byte header at the stream's position. False when the stream
// ends first or the signature is not "DDRV".
bool ReadHeader(CFile* file, dd_Header& header);

// The 12 stored bytes of a header.
void EncodeHeader(const dd_Header& header, unsigned char* out);

// Decodes a stored 12-byte header; false when the signature is not "DDRV".
bool DecodeHeader(const unsigned char* raw, dd_Header& header);

// Decodes `count` stored entries that were read into `entries` as raw bytes.
// Returns how many names had no terminator in their field (they are cut).
uint32_t DecodeDirectory(dd_FileEntry* entries, uint32_t count);

// True when the header's directory lies inside an archive of `available`
// bytes: the data area is at least the header, and dirOffset plus the
// entries end at or before the archive's end. Checked before anything the
// header claims is allocated.
bool DirectoryFits(const dd_Header& header, uint64_t available);

// Reads the header's numEntries entries at base + dirOffset into `entries`.
// False when the stream ends first. Names not terminated within their field
// are terminated in memory (last byte of the field).
// `*unterminated` (when given) receives the number of names cut.
bool ReadDirectory(CFile* file, uint32_t base, const dd_Header& header, dd_FileEntry* entries,
                   uint32_t* unterminated = nullptr);

// Writes the entries, in the order given, and the trailer at the absolute
// stream position `at`, in one write. The header is the caller's to write
// afterwards.
void WriteDirectory(CFile* file, uint64_t at, const std::vector<dd_FileEntry*>& entries);

// Writes the 12-byte header at base.
void WriteHeader(CFile* file, uint32_t base, const dd_Header& header);

// The drives' name comparison: case-insensitive after mapping A-Z to a-z.
int CompareNames(const char* a, const char* b);

// The key of the name index: the name with A-Z mapped to a-z, so that two
// names compare equal exactly when their keys are equal.
std::string FoldName(const char* name);

// Clears the entry and fills it for a new file of `name` whose data starts at
// `offset`; the time is `*time`, or the current time when `time` is null.
void InitEntry(dd_FileEntry& entry, const char* name, uint32_t offset, const dd_FileTime* time);

// True when the entry's data lies inside the first `available` bytes of the
// archive and after its header.
bool DataInside(const dd_FileEntry& entry, uint64_t available);

// Moves the stream to an absolute position; positions past the 32-bit range
// of the platform stream throw a bad-seek file exception.
void SeekTo(CFile* file, uint64_t position);

}  // namespace PLDataDriveIO
