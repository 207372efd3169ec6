// pallas drive: create, fill, list, extract, print, erase and compact
// data-drive archives, and show the dead space that replacing files leaves.
//
// `create` writes a new archive under a temporary name and renames it into
// place. `add` and `erase` change the archive in place through the library,
// which never overwrites what the archive's header points at, so their cost
// follows the bytes added and the archive keeps its permissions, owner, links
// and inode; an interrupted change leaves the archive as it was. `compact`
// rewrites the archive without dead space under a temporary name, with the
// old one's permissions, and renames it into place.
//
// Entry names use '/' between folders. On extraction '/' makes folders and
// every other byte, backslash included, is an ordinary character of a POSIX
// file name: a file named back\slash.txt is stored and extracted under that
// name.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "drive/DriveAccess.h"
#include "drive/DriveExtract.h"
#include "common/Names.h"
#include "output/OutputFile.h"
#include "output/Outputs.h"
#include "PallasCore.h"
#include "common/Tool.h"

namespace fs = std::filesystem;

namespace pallas {

namespace {

// Entry patterns match like the drive's own names: case-insensitively.
bool Matches(const std::string& pattern, const char* name)
{
    return fnmatch(pattern.c_str(), name, FNM_CASEFOLD) == 0;
}

// The indices of the entries matching any of the patterns (all entries when
// there are none), in directory order. A pattern that matches nothing is an
// error.
std::vector<int> SelectEntries(PLDataDrive& drive, const std::vector<std::string>& patterns,
                               size_t first, bool includeErased)
{
    std::vector<int> chosen;
    std::vector<bool> used(patterns.size(), false);
    for (int i = 0; i < drive.GetNumberOfEntries(); ++i) {
        const dd_FileEntry* entry = drive.GetEntry(i);
        if (entry->erased != 0 && !includeErased)
            continue;
        bool take = patterns.size() <= first;
        for (size_t p = first; p < patterns.size(); ++p) {
            if (Matches(patterns[p], entry->name)) {
                take = true;
                used[p] = true;
            }
        }
        if (take)
            chosen.push_back(i);
    }
    for (size_t p = first; p < patterns.size(); ++p)
        if (!used[p])
            throw ToolError("no entry matches '" + patterns[p] + "'");
    return chosen;
}

// The same, by name.
std::vector<std::string> Select(PLDataDrive& drive, const std::vector<std::string>& patterns,
                                size_t first, bool includeErased)
{
    std::vector<std::string> names;
    for (int i : SelectEntries(drive, patterns, first, includeErased))
        names.push_back(drive.GetEntry(i)->name);
    return names;
}

std::string LocalTime(const dd_FileTime& t)
{
    const uint64_t ticks = (static_cast<uint64_t>(t.highDateTime) << 32) | t.lowDateTime;
    const uint64_t kUnixEpoch = 116444736000000000ull;  // 1970-01-01 in FILETIME ticks
    if (ticks < kUnixEpoch)
        return "-";
    const time_t seconds = static_cast<time_t>((ticks - kUnixEpoch) / 10000000ull);
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr)
        return "-";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Copies an entry's bytes, in pieces, to `sink(data, size)`.
template <typename Sink>
void CopyEntry(PLDataDrive& drive, const std::string& name, Sink sink)
{
    PLDataFile file;
    if (!drive.FileOpen(name.c_str(), &file))
        throw ToolError(Format("cannot open entry %s", name.c_str()));
    std::vector<unsigned char>& chunk = CopyBuffer();
    uint32_t n;
    while ((n = file.Read(chunk.data(), static_cast<uint32_t>(chunk.size()))) > 0)
        sink(chunk.data(), n);
    file.Close();
}

// Entry name for a path inside a folder being added: '/' separators.
std::string RelativeName(const fs::path& file, const fs::path& root)
{
    return file.lexically_relative(root).generic_string();
}

struct Addition {
    std::string source;
    std::string name;
    uint64_t size;
};

std::vector<Addition> CollectAdditions(const std::vector<std::string>& args, size_t first,
                                       const std::string& as)
{
    std::vector<Addition> additions;
    for (size_t i = first; i < args.size(); ++i) {
        const fs::path source(args[i]);
        std::error_code ec;
        if (fs::is_directory(source, ec)) {
            std::vector<Addition> inFolder;
            for (auto it = fs::recursive_directory_iterator(source, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (!it->is_regular_file())
                    continue;
                std::string name = RelativeName(it->path(), source);
                if (!as.empty())
                    name = as + "/" + name;
                inFolder.push_back({it->path().string(), name, it->file_size()});
            }
            if (ec)
                throw ToolError(Format("cannot read folder %s: %s", args[i].c_str(),
                                       ec.message().c_str()));
            std::sort(inFolder.begin(), inFolder.end(),
                      [](const Addition& a, const Addition& b) { return a.name < b.name; });
            additions.insert(additions.end(), inFolder.begin(), inFolder.end());
        } else if (fs::is_regular_file(source, ec)) {
            additions.push_back({args[i], as.empty() ? source.filename().string() : as,
                                 fs::file_size(source, ec)});
        } else {
            throw ToolError(args[i] + ": no such file or folder");
        }
    }
    return additions;
}

// Two inputs that would be stored under one name: one would replace the
// other. The same file given twice is not refused.
void RefuseCollision(const Addition& first, const Addition& second)
{
    if (first.source == second.source && first.name == second.name)
        return;
    if (first.name == second.name)
        throw ToolError(Format("%s and %s would both be stored as %s, so one would replace the "
                               "other. Nothing was written.",
                               first.source.c_str(), second.source.c_str(), first.name.c_str()));
    throw ToolError(Format("%s (from %s) and %s (from %s) differ only in letter case; the "
                           "archive's names ignore case, so one would replace the other. "
                           "Nothing was written.",
                           first.name.c_str(), first.source.c_str(), second.name.c_str(),
                           second.source.c_str()));
}

// Everything that can be known before a byte is written: names storable,
// no two inputs that the archive's case-insensitive names would merge, the
// archive not among its own inputs, and the sizes within the archive's limit.
void CheckAdditions(const std::vector<Addition>& additions, const std::string& archive,
                    uint64_t archiveEnd, uint64_t entries)
{
    std::unordered_map<std::string, const Addition*> seen;
    struct stat target;
    const bool targetExists = stat(archive.c_str(), &target) == 0;
    uint64_t adding = 0;
    for (const Addition& a : additions) {
        CheckEntryName(a.name);
        const auto found = seen.emplace(LowerCase(a.name), &a);
        if (!found.second)
            RefuseCollision(*found.first->second, a);
        struct stat source;
        if (targetExists && stat(a.source.c_str(), &source) == 0 &&
            source.st_dev == target.st_dev && source.st_ino == target.st_ino)
            throw ToolError(Format("%s: cannot add the archive %s into itself", a.source.c_str(),
                                   archive.c_str()));
        adding += a.size;
        ++entries;
        CheckFitsInArchive(a.source, archiveEnd, adding, entries);
    }
}

// Stores the additions as one change: a failure part way stores none.
void StoreAdditions(PLDataDrive& drive, const std::vector<Addition>& additions, bool verbose)
{
    Progress progress("adding", additions.size());
    try {
        for (const Addition& a : additions) {
            const bool replacing = drive.FindFilename(a.name.c_str()) != nullptr;
            StoreFile(drive, a.name, a.source);
            progress.Step(a.name);
            if (verbose)
                std::printf("%s %s\n", replacing ? "replaced" : "added", a.name.c_str());
        }
    } catch (...) {
        drive.Discard();
        throw;
    }
}

// Each subcommand's arguments, written once: its own --help shows them, and
// `pallas drive --help` lists every subcommand's.
const std::pair<const char*, const char*> kArguments[] = {
    {"create", "ARCHIVE [FILE|FOLDER...] [--as NAME]"},
    {"add", "ARCHIVE FILE|FOLDER... [--as NAME]"},
    {"list", "ARCHIVE [PATTERN...] [--long]"},
    {"extract", "ARCHIVE [PATTERN...] [--to FOLDER]"},
    {"print", "ARCHIVE PATTERN..."},
    {"erase", "ARCHIVE PATTERN..."},
    {"space", "ARCHIVE"},
    {"compact", "ARCHIVE"},
};

std::string UsageOf(const std::string& subcommand)
{
    for (const auto& arguments : kArguments)
        if (subcommand == arguments.first)
            return "pallas drive " + subcommand + " " + arguments.second;
    return "pallas drive " + subcommand;
}

// The options of a subcommand, with its usage line and the --verbose flag
// every subcommand takes.
Options MakeOptions(const char* subcommand, const char* description)
{
    Options options(UsageOf(subcommand), description);
    options.Flag("verbose", "print each entry as it is handled");
    return options;
}

// Parses the subcommand's options; false when --help was answered.
bool ParseOptions(Options& options, int argc, char** argv, size_t low, size_t high)
{
    if (!options.Parse(argc, argv, 3))
        return false;
    options.Expect(low, high);
    return true;
}

const char kAsHelp[] = "store a single file under NAME (a folder's files under NAME/)";

// The files and folders after the archive, stored under --as when given.
std::vector<Addition> AdditionsOf(const Options& options)
{
    const std::vector<std::string>& args = options.Positional();
    const std::string as = options.Get("as");
    if (!as.empty() && args.size() != 2)
        throw UsageError("--as names a single file or folder");
    RefuseStandardStream(args[0], "an archive that is created or changed");
    for (size_t i = 1; i < args.size(); ++i)
        RefuseStandardStream(args[i], "an input to store (it has no name)");
    return CollectAdditions(args, 1, as);
}

int Create(int argc, char** argv)
{
    Options options = MakeOptions(
        "create",
        "Creates a new archive (an existing one is replaced) holding the given files.\n"
        "A file is stored under its own name, a folder's files under their paths inside it.\n"
        "Two inputs that would get one name are refused, also when the names differ\n"
        "only in letter case: the archive's names ignore case.");
    options.Value("as", "NAME", kAsHelp);
    if (!ParseOptions(options, argc, argv, 1, SIZE_MAX))
        return 0;
    const std::vector<std::string>& args = options.Positional();
    const std::string& path = args[0];
    // Replacing an archive is what create is for; replacing anything else is a slip.
    std::error_code ec;
    if (fs::exists(path, ec)) {
        CFile probe;
        dd_Header header;
        if (fs::is_directory(path, ec) || !probe.Open(path.c_str(), CFile::modeRead) ||
            !PLDataDrive::ReadArchiveHeader(&probe, &header))
            throw ToolError(path + " exists and is not a data-drive archive; not replacing it");
    }
    const std::vector<Addition> additions = AdditionsOf(options);
    CheckAdditions(additions, path, DD_HEADER_SIZE, 0);
    OutputFile out(path);
    PLDataDrive drive;
    if (!drive.Create(out.TempPath().c_str()))
        throw ToolError("cannot write " + path);
    StoreAdditions(drive, additions, options.Has("verbose"));
    drive.Close();
    out.Commit();
    return 0;
}

int Add(int argc, char** argv)
{
    Options options = MakeOptions(
        "add",
        "Adds files to an archive (created when missing), in place. A file of the same\n"
        "name, in any letter case, is replaced: its new data goes into dead space or\n"
        "after the data, and the old becomes dead space (see compact). Two inputs that\n"
        "would get one name (the same, or differing only in letter case), the archive\n"
        "itself, and inputs past the archive's 2 GiB limit are refused before anything\n"
        "is written.");
    options.Value("as", "NAME", kAsHelp);
    if (!ParseOptions(options, argc, argv, 2, SIZE_MAX))
        return 0;
    const std::vector<std::string>& args = options.Positional();
    const std::string& path = args[0];
    const std::vector<Addition> additions = AdditionsOf(options);
    if (additions.empty())
        throw UsageError("nothing to add");
    std::error_code ec;
    PLDataDrive drive;
    if (!fs::exists(path, ec)) {
        CheckAdditions(additions, path, DD_HEADER_SIZE, 0);
        if (!drive.Create(path.c_str()))
            throw ToolError("cannot create " + path);
    } else {
        OpenForChange(drive, path);
        CheckAdditions(additions, path, fs::file_size(path, ec),
                       static_cast<uint64_t>(drive.GetNumberOfEntries()));
    }
    StoreAdditions(drive, additions, options.Has("verbose"));
    drive.Close();
    return 0;
}

int List(int argc, char** argv)
{
    Options options = MakeOptions(
        "list",
        "Lists entries. The plain form prints names one a line; --long adds a flag\n"
        "(E: erased), size, offset and creation time (local time). Patterns are shell-style\n"
        "and match case-insensitively. ARCHIVE may be - for standard input.");
    options.Flag("long", "show flags, size, offset and time");
    if (!ParseOptions(options, argc, argv, 1, SIZE_MAX))
        return 0;
    const std::vector<std::string>& args = options.Positional();
    ReadableArchive archive(args[0]);
    PLDataDrive& drive = archive.Drive();
    const bool longForm = options.Has("long");
    for (int i : SelectEntries(drive, args, 1, longForm)) {
        const dd_FileEntry* e = drive.GetEntry(i);
        if (longForm)
            std::printf("%c %10u %10u  %s  %s\n", e->erased != 0 ? 'E' : '-', e->size, e->offset,
                        LocalTime(e->fileTime).c_str(), e->name);
        else
            std::printf("%s\n", e->name);
    }
    return 0;
}

// Refuses names that would land outside the target folder: absolute names
// and names with a ".." folder. Only '/' separates folders.
std::string SafeRelativePath(const std::string& name)
{
    const bool absolute = name.empty() || name[0] == '/' || (name.size() >= 2 && name[1] == ':');
    bool escapes = absolute;
    size_t start = 0;
    while (!escapes && start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            escapes = true;
        start = end + 1;
    }
    if (escapes)
        throw ToolError(Format("refusing to extract '%s': it would leave the target folder",
                               name.c_str()));
    return name;
}

int Extract(int argc, char** argv)
{
    Options options = MakeOptions(
        "extract",
        "Extracts entries (all when no pattern is given) into FOLDER (default: .).\n"
        "'/' in names makes folders; names that would leave the folder (absolute, or\n"
        "with a '..' folder) are refused, and so are names that would pass through or\n"
        "replace a symbolic link inside it. ARCHIVE may be - for standard input.");
    options.Value("to", "FOLDER", "where to extract (default: .)");
    if (!ParseOptions(options, argc, argv, 1, SIZE_MAX))
        return 0;
    const std::vector<std::string>& args = options.Positional();
    const std::string target = options.Get("to", ".");
    RefuseStandardStream(target, "the folder to extract into");
    ReadableArchive archive(args[0]);
    PLDataDrive& drive = archive.Drive();
    const std::vector<std::string> names = Select(drive, args, 1, false);
    // Check every name before writing anything.
    for (const std::string& name : names)
        SafeRelativePath(name);
    ExtractTarget out(target);
    for (const std::string& name : names)
        out.Check(name);
    Progress progress("extracting", names.size());
    for (const std::string& name : names) {
        out.Write(name, [&](const ExtractTarget::Writer& write) { CopyEntry(drive, name, write); });
        progress.Step(name);
        if (options.Has("verbose"))
            std::printf("%s\n", out.Shown(name).c_str());
    }
    return 0;
}

int Print(int argc, char** argv)
{
    Options options = MakeOptions("print",
                                  "Writes the matching entries' contents to standard output.\n"
                                  "ARCHIVE may be - for standard input.");
    if (!ParseOptions(options, argc, argv, 2, SIZE_MAX))
        return 0;
    const std::vector<std::string>& args = options.Positional();
    ReadableArchive archive(args[0]);
    for (const std::string& name : Select(archive.Drive(), args, 1, false)) {
        CopyEntry(archive.Drive(), name, WriteStandardOutput);
    }
    return 0;
}

int Erase(int argc, char** argv)
{
    Options options = MakeOptions("erase",
                                  "Marks the matching entries erased, in place; their data stays\n"
                                  "in the archive until it is compacted.");
    if (!ParseOptions(options, argc, argv, 2, SIZE_MAX))
        return 0;
    const std::vector<std::string>& args = options.Positional();
    PLDataDrive drive;
    OpenForChange(drive, args[0]);
    for (const std::string& name : Select(drive, args, 1, false)) {
        if (!drive.FileErase(name.c_str())) {
            const std::string why = PLDataDrive::ErrorText(drive.GetLastError());
            drive.Discard();  // all of them or none
            throw ToolError(Format("cannot erase %s: %s", name.c_str(), why.c_str()));
        }
        if (options.Has("verbose"))
            std::printf("erased %s\n", name.c_str());
    }
    drive.Close();
    return 0;
}

int Space(int argc, char** argv)
{
    Options options = MakeOptions(
        "space",
        "Shows how the archive's bytes are used, including the dead space that\n"
        "replacing files and rewriting the directory leave. ARCHIVE may be - for\n"
        "standard input.");
    if (!ParseOptions(options, argc, argv, 1, 1))
        return 0;
    ReadableArchive archive(options.Positional()[0]);
    const PLDataDriveSpaceSummary space = archive.Drive().GetSpaceSummary();
    std::printf("archive      %llu bytes\n", static_cast<unsigned long long>(space.archiveBytes));
    std::printf("data area    %llu bytes\n", static_cast<unsigned long long>(space.dataArea));
    std::printf("files        %llu bytes in %d entries\n", static_cast<unsigned long long>(space.fileBytes),
                space.files);
    std::printf("erased       %llu bytes in %d entries\n", static_cast<unsigned long long>(space.erasedBytes),
                space.erasedFiles);
    std::printf("dead space   %llu bytes (left by replaced files and old directories)\n",
                static_cast<unsigned long long>(space.deadBytes));
    return 0;
}

int Compact(int argc, char** argv)
{
    Options options = MakeOptions(
        "compact",
        "Rewrites the archive without dead space: the live files only, in directory\n"
        "order with their creation times; erased entries are dropped. The new archive\n"
        "is written under a temporary name with the old one's permissions and renamed\n"
        "into place (a symbolic link is followed, and stays). It holds the archive's\n"
        "write lock throughout and refuses while another writer holds it.");
    if (!ParseOptions(options, argc, argv, 1, 1))
        return 0;
    std::error_code ec;
    const std::string given = options.Positional()[0];
    RefuseStandardStream(given, "an archive that is changed");
    const std::string path = fs::canonical(given, ec).string();
    if (ec)
        throw ToolError(Format("cannot resolve %s: %s", given.c_str(), ec.message().c_str()));
    // The archive's write lock for the whole run, taken before its directory
    // is read: a writer that holds it is refused here, and writers that come
    // later wait until the new archive is in place (then they write there).
    CFile lock;
    if (!lock.Open(path.c_str(), CFile::modeReadWrite) || !lock.LockExclusive())
        throw ToolError(path + ": " + PLDataDrive::ErrorText(DD_ERROR_LOCKED));
    PLDataDrive source;
    OpenForChange(source, path);
    const uint64_t before = fs::file_size(path, ec);
    OutputFile temp(path, OutputFile::kLikeTarget);
    {
        PLDataDrive target;
        if (!target.Create(temp.TempPath().c_str()))
            throw ToolError("cannot write beside " + path);
        for (int i = 0; i < source.GetNumberOfEntries(); ++i) {
            const dd_FileEntry entry = *source.GetEntry(i);
            if (entry.erased != 0)
                continue;
            PLDataFile file;
            dd_FileTime time = entry.fileTime;
            if (!target.FileCreate(entry.name, &file, &time))
                throw ToolError(Refusal(target, temp.TempPath()));
            CopyEntry(source, entry.name, [&](const unsigned char* data, size_t size) {
                file.Write(data, static_cast<uint32_t>(size));
            });
            file.Close();
        }
        target.Close();
    }
    temp.Commit();
    const uint64_t after = fs::file_size(path, ec);
    if (options.Has("verbose"))
        std::printf("%s: %llu bytes, was %llu\n", given.c_str(), static_cast<unsigned long long>(after),
                    static_cast<unsigned long long>(before));
    return 0;
}

std::string GroupUsage()
{
    std::string usage = "usage: pallas drive <command> ARCHIVE ...\n\ncommands:\n";
    for (const auto& arguments : kArguments)
        usage += "  " + UsageOf(arguments.first) + "\n";
    return usage + "\nRun 'pallas drive <command> --help' for details.\n";
}

}  // namespace

int DriveCommand(int argc, char** argv)
{
    const int status = Dispatch(argc, argv, "drive", GroupUsage().c_str(),
                                {{"create", Create},
                                 {"add", Add},
                                 {"list", List},
                                 {"extract", Extract},
                                 {"print", Print},
                                 {"erase", Erase},
                                 {"space", Space},
                                 {"compact", Compact}});
    FlushStandardOutput();  // a listing cut by a full disk is a failure
    return status;
}

}  // namespace pallas
