// Option parsing, output files and progress lines of the pallas tool.
#include "Tool.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pallas {

// Supplies the pallas commands with text formatting, option parsing, whole-file reading and
// writing, a progress line and subcommand lookup. An Options object must first be told its flags
// and values; then Parse collects what was given, and only after that do Has, Get, GetNumber and
// Expect answer for the command line. WriteWholeFile writes through an OutputFile, whose Commit
// puts the finished file in place.
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // This first pass only measures the text. It uses up its argument list, so it works on the
    // copy and leaves args for the second pass.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    // The + 1 counts the terminating null, for which the string already has room; without it the
    // last character would be cut off.
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    return text;
}

Options::Options(std::string usage, std::string description)
    : usage_(std::move(usage)), description_(std::move(description))
{
}

Options& Options::Flag(const char* name, const char* help)
{
    // The empty meta is what marks a flag: Parse then refuses "--name=x" and takes no further
    // argument.
    specs_.push_back({name, "", help});
    return *this;
}

Options& Options::Value(const char* name, const char* meta, const char* help)
{
    specs_.push_back({name, meta, help});
    return *this;
}

const Options::Spec* Options::Find(const std::string& name) const
{
    for (const Spec& spec : specs_)
        if (spec.name == name)
            return &spec;
    return nullptr;
}

bool Options::Parse(int argc, char** argv, int first)
{
    bool optionsEnded = false;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        // A lone "-" counts as positional, which lets it stand for standard input or output.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || arg == "-") {
            positional_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            PrintHelp(stdout);
            return false;
        }
        if (arg.compare(0, 2, "--") != 0)
            throw UsageError("unknown option " + arg);
        std::string name = arg.substr(2);
        std::string value;
        // Splits at the first "=", so "--name=a=b" has the value "a=b".
        const size_t eq = name.find('=');
        const bool inlineValue = eq != std::string::npos;
        if (inlineValue) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const Spec* spec = Find(name);
        if (spec == nullptr)
            throw UsageError("unknown option --" + name);
        if (spec->meta.empty()) {
            if (inlineValue)
                throw UsageError("option --" + name + " takes no value");
        } else if (!inlineValue) {
            if (i + 1 >= argc)
                throw UsageError("option --" + name + " needs a value");
            // Takes the next argument whatever it looks like, so a negative number works as a
            // value; i moves on so that it is not parsed again.
            value = argv[++i];
        }
        given_.emplace_back(name, value);
    }
    return true;
}

bool Options::Has(const char* name) const
{
    for (const auto& option : given_)
        if (option.first == name)
            return true;
    return false;
}

std::string Options::Get(const char* name, const char* fallback) const
{
    // The last occurrence wins, as with most tools.
    for (auto it = given_.rbegin(); it != given_.rend(); ++it)
        if (it->first == name)
            return it->second;
    return fallback;
}

long Options::GetNumber(const char* name, long fallback, long low, long high) const
{
    if (!Has(name))
        return fallback;
    const std::string text = Get(name);
    char* end = nullptr;
    errno = 0;
    // Base 0 also reads "0x10" as 16 and "010" as 8. errno is cleared beforehand because strtol
    // sets it on overflow but never resets it. The fallback above is returned without the range
    // test.
    const long value = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high)
        throw UsageError(Format("--%s: expected a number from %ld to %ld, got '%s'", name, low,
                                high, text.c_str()));
    return value;
}

void Options::Expect(size_t low, size_t high) const
{
    if (positional_.size() < low)
        throw UsageError("missing arguments");
    if (positional_.size() > high)
        throw UsageError("too many arguments");
}

void Options::PrintHelp(FILE* out) const
{
    std::fprintf(out, "usage: %s\n\n%s\n", usage_.c_str(), description_.c_str());
    if (specs_.empty())
        return;
    std::fprintf(out, "\noptions:\n");
    for (const Spec& spec : specs_) {
        std::string left = "--" + spec.name;
        if (!spec.meta.empty())
            left += " " + spec.meta;
        std::fprintf(out, "  %-22s %s\n", left.c_str(), spec.help.c_str());
    }
    std::fprintf(out, "  %-22s %s\n", "--help", "show this help");
}

uint32_t ParseColour(const std::string& text, const char* option)
{
    std::string digits = text;
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0)
        digits = digits.substr(2);
    else if (!digits.empty() && digits[0] == '#')
        digits = digits.substr(1);
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits.c_str(), &end, 16);
    if (digits.size() != 6 || *end != '\0')
        throw UsageError(Format("--%s: expected a colour RRGGBB, got '%s'", option, text.c_str()));
    return static_cast<uint32_t>(value);
}

OutputFile::OutputFile(std::string path) : path_(std::move(path))
{
    std::string pattern = path_ + ".tmp-XXXXXX";
    // mkstemp creates the file and writes the chosen name into pattern. The name lies in the
    // target's folder, so the rename in Commit stays within one file system and replaces the
    // target in one step.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw ToolError(Format("cannot write %s: %s", path_.c_str(), std::strerror(errno)));
    close(fd);
    temp_ = pattern;
}

OutputFile::~OutputFile()
{
    // Without a successful Commit, for example after an exception, the temporary file is removed
    // here.
    if (!committed_)
        unlink(temp_.c_str());
}

void OutputFile::Commit()
{
    // mkstemp makes the file private; give it the permissions a new file gets.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temp_.c_str(), 0666 & ~mask);
    if (rename(temp_.c_str(), path_.c_str()) != 0)
        throw ToolError(Format("cannot write %s: %s", path_.c_str(), std::strerror(errno)));
    committed_ = true;
}

// When standard error is redirected, or there is at most one item, Step only counts and prints
// nothing.
Progress::Progress(const char* label, size_t total)
    : label_(label), total_(total), enabled_(isatty(STDERR_FILENO) != 0 && total > 1)
{
}

Progress::~Progress()
{
    if (enabled_ && done_ > 0)
        std::fprintf(stderr, "\r\033[K");
}

void Progress::Step(const std::string& item)
{
    ++done_;
    if (enabled_) {
        std::fprintf(stderr, "\r\033[K%s %zu/%zu %s", label_.c_str(), done_, total_, item.c_str());
        std::fflush(stderr);
    }
}

int Dispatch(int argc, char** argv, const char* group, const char* usage,
             const std::vector<Subcommand>& subcommands)
{
    if (argc < 3 || std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0) {
        std::fputs(usage, argc < 3 ? stderr : stdout);
        return argc < 3 ? 2 : 0;
    }
    // The entry gets the full argv, so its own arguments start at index 3.
    for (const Subcommand& sub : subcommands)
        if (std::strcmp(argv[2], sub.name) == 0)
            return sub.run(argc, argv);
    throw UsageError(Format("unknown %s command '%s'", group, argv[2]));
}

std::vector<unsigned char> ReadWholeFile(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        throw ToolError(Format("cannot read %s: %s", path.c_str(), std::strerror(errno)));
    std::vector<unsigned char> bytes;
    unsigned char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    // ferror must be asked before fclose, after which f is no longer valid.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        throw ToolError("cannot read " + path);
    return bytes;
}

void WriteWholeFile(const std::string& path, const void* data, size_t size)
{
    OutputFile out(path);
    FILE* f = std::fopen(out.TempPath().c_str(), "wb");
    if (f == nullptr)
        throw ToolError(Format("cannot write %s: %s", path.c_str(), std::strerror(errno)));
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // fclose comes first in the test so that the file is closed even after a short write, and
    // because buffered data may fail only here. Throwing before Commit leaves the old file as it
    // was.
    if (std::fclose(f) != 0 || !ok)
        throw ToolError("cannot write " + path);
    out.Commit();
}

}  // namespace pallas
