// Writing the tool's outputs: standard output ("-"), disk files through a
// temporary name renamed into place, entries of data drives ("drive>entry")
// in place through the library, which keeps the archive's committed state
// until the change lands.
#include "output/Outputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "drive/DriveAccess.h"
#include "common/Names.h"
#include "output/OutputFile.h"
#include "common/Tool.h"

namespace fs = std::filesystem;

namespace pallas {

namespace {

// The outputs of one archive, stored as one change that is not yet
// committed: Commit() makes it the archive's state, and a Staged archive
// dropped uncommitted leaves the archive as it was (and removes an archive
// it made).
class StagedArchive {
public:
    StagedArchive(std::string archive, const std::vector<const NamedBytes*>& outputs)
        : archive_(std::move(archive))
    {
        std::error_code ec;
        if (!fs::exists(archive_, ec)) {
            if (!drive_.Create(archive_.c_str()))
                throw ToolError(Format("cannot create %s", archive_.c_str()));
            created_ = true;
        } else {
            OpenForChange(drive_, archive_);
        }
        open_ = true;
        Progress progress("storing", outputs.size());
        for (const NamedBytes* output : outputs) {
            const std::string entry = output->name.substr(output->name.find('>') + 1);
            StoreBytes(drive_, entry, output->bytes.data(), output->bytes.size());
            progress.Step(entry);
        }
    }
    ~StagedArchive()
    {
        if (!open_)
            return;
        drive_.Discard();
        if (created_)
            std::remove(archive_.c_str());
    }
    StagedArchive(const StagedArchive&) = delete;
    StagedArchive& operator=(const StagedArchive&) = delete;

    void Commit()
    {
        try {
            drive_.Update();
        } catch (const CFileException&) {
            throw ToolError(Format("cannot write %s", archive_.c_str()));
        }
        open_ = false;
        drive_.Close();
    }

private:
    std::string archive_;
    PLDataDrive drive_;
    bool created_ = false;
    bool open_ = false;
};

// A disk file written whole under a temporary name, put in place by Commit;
// until Keep(), Undo() puts back what the target was (the old file, kept
// under a second name, or nothing).
class StagedFile {
public:
    StagedFile(const std::string& path, const std::vector<unsigned char>& bytes) : path_(path), file_(path)
    {
        file_.Write(bytes.data(), bytes.size());
        file_.Finish();
    }
    ~StagedFile()
    {
        if (committed_ && !kept_)
            Undo();
    }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    void Commit()
    {
        struct stat old;
        if (lstat(path_.c_str(), &old) == 0 && !S_ISDIR(old.st_mode)) {
            // The old file stays reachable by a second name until every output is in place.
            // A second link keeps the target in place; where links cannot be
            // made (some removable disks), the old file moves aside instead.
            std::string pattern = path_ + ".old-XXXXXX";
            const int fd = mkstemp(pattern.data());
            if (fd < 0)
                throw ToolError(Format("cannot keep the old %s while writing: %s", path_.c_str(),
                                       std::strerror(errno)));
            close(fd);
            unlink(pattern.c_str());
            if (link(path_.c_str(), pattern.c_str()) != 0 && std::rename(path_.c_str(), pattern.c_str()) != 0)
                throw ToolError(Format("cannot keep the old %s while writing: %s", path_.c_str(),
                                       std::strerror(errno)));
            backup_ = pattern;
        }
        // From here on, a failure (this rename's too) puts the old file back.
        committed_ = true;
        file_.Commit();
    }
    // Every output is in place: the old file goes.
    void Keep()
    {
        kept_ = true;
        if (!backup_.empty())
            unlink(backup_.c_str());
    }

private:
    void Undo()
    {
        if (!backup_.empty())
            std::rename(backup_.c_str(), path_.c_str());
        else
            unlink(path_.c_str());
    }

    std::string path_;
    OutputFile file_;
    std::string backup_;
    bool committed_ = false;
    bool kept_ = false;
};

}  // namespace

void WriteStandardOutput(const void* data, size_t size)
{
    if (std::fwrite(data, 1, size, stdout) != size)
        throw ToolError(Format("cannot write to standard output: %s", std::strerror(errno)));
}

void FlushStandardOutput()
{
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw ToolError(Format("cannot write to standard output: %s", std::strerror(errno)));
}

void WriteOutput(const std::string& name, const std::vector<unsigned char>& bytes)
{
    WriteOutputs({NamedBytes{name, bytes}});
}

// All or nothing: every file is written under a temporary name and every
// archive's entries stored uncommitted first; only then do the files take
// their names (the old ones kept aside) and the archives commit. A failure
// before the end undoes what was put in place. Standard output, which
// cannot be taken back, is written last.
void WriteOutputs(const std::vector<NamedBytes>& outputs)
{
    std::vector<const NamedBytes*> toStandardOutput;
    std::vector<const NamedBytes*> files;
    std::vector<std::pair<std::string, std::vector<const NamedBytes*>>> drives;
    for (const NamedBytes& output : outputs) {
        const size_t split = output.name.find('>');
        if (IsStandardStream(output.name)) {
            toStandardOutput.push_back(&output);
            continue;
        }
        if (split == std::string::npos) {
            files.push_back(&output);
            continue;
        }
        const std::string archive = output.name.substr(0, split);
        RefuseStandardStream(archive, "an archive that is written into");
        CheckEntryName(output.name.substr(split + 1));
        auto it = std::find_if(drives.begin(), drives.end(),
                               [&](const auto& d) { return d.first == archive; });
        if (it == drives.end())
            it = drives.insert(drives.end(), {archive, {}});
        it->second.push_back(&output);
    }
    std::vector<std::unique_ptr<StagedFile>> staged;
    for (const NamedBytes* output : files)
        staged.emplace_back(new StagedFile(output->name, output->bytes));
    std::vector<std::unique_ptr<StagedArchive>> archives;
    for (const auto& d : drives)
        archives.emplace_back(new StagedArchive(d.first, d.second));
    for (auto& file : staged)
        file->Commit();
    for (auto& archive : archives)
        archive->Commit();
    for (auto& file : staged)
        file->Keep();
    for (const NamedBytes* output : toStandardOutput) {
        WriteStandardOutput(output->bytes.data(), output->bytes.size());
        FlushStandardOutput();
    }
}

}  // namespace pallas
