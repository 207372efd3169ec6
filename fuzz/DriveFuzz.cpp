// Fuzz target: opens arbitrary bytes as a data-drive archive held in memory,
// reads every entry, then adds one on the (growable) copy.
#include <cstddef>
#include <cstdint>

#include "DriveExercise.h"
#include "core/CMemFile.h"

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
    ReadEveryEntry(drive);
    AddAnEntryAndClose(drive);
    return 0;
}
