// Stand-in for the installer's uninstaller in the end-to-end tests of
// uninstall.exe. Placed as C:\WINDOWS\IsUninst.exe, it appends to
// IsUninst.record beside itself one line with its command line exactly as it
// received it and one line "show <n>" with the show state it was given (or
// "show none"), and ends.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char module[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 1;
    std::string record(module);
    record.resize(record.find_last_of('\\') + 1);
    record += "IsUninst.record";

    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    GetStartupInfoA(&startup);
    char show[32];
    if (startup.dwFlags & STARTF_USESHOWWINDOW)
        std::snprintf(show, sizeof(show), "show %u\n", static_cast<unsigned>(startup.wShowWindow));
    else
        std::snprintf(show, sizeof(show), "show none\n");

    const std::string text = std::string(GetCommandLineA()) + "\n" + show;
    HANDLE file = CreateFileA(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}
