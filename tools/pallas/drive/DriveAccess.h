// How the pallas tool opens data-drive archives and stores files in them,
// shared by the drive commands and by every command that writes its output
// into a drive ("drive>entry").
//
// Archives are changed in place through the library, which never overwrites
// what the archive's header points at: an interrupted change leaves the
// archive as it was. File contents are streamed in pieces, never held whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PallasCore.h"

namespace pallas {

// An archive opened for reading: a disk file, or "-" for standard input
// (read into memory, since a pipe cannot seek). Throws ToolError when the
// archive is missing, a folder, not an archive, or damaged.
class ReadableArchive {
public:
    explicit ReadableArchive(const std::string& path);
    PLDataDrive& Drive() { return drive_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    std::unique_ptr<CMemFile> memory_;
    PLDataDrive drive_;
};

// Opens an existing archive for changes in place. Throws ToolError when it
// is missing, not an archive, damaged or read-only, UsageError for "-".
void OpenForChange(PLDataDrive& drive, const std::string& path);

// Creates or replaces `name` in an open drive with the bytes given, or with
// the content of the disk file `source`, streamed. Throws ToolError with the
// drive's reason when the drive refuses.
void StoreBytes(PLDataDrive& drive, const std::string& name, const void* data, size_t size);
void StoreFile(PLDataDrive& drive, const std::string& name, const std::string& source);

// Throws ToolError unless `name` can be stored (1 to 127 characters).
void CheckEntryName(const std::string& name);

// The most a single archive can hold, and a refusal naming an input that
// would take the archive past it.
uint64_t ArchiveLimit();
void CheckFitsInArchive(const std::string& what, uint64_t archiveEnd, uint64_t adding,
                        uint64_t entries);

// The tool's one buffer for streaming file contents into and out of drives
// (1 MiB, reused). A copy that uses it must not call another while it runs.
std::vector<unsigned char>& CopyBuffer();

// Why the drive refused, for messages: "archive.drv: another program ...".
std::string Refusal(PLDataDrive& drive, const std::string& path);

}  // namespace pallas
