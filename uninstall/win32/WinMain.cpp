// Entry point of uninstall.exe: the three-dimensional control look, then the
// start-up sequence of UninstallApp on the Win32 system. The program ends
// after it; it has no message loop of its own beyond the modal dialog's.
// Arguments stop it before the dialog (UninstallArguments.h): a dialog
// program has no console, so its usage is shown in a message box.
#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

#include "../UninstallApp.h"
#include "../UninstallArguments.h"
#include "../WindowsCommandLine.h"
#include "Win32System.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE /*previous*/, LPSTR /*commandLine*/,
                   int /*showState*/)
{
    InitCommonControls();
    // The whole command line, split as the C runtime splits it; its first
    // word is the program.
    std::vector<std::string> arguments = SplitWindowsCommandLine(GetCommandLineA());
    if (!arguments.empty())
    {
        arguments.erase(arguments.begin());
    }
    const UninstallRequest request = UninstallRequestFromArguments(arguments);
    if (request != UninstallRequest::Run)
    {
        const bool asked = request == UninstallRequest::Usage;
        MessageBoxA(nullptr, kUninstallUsage, "Uninstall", asked ? MB_ICONINFORMATION : MB_ICONERROR);
        return asked ? 0 : 2;
    }
    Win32System system(instance);
    UninstallApp app(system);
    app.InitInstance();
    return 0;
}
