// Fuzz target: opens arbitrary bytes as a data-drive archive held in memory,
// reads every entry through a stream, then adds a file and writes the
// directory back, the way a game and a build script use a drive.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/CMemFile.h"
#include "datadrive/PLDataDrive.h"
#include "datadrive/PLDataFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    CMemFile archive;  // growable, so that the drive can also be written
    archive.Write(data, static_cast<uint32_t>(size));
    archive.SeekToBegin();
    PLDataDrive drive;
    if (!drive.Open(&archive, 2))
        return 0;
    std::vector<unsigned char> buffer;
    for (int i = 0; i < drive.GetNumberOfEntries(); ++i) {
        const dd_FileEntry* entry = drive.GetEntry(i);
        if (entry == nullptr || entry->erased != 0)
            continue;
        PLDataFile file;
        if (!drive.FileOpen(entry->name, &file))
            continue;
        buffer.resize(file.GetLength());
        if (!buffer.empty())
            file.Read(buffer.data(), static_cast<uint32_t>(buffer.size()));
        file.Seek(-1, CFile::end);
        file.Close();
    }
    try {
        PLDataFile file;
        if (drive.FileCreate("fuzz/new.bin", &file, nullptr)) {
            file.Write("new data", 8);
            file.Close();
        }
        if (drive.GetNumberOfEntries() > 0)
            drive.FileErase(drive.GetEntry(0)->name);
        drive.Close();
    } catch (const CFileException&) {
        // A memory stream past 4 GiB refuses to grow; the drive stays usable.
    }
    return 0;
}
