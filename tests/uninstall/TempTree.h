// A folder tree in a fresh temporary directory for the uninstall tests:
// files and folders are made by relative path, and Snapshot() lists what is
// there so that a test can compare the whole tree before and after.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <cstdlib>

class TempTree
{
public:
    TempTree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "uninstall-test-XXXXXX").string();
        root_ = mkdtemp(&pattern[0]) ? pattern : std::string();
    }

    ~TempTree()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& Root() const { return root_; }

    std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

    // Makes a file with some content, and the folders above it.
    void File(const std::string& relative, const std::string& content = "data") const
    {
        const std::filesystem::path path = Path(relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    void Folder(const std::string& relative) const
    {
        std::filesystem::create_directories(Path(relative));
    }

    // Every entry below `relative`, as relative paths; folders end in "/".
    std::set<std::string> Snapshot(const std::string& relative = "") const
    {
        std::set<std::string> entries;
        const std::filesystem::path base = relative.empty() ? root_ : Path(relative);
        for (auto it = std::filesystem::recursive_directory_iterator(base);
             it != std::filesystem::recursive_directory_iterator(); ++it)
        {
            std::string name = std::filesystem::relative(it->path(), base).string();
            if (it->is_directory() && !it->is_symlink())
                name += "/";
            entries.insert(name);
        }
        return entries;
    }

private:
    std::string root_;
};
