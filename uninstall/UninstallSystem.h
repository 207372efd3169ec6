// The narrow interface through which the uninstall program reaches its
// platform: one registry read, folder listings, file deletion, folder
// removal, the start of another program and the confirmation dialog.
// UninstallApp holds all of the program's decisions; the Win32 and the POSIX
// front ends only carry them out, and the tests put a recording fake here.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

// Attribute bit of a listed entry that marks a folder (the Win32 value).
constexpr std::uint32_t kUninstallAttributeDirectory = 0x10;

// One entry of a folder listing: its name within the folder and its Win32
// attribute word (other platforms map their file kinds onto that word).
struct UninstallFolderEntry
{
    std::string name;
    std::uint32_t attributes = 0;
};

// An open folder listing. Entries come in the platform's listing order, the
// folder's own "." and ".." entries first.
class UninstallFolderListing
{
public:
    virtual ~UninstallFolderListing() = default;

    // Fills `entry` with the next entry; false when there are no more.
    virtual bool Next(UninstallFolderEntry& entry) = 0;
};

class UninstallSystem
{
public:
    virtual ~UninstallSystem() = default;

    // Character that joins a folder's path and an entry's name.
    virtual char PathSeparator() const = 0;

    // Shows the confirmation dialog and returns its result: 1 for YES, 2 for
    // NO, Escape or the close box.
    virtual int RunDialog() = 0;

    // Reads the text value `valueName` of the local-machine key `keyPath`
    // into `buffer`. On entry `*size` is the buffer's size in bytes; on
    // success it is the number of bytes stored, which may or may not include
    // a terminating NUL. Returns false when the key or the value cannot be
    // read, the value is not a text, or it does not fit into the buffer.
    virtual bool ReadRegistryText(const char* keyPath, const char* valueName, char* buffer,
                                  std::uint32_t* size) = 0;

    // Opens a listing of the folder named by `pattern` (the folder's path, the
    // separator and "*"); null when the folder cannot be listed.
    virtual std::unique_ptr<UninstallFolderListing> ListFolder(const char* pattern) = 0;

    // Deletes a file; a folder is never deleted here. False on failure.
    virtual bool DeleteFileAt(const char* path) = 0;

    // Removes an empty folder. False on failure.
    virtual bool RemoveFolder(const char* path) = 0;

    // Starts the program of a Win32 command line with the given show state
    // and returns without waiting for it. False when it could not start.
    virtual bool StartProgram(const char* commandLine, int showState) = 0;
};
