// Temporary files renamed into place, for every file the pallas tool writes
// whole.
#include "output/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Tool.h"

namespace pallas {

OutputFile::OutputFile(std::string path, Permissions permissions)
    : path_(std::move(path)), permissions_(permissions)
{
    struct stat target;
    if (permissions_ == kLikeTarget && stat(path_.c_str(), &target) != 0)
        throw ToolError(Format("cannot read %s: %s", path_.c_str(), std::strerror(errno)));
    std::string pattern = path_ + ".tmp-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        Fail();
    temp_ = pattern;
    if (permissions_ == kLikeTarget) {
        fchmod(fd, target.st_mode & 07777);
        if (fchown(fd, target.st_uid, target.st_gid) != 0) {
            // Only the owner's own user and groups can be kept by others.
        }
    }
    close(fd);
}

OutputFile::~OutputFile()
{
    if (stream_ != nullptr)
        std::fclose(stream_);
    if (!committed_)
        unlink(temp_.c_str());
}

void OutputFile::Fail() const
{
    throw ToolError(Format("cannot write %s: %s", path_.c_str(), std::strerror(errno)));
}

void OutputFile::Write(const void* data, size_t size)
{
    if (stream_ == nullptr && (stream_ = std::fopen(temp_.c_str(), "wb")) == nullptr)
        Fail();
    if (std::fwrite(data, 1, size, stream_) != size)
        Fail();
}

void OutputFile::Finish()
{
    if (finished_)
        return;
    if (stream_ != nullptr) {
        const int closed = std::fclose(stream_);
        stream_ = nullptr;
        if (closed != 0)
            Fail();
    }
    if (permissions_ == kNewFile) {
        // mkstemp makes the file private; give it the permissions a new file gets.
        const mode_t mask = umask(0);
        umask(mask);
        chmod(temp_.c_str(), 0666 & ~mask);
    }
    finished_ = true;
}

void OutputFile::Commit()
{
    Finish();
    if (rename(temp_.c_str(), path_.c_str()) != 0)
        Fail();
    committed_ = true;
}

}  // namespace pallas
