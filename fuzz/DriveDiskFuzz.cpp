// Fuzz target: writes arbitrary bytes to a disk file and opens it by name as
// a data drive, which then owns its stream; reads every entry, then adds one
// (the file is the fuzzer's own copy).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DriveExercise.h"

namespace {

// One file per fuzzing process, in the temporary folder.
const std::string& ArchiveName()
{
    static const std::string name = [] {
        const char* dir = std::getenv("TMPDIR");
        return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/pallas-fuzz-drive-" +
               std::to_string(static_cast<long>(getpid())) + ".drv";
    }();
    return name;
}

bool WriteArchive(const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(ArchiveName().c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20 || !WriteArchive(data, size))
        return 0;
    {
        PLDataDrive drive;
        if (drive.Open(ArchiveName().c_str(), 2)) {
            ReadEveryEntry(drive);
            AddAnEntryAndClose(drive);
        }
    }
    std::remove(ArchiveName().c_str());
    return 0;
}
