// Opening archives and storing files in them for the pallas tool.
#include "drive/DriveAccess.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "common/Inputs.h"
#include "common/Names.h"
#include "common/Tool.h"

namespace fs = std::filesystem;

namespace pallas {

namespace {

// What a file that did not open as an archive is: not one at all, or one
// whose directory the file cannot hold.
std::string WhyNotAnArchive(CFile& file, const std::string& path)
{
    dd_Header header;
    file.SeekToBegin();
    if (PLDataDrive::ReadArchiveHeader(&file, &header))
        return path + ": damaged archive (its directory lies past the end of the file)";
    return path + ": not a data-drive archive";
}

void RefuseDamage(PLDataDrive& drive, const std::string& path)
{
    const int damaged = drive.GetNumberOfDamagedEntries();
    if (damaged > 0)
        throw ToolError(Format("%s: damaged archive (%d entr%s with data past the end or a name "
                               "without terminator)",
                               path.c_str(), damaged, damaged == 1 ? "y" : "ies"));
}

void CheckIsFile(const std::string& path)
{
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec || !fs::exists(status))
        throw ToolError(path + ": no such archive");
    if (fs::is_directory(status))
        throw ToolError(path + ": is a folder, not a data-drive archive");
}

// Opens the archive file at `path` in `mode`, or throws why it cannot:
// missing, a folder, unreadable, not an archive or damaged.
void OpenArchiveFile(PLDataDrive& drive, const std::string& path, uint32_t mode)
{
    CheckIsFile(path);
    if (!drive.Open(path.c_str(), mode)) {
        CFile probe;
        if (!probe.Open(path.c_str(), CFile::modeRead))
            throw ToolError(Format("cannot read %s: %s", path.c_str(), std::strerror(errno)));
        throw ToolError(WhyNotAnArchive(probe, path));
    }
    RefuseDamage(drive, path);
}

}  // namespace

ReadableArchive::ReadableArchive(const std::string& path) : path_(path)
{
    if (IsStandardStream(path)) {
        memory_ = MemoryFileOf(ReadStandardInput(ArchiveLimit(), "larger than any archive can be"));
        path_ = "standard input";
        if (!drive_.Open(memory_.get(), 0))
            throw ToolError(WhyNotAnArchive(*memory_, path_));
        RefuseDamage(drive_, path_);
    } else {
        OpenArchiveFile(drive_, path, 0);
    }
}

void OpenForChange(PLDataDrive& drive, const std::string& path)
{
    RefuseStandardStream(path, "an archive that is changed");
    OpenArchiveFile(drive, path, 2);
    if (drive.IsReadOnly())
        throw ToolError(path + ": " + PLDataDrive::ErrorText(DD_ERROR_READ_ONLY));
}

std::string Refusal(PLDataDrive& drive, const std::string& path)
{
    return path + ": " + PLDataDrive::ErrorText(drive.GetLastError());
}

void CheckEntryName(const std::string& name)
{
    if (name.empty() || name.size() > DD_MAX_NAME)
        throw ToolError(Format("'%s': entry names have 1 to %d characters", name.c_str(),
                               DD_MAX_NAME));
}

uint64_t ArchiveLimit()
{
    return PLDataDrive::Limit();
}

void CheckFitsInArchive(const std::string& what, uint64_t archiveEnd, uint64_t adding,
                        uint64_t entries)
{
    const uint64_t needed = archiveEnd + adding + PLDataDrive::DirectorySize(entries);
    if (needed > ArchiveLimit())
        throw ToolError(Format("%s: too large: an archive holds at most %llu bytes, and this "
                               "would make it %llu",
                               what.c_str(), static_cast<unsigned long long>(ArchiveLimit()),
                               static_cast<unsigned long long>(needed)));
}

namespace {

// Opens `name` for writing in the drive, or throws with the drive's reason.
void CreateEntry(PLDataDrive& drive, PLDataFile& file, const std::string& name)
{
    CheckEntryName(name);
    if (!drive.FileCreate(name.c_str(), &file, nullptr))
        throw ToolError(Format("cannot store %s: %s", name.c_str(),
                               PLDataDrive::ErrorText(drive.GetLastError())));
}

}  // namespace

void StoreBytes(PLDataDrive& drive, const std::string& name, const void* data, size_t size)
{
    PLDataFile file;
    CreateEntry(drive, file, name);
    if (size > 0)
        file.Write(data, static_cast<uint32_t>(size));
    file.Close();
}

void StoreFile(PLDataDrive& drive, const std::string& name, const std::string& source)
{
    FILE* in = std::fopen(source.c_str(), "rb");
    if (in == nullptr)
        throw ToolError(Format("cannot read %s: %s", source.c_str(), std::strerror(errno)));
    PLDataFile file;
    try {
        CreateEntry(drive, file, name);
        std::vector<unsigned char>& chunk = CopyBuffer();
        size_t n;
        while ((n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0)
            file.Write(chunk.data(), static_cast<uint32_t>(n));
        if (std::ferror(in))
            throw ToolError(Format("cannot read %s: %s", source.c_str(), std::strerror(errno)));
    } catch (...) {
        std::fclose(in);
        drive.FileDiscard(&file);  // a half-read file is not stored
        throw;
    }
    std::fclose(in);
    file.Close();
}

std::vector<unsigned char>& CopyBuffer()
{
    // One buffer for the whole run: packing thousands of small files must
    // not allocate (and clear) a megabyte for each.
    static std::vector<unsigned char> buffer(1 << 20);
    return buffer;
}

}  // namespace pallas
