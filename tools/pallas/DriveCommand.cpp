// pallas drive: create, fill, list, extract, print and erase data-drive
// archives, and show the dead space that replacing files leaves.
//
// Every change is made on a copy of the archive that replaces it only when
// the whole operation has succeeded.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fnmatch.h>

#include "PallasCore.h"
#include "Tool.h"

namespace fs = std::filesystem;

namespace pallas {

namespace {

// Entry patterns match like the drive's own names: case-insensitively.
bool Matches(const std::string& pattern, const char* name)
{
    // Without FNM_PATHNAME a '*' also crosses '/', so "*.png" matches "art/hero.png". Results
    // other than 0, errors included, count as no match.
    return fnmatch(pattern.c_str(), name, FNM_CASEFOLD) == 0;
}

// Opens an archive for reading; throws when it is missing or not an archive.
void OpenDrive(PLDataDrive& drive, const std::string& path, uint32_t mode)
{
    // Tested first so that a wrong path and a file of another kind get different messages. The
    // commands that only read pass mode 0; ModifyArchive opens its copy with 2.
    if (!fs::is_regular_file(path))
        throw ToolError(path + ": no such archive");
    if (!drive.Open(path.c_str(), mode))
        throw ToolError(path + ": not a data-drive archive");
}

// The entries matching any of the patterns (all entries when there are none),
// in directory order. A pattern that matches nothing is an error.
std::vector<dd_FileEntry*> Select(PLDataDrive& drive, const std::vector<std::string>& patterns,
                                  size_t first, bool includeErased)
{
    // The pointers lead into the drive's own directory, so the result is of use only while the
    // drive is open and its directory unchanged.
    std::vector<dd_FileEntry*> chosen;
    std::vector<bool> used(patterns.size(), false);
    for (int i = 0; i < drive.GetNumberOfEntries(); ++i) {
        dd_FileEntry* entry = drive.GetEntry(i);
        // Erased entries are passed over before matching. A pattern that fits only erased entries
        // is therefore reported as matching nothing, unless the caller asked for them.
        if (entry->erased != 0 && !includeErased)
            continue;
        // Callers pass their whole argument list with the archive at index 0 and `first` as 1.
        // With {"a.drv"} the size 1 is not above 1, so there are no patterns and every entry is
        // taken.
        bool take = patterns.size() <= first;
        // The loop does not stop at the first match, because each pattern has to be marked as
        // used. With "*.png" and "hero*", stopping early on "hero.png" could leave the second
        // pattern reported as unmatched.
        for (size_t p = first; p < patterns.size(); ++p) {
            if (Matches(patterns[p], entry->name)) {
                take = true;
                used[p] = true;
            }
        }
        // Added once after all patterns were tried, so an entry that fits several of them is not
        // listed twice.
        if (take)
            chosen.push_back(entry);
    }
    for (size_t p = first; p < patterns.size(); ++p)
        if (!used[p])
            throw ToolError("no entry matches '" + patterns[p] + "'");
    return chosen;
}

std::string LocalTime(const dd_FileTime& t)
{
    // A FILETIME counts ticks of 100 nanoseconds since 1601, stored as two 32-bit halves. The high
    // half is widened before the shift, or its bits would be lost.
    const uint64_t ticks = (static_cast<uint64_t>(t.highDateTime) << 32) | t.lowDateTime;
    const uint64_t kUnixEpoch = 116444736000000000ull;  // 1970-01-01 in FILETIME ticks
    // Times before 1970, an unset zero among them, show as "-". Without this test the unsigned
    // subtraction below would wrap to a huge value.
    if (ticks < kUnixEpoch)
        return "-";
    // There are 10,000,000 ticks in a second. A stamp 864,000,000,000 ticks past the epoch gives
    // 86,400 seconds, which is 1970-01-02 00:00:00 UTC before the change to local time.
    const time_t seconds = static_cast<time_t>((ticks - kUnixEpoch) / 10000000ull);
    struct tm local;
    if (localtime_r(&seconds, &local) == nullptr)
        return "-";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The archive's header as stored (the directory's offset is not otherwise exposed).
dd_Header ReadHeader(const std::string& path)
{
    CFile file;
    // The bytes are read straight over the struct, so the layout of dd_Header must stay that of
    // the stored header. A file shorter than the header throws.
    dd_Header header{};
    if (!file.Open(path.c_str(), CFile::modeRead) ||
        file.Read(&header, sizeof header) != sizeof header)
        throw ToolError(path + ": cannot read the header");
    return header;
}

// Writes one disk file (or bytes) into an open drive under `name`.
void Store(PLDataDrive& drive, const std::string& name, const std::vector<unsigned char>& bytes)
{
    // The length is checked before the entry is created. Throwing here, inside ModifyArchive,
    // means the changed copy is never committed.
    if (name.empty() || name.size() > DD_MAX_NAME)
        throw ToolError(Format("'%s': entry names have 1 to %d characters", name.c_str(),
                               DD_MAX_NAME));
    PLDataFile file;
    if (!drive.FileCreate(name.c_str(), &file, nullptr))
        throw ToolError("cannot create entry " + name);
    // An empty file still gets its entry; only the write is skipped, as an empty vector may have
    // no data pointer.
    if (!bytes.empty())
        file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.Close();
}

// Entry name for a path inside a folder being added: '/' separators.
std::string RelativeName(const fs::path& file, const fs::path& root)
{
    // Works on the text of the paths alone: "art/ui/ok.png" under "art" gives "ui/ok.png". The
    // added folder's own name does not become part of the entry.
    return file.lexically_relative(root).generic_string();
}

// One file to add: the disk path it is read from and the entry name it is stored under.
struct Addition {
    std::string source;
    std::string name;
};

// Turns the arguments from `first` on into single files, folders being walked to their full depth.
// It only looks at the disk and changes nothing, so a wrong path stops the command before the
// archive is copied.
std::vector<Addition> CollectAdditions(const std::vector<std::string>& args, size_t first,
                                       const std::string& as)
{
    std::vector<Addition> additions;
    for (size_t i = first; i < args.size(); ++i) {
        const fs::path source(args[i]);
        std::error_code ec;
        if (fs::is_directory(source, ec)) {
            std::vector<Addition> inFolder;
            // The error code form keeps the iterator from throwing while it opens and advances. An
            // error ends the loop just as the end of the folder does, so `ec` must be checked
            // afterwards to tell them apart.
            for (auto it = fs::recursive_directory_iterator(source, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                // Folders get no entries of their own, so an empty folder adds nothing.
                if (!it->is_regular_file())
                    continue;
                std::string name = RelativeName(it->path(), source);
                // For a folder, --as is a prefix: "ui/ok.png" with --as pic becomes
                // "pic/ui/ok.png". For a single file it is the whole name.
                if (!as.empty())
                    name = as + "/" + name;
                inFolder.push_back({it->path().string(), name});
            }
            if (ec)
                throw ToolError(Format("cannot read folder %s: %s", args[i].c_str(),
                                       ec.message().c_str()));
            // The file system returns entries in no set order; sorting makes the archive's order
            // repeatable. Only this folder's files are sorted, so the order of the arguments is
            // kept.
            std::sort(inFolder.begin(), inFolder.end(),
                      [](const Addition& a, const Addition& b) { return a.name < b.name; });
            additions.insert(additions.end(), inFolder.begin(), inFolder.end());
        } else if (fs::is_regular_file(source, ec)) {
            additions.push_back({args[i], as.empty() ? source.filename().string() : as});
        } else {
            throw ToolError(args[i] + ": no such file or folder");
        }
    }
    return additions;
}

// Applies `change` to a copy of the archive (or a new one) and puts the copy in place.
template <typename Change>
void ModifyArchive(const std::string& path, bool fresh, Change change)
{
    // Declared before the drive, so it is destroyed after it: when `change` throws, the drive lets
    // go of the temporary copy first. Commit is not reached then, and the archive stays as it was.
    OutputFile out(path);
    PLDataDrive drive;
    // A missing archive is created even when `fresh` is false, which lets add and WriteOutput
    // start a new one. With `fresh` an existing archive's content is not copied.
    if (fresh || !fs::exists(path)) {
        if (!drive.Create(out.TempPath().c_str()))
            throw ToolError("cannot write " + path);
    } else {
        std::error_code ec;
        // overwrite_existing is needed when a file already stands at the temporary path; copy_file
        // would otherwise report an error.
        fs::copy_file(path, out.TempPath(), fs::copy_options::overwrite_existing, ec);
        if (ec)
            throw ToolError(Format("cannot copy %s: %s", path.c_str(), ec.message().c_str()));
        if (!drive.Open(out.TempPath().c_str(), 2))
            throw ToolError(path + ": not a data-drive archive");
    }
    change(drive);
    // Closed before Commit, so that the drive is done with the copy when it takes the archive's
    // place.
    drive.Close();
    out.Commit();
}

}  // namespace

void WriteOutput(const std::string& name, const std::vector<unsigned char>& bytes)
{
    // The first '>' separates the archive from the entry: "game.drv>art/hero.anm" stores
    // "art/hero.anm" in "game.drv". A name without one is an ordinary disk file.
    const size_t split = name.find('>');
    if (split == std::string::npos) {
        WriteWholeFile(name, bytes.data(), bytes.size());
        return;
    }
    const std::string archive = name.substr(0, split);
    ModifyArchive(archive, false,
                  [&](PLDataDrive& drive) { Store(drive, name.substr(split + 1), bytes); });
}

void WriteOutputs(const std::vector<NamedBytes>& outputs)
{
    // Outputs are grouped by archive so that each group costs one copy and one replacement,
    // however many entries it has. The pointers refer to the caller's vector, which outlives them.
    std::vector<std::pair<std::string, std::vector<const NamedBytes*>>> drives;
    for (const NamedBytes& output : outputs) {
        const size_t split = output.name.find('>');
        if (split == std::string::npos) {
            WriteWholeFile(output.name, output.bytes.data(), output.bytes.size());
            continue;
        }
        const std::string archive = output.name.substr(0, split);
        // Archives are compared by their text. Two spellings of one path form two groups, and the
        // second then works on the result of the first. A linear search keeps the order of first
        // appearance.
        auto it = std::find_if(drives.begin(), drives.end(),
                               [&](const auto& d) { return d.first == archive; });
        // The insertion may move the vector's elements, so the iterator is taken anew from its
        // result.
        if (it == drives.end())
            it = drives.insert(drives.end(), {archive, {}});
        it->second.push_back(&output);
    }
    for (const auto& d : drives) {
        // All entries of one archive succeed or fail together, but archives already finished stay
        // changed when a later one fails.
        ModifyArchive(d.first, false, [&](PLDataDrive& drive) {
            Progress progress("storing", d.second.size());
            for (const NamedBytes* output : d.second) {
                const std::string entry = output->name.substr(output->name.find('>') + 1);
                Store(drive, entry, output->bytes);
                progress.Step(entry);
            }
        });
    }
}

namespace {

// True when the file starts like a data-drive archive.
bool LooksLikeArchive(const std::string& path)
{
    CFile file;
    char signature[4] = {};
    // The tests run in order and stop at the first failure, so a file that cannot be opened, or
    // has fewer than four bytes, is simply not an archive.
    return file.Open(path.c_str(), CFile::modeRead) &&
           file.Read(signature, sizeof signature) == sizeof signature &&
           std::memcmp(signature, "DDRV", sizeof signature) == 0;
}

int AddFiles(const Options& options, bool fresh)
{
    const std::vector<std::string>& args = options.Positional();
    // Replacing an archive is what create is for; replacing anything else is a slip.
    if (fresh && fs::exists(args[0]) && !LooksLikeArchive(args[0]))
        throw ToolError(args[0] + " exists and is not a data-drive archive; not replacing it");
    const std::string as = options.Get("as");
    // The archive counts as an argument, so 2 means exactly one file or folder to name.
    if (!as.empty() && args.size() != 2)
        throw UsageError("--as names a single file or folder");
    const std::vector<Addition> additions = CollectAdditions(args, 1, as);
    // create may make an empty archive. For add, an empty list means that the given folders held
    // no files.
    if (additions.empty() && !fresh)
        throw UsageError("nothing to add");
    const bool verbose = options.Has("verbose");
    ModifyArchive(args[0], fresh, [&](PLDataDrive& drive) {
        Progress progress("adding", additions.size());
        for (const Addition& a : additions) {
            // Must be asked before Store: afterwards the name is found in either case, and the
            // message would always say "replaced".
            const bool replacing = drive.FindFilename(a.name.c_str()) != nullptr;
            Store(drive, a.name, ReadWholeFile(a.source));
            progress.Step(a.name);
            if (verbose)
                std::printf("%s %s\n", replacing ? "replaced" : "added", a.name.c_str());
        }
    });
    return 0;
}

int List(const Options& options)
{
    const std::vector<std::string>& args = options.Positional();
    PLDataDrive drive;
    OpenDrive(drive, args[0], 0);
    const bool longForm = options.Has("long");
    // The long form also selects erased entries, as its first column can mark them with 'E'. The
    // short form has no such mark and leaves them out.
    for (dd_FileEntry* e : Select(drive, args, 1, longForm)) {
        if (longForm)
            std::printf("%c %10u %10u  %s  %s\n", e->erased != 0 ? 'E' : '-', e->size,
                        e->offset, LocalTime(e->fileTime).c_str(), e->name);
        else
            std::printf("%s\n", e->name);
    }
    return 0;
}

// Refuses names that would land outside the target folder.
std::string SafeRelativePath(const char* name)
{
    std::string path(name);
    // Backslashes become '/' first, so that both kinds of separator go through the same checks and
    // make folders on extraction.
    std::replace(path.begin(), path.end(), '\\', '/');
    const bool absolute = path.empty() || path[0] == '/' ||
                          (path.size() >= 2 && path[1] == ':');
    bool escapes = absolute;
    size_t start = 0;
    // Looks at one path part at a time. In "a/../b" the parts are "a" at 0 to 1, then ".." at 2 to
    // 4, which is refused although the path would end inside the folder. Only a part equal to ".."
    // counts, so "a..b" passes.
    while (!escapes && start <= path.size()) {
        // Without a further '/', find gives npos and min makes that the path's end; `start` then
        // moves past the size and the loop stops.
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0)
            escapes = true;
        start = end + 1;
    }
    if (escapes)
        throw ToolError(Format("refusing to extract '%s': it would leave the target folder",
                               name));
    return path;
}

void CopyEntry(PLDataDrive& drive, const dd_FileEntry& entry, std::vector<unsigned char>& bytes)
{
    PLDataFile file;
    if (!drive.FileOpen(entry.name, &file))
        throw ToolError(Format("cannot open entry %s", entry.name));
    const uint32_t length = file.GetLength();
    // The caller's vector is resized to the exact length, so one buffer can serve entry after
    // entry without old bytes showing through.
    bytes.resize(length);
    if (length > 0 && file.Read(bytes.data(), length) != length)
        throw ToolError(Format("cannot read entry %s", entry.name));
    file.Close();
}

int Extract(const Options& options)
{
    const std::vector<std::string>& args = options.Positional();
    const fs::path target = options.Get("to", ".");
    PLDataDrive drive;
    OpenDrive(drive, args[0], 0);
    const std::vector<dd_FileEntry*> entries = Select(drive, args, 1, false);
    // Check every name before writing anything.
    std::vector<std::string> paths;
    // paths[i] belongs to entries[i]; the extraction loop relies on both lists having the same
    // order. One refused name stops the command with no file written.
    for (dd_FileEntry* e : entries)
        paths.push_back(SafeRelativePath(e->name));
    Progress progress("extracting", entries.size());
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i < entries.size(); ++i) {
        const fs::path out = target / paths[i];
        std::error_code ec;
        // Makes all missing parents, and folders that already exist are no error, so entries can
        // share them.
        fs::create_directories(out.parent_path(), ec);
        if (ec)
            throw ToolError(Format("cannot make folder %s: %s", out.parent_path().c_str(),
                                   ec.message().c_str()));
        CopyEntry(drive, *entries[i], bytes);
        WriteWholeFile(out.string(), bytes.data(), bytes.size());
        progress.Step(entries[i]->name);
        if (options.Has("verbose"))
            std::printf("%s\n", out.c_str());
    }
    return 0;
}

int Print(const Options& options)
{
    const std::vector<std::string>& args = options.Positional();
    PLDataDrive drive;
    OpenDrive(drive, args[0], 0);
    std::vector<unsigned char> bytes;
    // Contents follow each other in directory order, not in the order of the patterns, with
    // nothing printed between them.
    for (dd_FileEntry* e : Select(drive, args, 1, false)) {
        CopyEntry(drive, *e, bytes);
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
            throw ToolError("cannot write to standard output");
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Erase(const Options& options)
{
    const std::vector<std::string>& args = options.Positional();
    {
        // Opened only to check the archive. ModifyArchive would make a missing one, and the user
        // would hear of an unmatched pattern instead of a missing archive. The inner block closes
        // it before the copy is made.
        PLDataDrive check;
        OpenDrive(check, args[0], 0);
    }
    ModifyArchive(args[0], false, [&](PLDataDrive& drive) {
        // The names are copied before anything is erased, so the second loop does not depend on
        // entry pointers while the directory changes.
        std::vector<std::string> names;
        for (dd_FileEntry* e : Select(drive, args, 1, false))
            names.push_back(e->name);
        for (const std::string& name : names) {
            if (!drive.FileErase(name.c_str()))
                throw ToolError("cannot erase " + name);
            if (options.Has("verbose"))
                std::printf("erased %s\n", name.c_str());
        }
    });
    return 0;
}

int Space(const Options& options)
{
    const std::string& path = options.Positional()[0];
    PLDataDrive drive;
    OpenDrive(drive, path, 0);
    const dd_Header header = ReadHeader(path);
    // Entry sizes are 32-bit values; the sums are 64 bits wide so that many large entries cannot
    // overflow them.
    uint64_t live = 0, erased = 0;
    int liveCount = 0, erasedCount = 0;
    for (int i = 0; i < drive.GetNumberOfEntries(); ++i) {
        const dd_FileEntry* e = drive.GetEntry(i);
        if (e->erased != 0) {
            erased += e->size;
            ++erasedCount;
        } else {
            live += e->size;
            ++liveCount;
        }
    }
    // The data lies between the header and the directory, so the directory's offset less the
    // header size is its length. The test keeps the unsigned subtraction from wrapping.
    const uint64_t dataArea = header.dirOffset > DD_HEADER_SIZE ? header.dirOffset - DD_HEADER_SIZE : 0;
    const uint64_t referenced = live + erased;
    // What no entry refers to is dead. A data area of 1000 bytes with 700 live and 200 erased
    // leaves 1000 - 900 = 100. When entries add up to more than the area, the result is 0.
    const uint64_t dead = dataArea > referenced ? dataArea - referenced : 0;
    std::printf("archive      %llu bytes\n",
                static_cast<unsigned long long>(fs::file_size(path)));
    std::printf("data area    %llu bytes\n", static_cast<unsigned long long>(dataArea));
    std::printf("files        %llu bytes in %d entries\n", static_cast<unsigned long long>(live),
                liveCount);
    std::printf("erased       %llu bytes in %d entries\n",
                static_cast<unsigned long long>(erased), erasedCount);
    std::printf("dead space   %llu bytes (left by replaced files)\n",
                static_cast<unsigned long long>(dead));
    return 0;
}

// One subcommand's help texts and argument limits. The limits count the archive itself, so a
// minimum of 2 asks for at least one file or pattern.
struct Sub {
    const char* name;
    const char* usage;
    const char* description;
    size_t minArgs;
    size_t maxArgs;
};

// The names must agree with the comparisons in DriveCommand. A new row without a branch there
// would run Space, which is the fall-through. SIZE_MAX stands for no upper limit.
const Sub kSubs[] = {
    {"create", "pallas drive create ARCHIVE [FILE|FOLDER...] [--as NAME]",
     "Creates a new archive (an existing one is replaced) holding the given files.\n"
     "A file is stored under its own name, a folder's files under their paths inside it.",
     1, SIZE_MAX},
    {"add", "pallas drive add ARCHIVE FILE|FOLDER... [--as NAME]",
     "Adds files to an archive (created when missing). A file of the same name,\n"
     "in any letter case, is replaced: its new data is appended and the old stays as dead space.",
     2, SIZE_MAX},
    {"list", "pallas drive list ARCHIVE [PATTERN...] [--long]",
     "Lists entries. The plain form prints names one a line; --long adds a flag\n"
     "(E: erased), size, offset and creation time (local time). Patterns are shell-style\n"
     "and match case-insensitively.",
     1, SIZE_MAX},
    {"extract", "pallas drive extract ARCHIVE [PATTERN...] [--to FOLDER]",
     "Extracts entries (all when no pattern is given) into FOLDER (default: .).\n"
     "Names that would leave the folder (absolute, or with '..') are refused.",
     1, SIZE_MAX},
    {"print", "pallas drive print ARCHIVE PATTERN...",
     "Writes the matching entries' contents to standard output.", 2, SIZE_MAX},
    {"erase", "pallas drive erase ARCHIVE PATTERN...",
     "Marks the matching entries erased; their data stays in the archive.", 2, SIZE_MAX},
    {"space", "pallas drive space ARCHIVE",
     "Shows how the archive's bytes are used, including the dead space that\n"
     "replacing files has left.",
     1, 1},
};

}  // namespace

int DriveCommand(int argc, char** argv)
{
    // The count is tested first because argv[2] may be read only when it exists. A missing command
    // prints the usage to stderr with status 2; asked-for help goes to stdout with 0.
    if (argc < 3 || std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0) {
        FILE* out = argc < 3 ? stderr : stdout;
        std::fprintf(out, "usage: pallas drive <command> ARCHIVE ...\n\ncommands:\n");
        for (const Sub& s : kSubs)
            std::fprintf(out, "  %s\n", s.usage);
        std::fprintf(out, "\nRun 'pallas drive <command> --help' for details.\n");
        return argc < 3 ? 2 : 0;
    }
    for (const Sub& s : kSubs) {
        if (std::strcmp(argv[2], s.name) != 0)
            continue;
        Options options(s.usage, s.description);
        options.Flag("verbose", "print each entry as it is handled");
        // Options are declared per subcommand and before Parse, so --as, --long and --to are known
        // only where they have a use.
        if (std::strcmp(s.name, "create") == 0 || std::strcmp(s.name, "add") == 0)
            options.Value("as", "NAME", "store a single file under NAME (a folder's files under NAME/)");
        if (std::strcmp(s.name, "list") == 0)
            options.Flag("long", "show flags, size, offset and time");
        if (std::strcmp(s.name, "extract") == 0)
            options.Value("to", "FOLDER", "where to extract (default: .)");
        if (!options.Parse(argc, argv, 3))
            return 0;
        options.Expect(s.minArgs, s.maxArgs);
        const std::string name = s.name;
        if (name == "create")
            return AddFiles(options, true);
        if (name == "add")
            return AddFiles(options, false);
        if (name == "list")
            return List(options);
        if (name == "extract")
            return Extract(options);
        if (name == "print")
            return Print(options);
        if (name == "erase")
            return Erase(options);
        // "space" is the one name left after the comparisons above.
        return Space(options);
    }
    // Reached only when no row of the table has the given name, as each matching row returns from
    // inside the loop.
    throw UsageError(Format("unknown drive command '%s'", argv[2]));
}

}  // namespace pallas
