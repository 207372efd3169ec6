// Replaces the entries of an archive one at a time, each in a session of
// its own that commits at Close, as the asset tool does when an artist packs
// new art while a game runs.
//
// Usage: pl_datadrive_replacer ARCHIVE ROUNDS ENTRIES SIZE
// Round r (1 to ROUNDS) stores version r of entry r % ENTRIES, SIZE bytes
// (tests/datadrive/DriveVersions.h), written in pieces of 16 KiB. A round
// refused because another writer holds the archive is tried again. Exits 0
// when every round was committed, 2 otherwise.
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "datadrive/PLDataDrive.h"
#include "datadrive/PLDataFile.h"
#include "tests/datadrive/DriveVersions.h"

namespace {

bool StoreVersion(const char* archive, uint32_t entry, uint32_t version, size_t size)
{
    const std::vector<unsigned char> bytes = DriveVersions::Make(entry, version, size);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        PLDataDrive drive;
        if (!drive.Open(archive, 2))
            return false;
        PLDataFile file;
        if (!drive.FileCreate(DriveVersions::NameOf(entry).data(), &file, nullptr)) {
            if (drive.GetLastError() != DD_ERROR_LOCKED)
                return false;
            std::this_thread::yield();
            continue;
        }
        for (size_t done = 0; done < size; done += 16384) {
            const size_t piece = size - done < 16384 ? size - done : 16384;
            file.Write(bytes.data() + done, static_cast<uint32_t>(piece));
        }
        file.Close();
        return drive.Close() == 1;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return 1;
    const unsigned long rounds = std::strtoul(argv[2], nullptr, 10);
    const unsigned long entries = std::strtoul(argv[3], nullptr, 10);
    const size_t size = std::strtoul(argv[4], nullptr, 10);
    if (entries == 0)
        return 1;
    try {
        for (unsigned long round = 1; round <= rounds; ++round)
            if (!StoreVersion(argv[1], static_cast<uint32_t>(round % entries), static_cast<uint32_t>(round), size)) {
                std::fprintf(stderr, "round %lu was refused\n", round);
                return 2;
            }
    } catch (...) {
        std::fprintf(stderr, "a write failed\n");
        return 2;
    }
    return 0;
}
