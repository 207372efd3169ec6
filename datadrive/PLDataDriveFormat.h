/// \file
/// The records of the data-drive archive file.
///
/// An archive is a 12-byte header, the stored files' data back to back, then a
/// directory of 148-byte entries and a 4-byte trailer repeating the number of
/// entries. All integers are 32-bit little-endian; offsets count from the
/// archive's start, which need not be byte 0 of its file. These records are
/// the exact bytes on disk: packed, fixed-width, the same on every platform.
#pragma once

#include <cstdint>

/// Sizes of the archive's records.
enum {
    DD_HEADER_SIZE = 12,       ///< sizeof(dd_Header)
    DD_ENTRY_SIZE = 148,       ///< sizeof(dd_FileEntry)
    DD_NAME_SIZE = 128,        ///< the name field, terminator included
    DD_MAX_NAME = 127,         ///< longest storable name
    DD_TRAILER_SIZE = 4,       ///< numEntries once more, after the directory
    DD_DIRECTORY_GROWTH = 100  ///< kept for source compatibility; the directory grows as needed
};

#pragma pack(push, 1)

/// A Windows FILETIME: 100-nanosecond intervals since 1 January 1601 UTC.
struct dd_FileTime {
    uint32_t lowDateTime;   ///< low 32 bits
    uint32_t highDateTime;  ///< high 32 bits
};

/// One directory entry: a stored file.
struct dd_FileEntry {
    int32_t erased;           ///< 0: the file exists; 1: it was erased
    dd_FileTime fileTime;     ///< when the entry was (re)created
    uint32_t offset;          ///< start of the data, from the archive start
    uint32_t size;            ///< length of the data
    char name[DD_NAME_SIZE];  ///< NUL-terminated, zero-filled after the terminator
};

/// The archive's header, at its start.
struct dd_Header {
    char signature[4];    ///< "DDRV", no terminator
    uint32_t dirOffset;   ///< where the directory starts = end of the data area
    uint32_t numEntries;  ///< directory entries, erased ones included
};

#pragma pack(pop)

static_assert(sizeof(dd_FileTime) == 8, "dd_FileTime is stored as 8 bytes");
static_assert(sizeof(dd_FileEntry) == DD_ENTRY_SIZE, "dd_FileEntry is stored as 148 bytes");
static_assert(sizeof(dd_Header) == DD_HEADER_SIZE, "dd_Header is stored as 12 bytes");
