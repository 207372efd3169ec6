// The uninstall program on POSIX machines: the terminal dialog and the
// mapped system services of PosixSystem around the shared UninstallApp.
// PALLAS_REGISTRY_DIR and PALLAS_DRIVE_C choose the folders that stand for
// the registry and for drive C:. Arguments stop it before the dialog
// (UninstallArguments.h).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "../UninstallApp.h"
#include "../UninstallArguments.h"
#include "PosixSystem.h"

namespace
{

const char* Setting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return (value && *value) ? value : fallback;
}

const char* const kEnvironmentUsage =
    "\n"
    "PALLAS_REGISTRY_DIR  the folder that stands for the registry (default /etc/pallas/registry)\n"
    "PALLAS_DRIVE_C       the folder that stands for drive C: (default /opt/pallas/drive_c)\n";

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    switch (UninstallRequestFromArguments(arguments))
    {
    case UninstallRequest::Usage:
        std::fputs(kUninstallUsage, stdout);
        std::fputs(kEnvironmentUsage, stdout);
        return 0;
    case UninstallRequest::BadArguments:
        std::fprintf(stderr, "uninstall: unexpected argument '%s'; nothing was deleted\n\n",
                     arguments[0].c_str());
        std::fputs(kUninstallUsage, stderr);
        return 2;
    case UninstallRequest::Run:
        break;
    }
    PosixSystem system(Setting("PALLAS_REGISTRY_DIR", "/etc/pallas/registry"),
                       Setting("PALLAS_DRIVE_C", "/opt/pallas/drive_c"), STDIN_FILENO,
                       STDOUT_FILENO);
    UninstallApp app(system);
    app.InitInstance();
    return 0;
}
