// The uninstall program on POSIX machines: the terminal dialog and the
// mapped system services of PosixSystem around the shared UninstallApp.
// PALLAS_REGISTRY_DIR and PALLAS_DRIVE_C choose the folders that stand for
// the registry and for drive C:.
#include <cstdlib>

#include <unistd.h>

#include "../UninstallApp.h"
#include "PosixSystem.h"

namespace
{

const char* Setting(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return (value && *value) ? value : fallback;
}

}  // namespace

int main()
{
    PosixSystem system(Setting("PALLAS_REGISTRY_DIR", "/etc/pallas/registry"),
                       Setting("PALLAS_DRIVE_C", "/opt/pallas/drive_c"), STDIN_FILENO,
                       STDOUT_FILENO);
    UninstallApp app(system);
    app.InitInstance();
    return 0;
}
