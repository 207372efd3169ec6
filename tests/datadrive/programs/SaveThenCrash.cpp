// Saves one file into a drive through the default manager, the way a game
// saves, and dies the moment Close returns, as a crashing game would: no
// destructor, no library unload, no chance to write anything more.
//
// Usage: pl_datadrive_saver FOLDER/ NAME SIZE SEED
// The file NAME of SIZE bytes (byte i is SEED + 7 i) goes into FOLDER's
// saves.drv, created when missing. Exits 2 when the save is refused; a save
// that went through ends in SIGKILL (exit code 137 on Windows).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

#include "core/CFile.h"
#include "datadrive/PLDataDriveManager.h"
#include "datadrive/PLDataFile.h"

namespace {

[[noreturn]] void Die()
{
#if defined(_WIN32)
    ::TerminateProcess(::GetCurrentProcess(), 137);
#else
    ::kill(::getpid(), SIGKILL);
#endif
    std::abort();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return 1;
    PLDataDriveManager* manager = PLDataDriveManager::GetInstance();
    if (manager == nullptr)
        return 1;
    manager->AddPath(argv[1]);
    const std::string name = std::string("saves.drv>") + argv[2];
    const size_t size = std::strtoul(argv[3], nullptr, 10);
    const unsigned seed = static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10));
    std::vector<unsigned char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(seed + i * 7);

    PLDataFile file;
    if (!file.Open(name.c_str(), CFile::modeCreate | CFile::modeWrite))
        return 2;
    // In pieces, as a game writes its state.
    for (size_t done = 0; done < size; done += 65536) {
        const size_t piece = size - done < 65536 ? size - done : 65536;
        file.Write(bytes.data() + done, static_cast<uint32_t>(piece));
    }
    file.Close();
    Die();
}
