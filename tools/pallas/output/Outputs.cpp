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

#include "drive/DriveAccess.h"
#include "common/Names.h"
#include "output/OutputFile.h"
#include "common/Tool.h"

namespace fs = std::filesystem;

namespace pallas {

namespace {

// Stores the outputs of one archive as one change; the archive is created
// when missing. Every name is checked before anything is written.
void StoreInArchive(const std::string& archive, const std::vector<const NamedBytes*>& outputs)
{
    for (const NamedBytes* output : outputs)
        CheckEntryName(output->name.substr(output->name.find('>') + 1));
    PLDataDrive drive;
    std::error_code ec;
    if (!fs::exists(archive, ec)) {
        if (!drive.Create(archive.c_str()))
            throw ToolError(Format("cannot create %s", archive.c_str()));
    } else {
        OpenForChange(drive, archive);
    }
    Progress progress("storing", outputs.size());
    try {
        for (const NamedBytes* output : outputs) {
            const std::string entry = output->name.substr(output->name.find('>') + 1);
            StoreBytes(drive, entry, output->bytes.data(), output->bytes.size());
            progress.Step(entry);
        }
    } catch (...) {
        drive.Discard();  // all of them or none
        throw;
    }
    drive.Close();
}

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

void WriteOutputs(const std::vector<NamedBytes>& outputs)
{
    std::vector<std::pair<std::string, std::vector<const NamedBytes*>>> drives;
    for (const NamedBytes& output : outputs) {
        const size_t split = output.name.find('>');
        if (IsStandardStream(output.name)) {
            WriteStandardOutput(output.bytes.data(), output.bytes.size());
            FlushStandardOutput();
            continue;
        }
        if (split == std::string::npos) {
            OutputFile file(output.name);
            file.Write(output.bytes.data(), output.bytes.size());
            file.Commit();
            continue;
        }
        const std::string archive = output.name.substr(0, split);
        RefuseStandardStream(archive, "an archive that is written into");
        auto it = std::find_if(drives.begin(), drives.end(),
                               [&](const auto& d) { return d.first == archive; });
        if (it == drives.end())
            it = drives.insert(drives.end(), {archive, {}});
        it->second.push_back(&output);
    }
    for (const auto& d : drives)
        StoreInArchive(d.first, d.second);
}

}  // namespace pallas
