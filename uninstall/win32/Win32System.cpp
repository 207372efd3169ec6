// Win32 services behind the uninstall program's system interface.
#include "Win32System.h"

#include <cstring>
#include <string>
#include <vector>

#include "../WindowsCommandLine.h"
#include "UninstallDialog.h"

namespace
{

bool ReadTextValue(REGSAM view, const char* keyPath, const char* valueName, char* buffer,
                   std::uint32_t* size)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_QUERY_VALUE | view, &key) !=
        ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD bytes = *size;
    const LONG status =
        RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(key);
    // An expandable text would need expanding before it names a folder.
    if (status != ERROR_SUCCESS || type != REG_SZ)
        return false;
    *size = bytes;
    return true;
}

class Win32FolderListing : public UninstallFolderListing
{
public:
    Win32FolderListing(HANDLE find, const WIN32_FIND_DATAA& first) : find_(find), data_(first) {}

    ~Win32FolderListing() override { FindClose(find_); }

    Win32FolderListing(const Win32FolderListing&) = delete;
    Win32FolderListing& operator=(const Win32FolderListing&) = delete;

    bool Next(UninstallFolderEntry& entry) override
    {
        if (!haveData_ && !FindNextFileA(find_, &data_))
            return false;
        haveData_ = false;
        entry.name = data_.cFileName;
        entry.attributes = data_.dwFileAttributes;
        return true;
    }

private:
    HANDLE find_;
    WIN32_FIND_DATAA data_;
    bool haveData_ = true;  // FindFirstFile has already read the first entry
};

}  // namespace

Win32System::Win32System(HINSTANCE instance) : instance_(instance)
{
}

char Win32System::PathSeparator() const
{
    return '\\';
}

int Win32System::RunDialog()
{
    UninstallDialog dialog(instance_);
    return static_cast<int>(dialog.DoModal(nullptr));
}

bool Win32System::ReadRegistryText(const char* keyPath, const char* valueName, char* buffer,
                                   std::uint32_t* size)
{
    const std::uint32_t capacity = *size;
    if (ReadTextValue(KEY_WOW64_32KEY, keyPath, valueName, buffer, size))
        return true;
    *size = capacity;
    return ReadTextValue(0, keyPath, valueName, buffer, size);
}

std::unique_ptr<UninstallFolderListing> Win32System::ListFolder(const char* pattern)
{
    WIN32_FIND_DATAA first;
    HANDLE find = FindFirstFileA(pattern, &first);
    if (find == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::make_unique<Win32FolderListing>(find, first);
}

bool Win32System::DeleteFileAt(const char* path)
{
    return DeleteFileA(path) != FALSE;
}

bool Win32System::RemoveFolder(const char* path)
{
    return RemoveDirectoryA(path) != FALSE;
}

bool Win32System::StartProgram(const char* commandLine, int showState)
{
    // The program is named separately: the command line starts with a blank,
    // which not every CreateProcess accepts in front of the program's path.
    // The program still receives the command line unchanged.
    const std::vector<std::string> words = SplitWindowsCommandLine(commandLine);
    if (words.empty())
        return false;
    // CreateProcess may write into the command line it is given.
    std::vector<char> writable(commandLine, commandLine + std::strlen(commandLine) + 1);

    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showState);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(words[0].c_str(), writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    // Not waited for: the uninstaller runs on after this program has ended.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}
