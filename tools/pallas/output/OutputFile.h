// A file written under a temporary name beside its target and renamed onto
// the target by Commit(): until then the old file, if any, stays whole, and
// a failure (or an OutputFile dropped uncommitted) leaves no half-written
// file, only the old one. The rename is atomic because both names are in
// the same folder.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace pallas {

class OutputFile {
public:
    // The permissions the finished file gets.
    enum Permissions {
        kNewFile,     // those of a new file: 0666 less the umask
        kLikeTarget,  // those of the existing target, and its owner where allowed
    };

    // Makes the temporary file. Throws ToolError when it cannot be made, or
    // with kLikeTarget when the target cannot be read.
    explicit OutputFile(std::string path, Permissions permissions = kNewFile);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The temporary name, for writers that open a file by name.
    const std::string& TempPath() const { return temp_; }
    // Appends bytes to the temporary file. Throws ToolError when they cannot
    // be written.
    void Write(const void* data, size_t size);
    // Closes the written file and gives it its permissions, so that Commit
    // has only the rename left. Throws ToolError.
    void Finish();
    // Puts the written file in place of the target. Throws ToolError.
    void Commit();

private:
    [[noreturn]] void Fail() const;

    std::string path_;
    std::string temp_;
    Permissions permissions_;
    FILE* stream_ = nullptr;  // opened by the first Write
    bool finished_ = false;
    bool committed_ = false;
};

}  // namespace pallas
