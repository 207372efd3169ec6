// Entry point of uninstall.exe: the three-dimensional control look, then the
// start-up sequence of UninstallApp on the Win32 system. The program ends
// after it; it has no message loop of its own beyond the modal dialog's.
#include <windows.h>
#include <commctrl.h>

#include "../UninstallApp.h"
#include "Win32System.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*showState*/)
{
    InitCommonControls();
    Win32System system(instance);
    UninstallApp app(system);
    app.InitInstance();
    return 0;
}
