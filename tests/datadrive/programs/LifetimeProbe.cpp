// Prints, between the library's load and unload messages, whether the default
// data-drive manager exists in main. Given a directory (with its trailing
// separator), it also writes a file into a new drive there through the default
// manager and leaves the drive open, so that only the unload saves its
// directory; it reports the archive's length at the end of main.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "core/CFile.h"
#include "datadrive/PLDataDriveManager.h"
#include "datadrive/PLDataFile.h"

int main(int argc, char** argv)
{
    PLDataDriveManager* manager = PLDataDriveManager::GetInstance();
    std::fprintf(stderr, "main: manager %s\n", manager != nullptr ? "present" : "missing");
    if (argc > 1 && manager != nullptr) {
        manager->AddPath(argv[1]);
        PLDataFile file;
        if (!file.Open("exit.drv>saved.txt", CFile::modeCreate | CFile::modeWrite)) {
            std::fprintf(stderr, "main: cannot create\n");
            return 1;
        }
        file.Write("bye", 3);
        file.Close();
        struct stat info;
        const std::string archive = std::string(argv[1]) + "exit.drv";
        const long long length = ::stat(archive.c_str(), &info) == 0 ? info.st_size : -1;
        std::fprintf(stderr, "main: archive %lld bytes\n", length);
    }
    std::fprintf(stderr, "main: end\n");
    return 0;
}
