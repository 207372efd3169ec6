// Option parsing, progress lines and subcommand dispatch of the pallas tool.
#include "common/Tool.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace pallas {

// Takes a command line from its raw arguments to a running subcommand. Dispatch picks the entry by
// argv[2]. An Options object is first told its options through Flag and Value; Parse then sorts
// the arguments into given options and positional ones, which the getters and Expect read
// afterwards, so they mean nothing before it. Wrong input ends in a UsageError. Messages with
// numbers are built by Format, which measures the text on a copy of the argument list and then
// writes it with the original, since a list can be walked only once.
std::string Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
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
    // The empty meta text is what marks a flag: Parse refuses a value for it, and PrintHelp shows
    // none.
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
        // "-" and "->entry" name standard input or output, not options.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-' || arg[1] == '>') {
            positional_.push_back(arg);
            continue;
        }
        if (arg == "--") {
            // Only the first "--" is dropped; a later one counts as a positional argument.
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            // Parsing stops here, so arguments after --help are not checked.
            PrintHelp(stdout);
            return false;
        }
        // A single dash is refused even before a number: a positional "-5" has to come after "--".
        if (arg.compare(0, 2, "--") != 0)
            throw UsageError("unknown option " + arg);
        std::string name = arg.substr(2);
        std::string value;
        // Splits at the first "=", so "--name=a=b" gives the value "a=b".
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
            // The next argument is taken whatever it looks like, so a value may begin with a dash.
            value = argv[++i];
        }
        // Repeated options are all kept in order, which lets Get choose the last. A flag is stored
        // with an empty value.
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
    // The fallback is returned as it is, without the range test, so it may lie outside low..high
    // as a mark for "not given".
    if (!Has(name))
        return fallback;
    const std::string text = Get(name);
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8.
    const long value = std::strtol(text.c_str(), &end, 0);
    // Text left over, as in "12k", is refused through `end`. errno catches numbers too large for a
    // long, which strtol would otherwise return clamped; it is cleared above because strtol never
    // resets it.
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
    // At most one prefix is removed, before the digits are counted.
    if (digits.rfind("0x", 0) == 0 || digits.rfind("0X", 0) == 0)
        digits = digits.substr(2);
    else if (!digits.empty() && digits[0] == '#')
        digits = digits.substr(1);
    char* end = nullptr;
    const unsigned long value = std::strtoul(digits.c_str(), &end, 16);
    // Six characters must remain, so the short form "F80" is refused.
    if (digits.size() != 6 || *end != '\0')
        throw UsageError(Format("--%s: expected a colour RRGGBB, got '%s'", option, text.c_str()));
    return static_cast<uint32_t>(value);
}

// A single item gets no line, even on a terminal.
Progress::Progress(const char* label, size_t total)
    : label_(label), total_(total), enabled_(isatty(STDERR_FILENO) != 0 && total > 1)
{
}

Progress::~Progress()
{
    // Erases the line, so that later output starts on a clean one; if no step was drawn there is
    // nothing to erase.
    if (enabled_ && done_ > 0)
        std::fprintf(stderr, "\r\033[K");
}

void Progress::Step(const std::string& item)
{
    ++done_;
    if (enabled_) {
        // Returns to the start of the line and clears it first, so a shorter item leaves no rest
        // of a longer one.
        std::fprintf(stderr, "\r\033[K%s %zu/%zu %s", label_.c_str(), done_, total_, item.c_str());
        std::fflush(stderr);
    }
}

int Dispatch(int argc, char** argv, const char* group, const char* usage,
             const std::vector<Subcommand>& subcommands)
{
    // The count is tested first because argv[2] may be read only when argc is at least 3.
    if (argc < 3 || std::strcmp(argv[2], "--help") == 0 || std::strcmp(argv[2], "-h") == 0) {
        std::fputs(usage, argc < 3 ? stderr : stdout);
        return argc < 3 ? 2 : 0;
    }
    for (const Subcommand& sub : subcommands)
        if (std::strcmp(argv[2], sub.name) == 0)
            return sub.run(argc, argv);
    throw UsageError(Format("unknown %s command '%s'", group, argv[2]));
}

}  // namespace pallas
