// Test double of the uninstall program's system: the real POSIX folder
// listing, file deletion and folder removal on a temporary tree, with a
// scripted dialog answer and registry value and a recorded program start.
// Every call is also logged in order. Extra attribute bits can be put on
// named entries of listings, to stand for Win32 attributes such as
// read-only or hidden that POSIX folders do not have.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "PosixSystem.h"

class RecordingSystem : public PosixSystem
{
public:
    RecordingSystem()
        : PosixSystem("/nonexistent-registry", "/nonexistent-drive-c", -1, -1)
    {
    }

    char separator = '/';  // '\\' for Windows paths, which no listing finds
    int dialogResult = 1;
    bool registryReadable = true;
    std::string registryValue;  // stored bytes, terminator included when wanted
    std::map<std::string, std::uint32_t> extraAttributes;

    std::vector<std::string> calls;  // "dialog", "registry", "delete <path>", ...
    std::string registryKey;
    std::string registryValueName;
    std::uint32_t registryBufferSize = 0;
    std::vector<std::string> startedCommandLines;
    std::vector<int> startedShowStates;

    char PathSeparator() const override
    {
        return separator;
    }

    int RunDialog() override
    {
        calls.push_back("dialog");
        return dialogResult;
    }

    bool ReadRegistryText(const char* keyPath, const char* valueName, char* buffer,
                          std::uint32_t* size) override
    {
        calls.push_back("registry");
        registryKey = keyPath;
        registryValueName = valueName;
        registryBufferSize = *size;
        if (!registryReadable || registryValue.size() > *size)
            return false;
        registryValue.copy(buffer, registryValue.size());
        *size = static_cast<std::uint32_t>(registryValue.size());
        return true;
    }

    std::unique_ptr<UninstallFolderListing> ListFolder(const char* pattern) override
    {
        calls.push_back(std::string("list ") + pattern);
        std::unique_ptr<UninstallFolderListing> listing = PosixSystem::ListFolder(pattern);
        if (!listing)
            return nullptr;
        return std::make_unique<MarkedListing>(std::move(listing), extraAttributes);
    }

    bool DeleteFileAt(const char* path) override
    {
        calls.push_back(std::string("delete ") + path);
        return PosixSystem::DeleteFileAt(path);
    }

    bool RemoveFolder(const char* path) override
    {
        calls.push_back(std::string("remove ") + path);
        return PosixSystem::RemoveFolder(path);
    }

    bool StartProgram(const char* commandLine, int showState) override
    {
        calls.push_back("start");
        startedCommandLines.push_back(commandLine);
        startedShowStates.push_back(showState);
        return true;
    }

private:
    class MarkedListing : public UninstallFolderListing
    {
    public:
        MarkedListing(std::unique_ptr<UninstallFolderListing> inner,
                      const std::map<std::string, std::uint32_t>& extra)
            : inner_(std::move(inner)), extra_(extra)
        {
        }

        bool Next(UninstallFolderEntry& entry) override
        {
            if (!inner_->Next(entry))
                return false;
            const auto found = extra_.find(entry.name);
            if (found != extra_.end())
                entry.attributes |= found->second;
            return true;
        }

    private:
        std::unique_ptr<UninstallFolderListing> inner_;
        const std::map<std::string, std::uint32_t>& extra_;
    };
};
