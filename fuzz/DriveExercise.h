// What the drive fuzz targets do with an archive that opened: read every
// entry through a stream, then add a file, erase one and write the
// directory back, the way a game and a build script use a drive.
#pragma once

#include <vector>

#include "core/CFile.h"
#include "datadrive/PLDataDrive.h"
#include "datadrive/PLDataFile.h"

inline void ReadEveryEntry(PLDataDrive& drive)
{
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
}

// The drive must sit on a copy of the fuzzer's bytes: this writes to it.
inline void AddAnEntryAndClose(PLDataDrive& drive)
{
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
}
