// Where `pallas drive extract` writes: beneath one target folder and never
// outside it, whatever the folder holds.
//
// Every step below the target is opened relative to its parent with
// O_NOFOLLOW, so a symbolic link already in the target (a folder or the
// file itself) is never followed: the entry is refused, naming the link.
// Files are written under a temporary name in their folder and renamed into
// place; folders are made as needed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>

namespace pallas {

class ExtractTarget {
public:
    // The target folder, made when missing. Throws ToolError.
    explicit ExtractTarget(const std::string& folder);
    ~ExtractTarget();
    ExtractTarget(const ExtractTarget&) = delete;
    ExtractTarget& operator=(const ExtractTarget&) = delete;

    // Throws ToolError when writing `name` (a relative name with '/'
    // between folders, already checked for ".." and absolute forms) would
    // pass through or replace a symbolic link, or a folder of it is a file.
    // Writes nothing: so that every name is checked before anything is.
    void Check(const std::string& name);

    // Writes `name` with the bytes that `fill` passes to the writer it is
    // given, in pieces. Throws ToolError.
    typedef std::function<void(const unsigned char*, size_t)> Writer;
    void Write(const std::string& name, const std::function<void(const Writer&)>& fill);

    // What the entry's path is, for messages: FOLDER/name.
    std::string Shown(const std::string& name) const;

private:
    // The open folder that holds `name`, made (when `make`) or -1 when a
    // folder on the way is missing. Throws for links and files on the way.
    int FolderOf(const std::string& name, bool make);

    std::string folder_;
    int root_ = -1;
    // Folders already opened below the target, by their path inside it.
    std::unordered_map<std::string, int> folders_;
};

}  // namespace pallas
