// Shared pieces of the pallas tool: errors, option parsing, progress lines
// and the subcommand table. Inputs.h, Outputs.h, OutputFile.h, Names.h and
// Bytes.h hold the rest, one job each.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace pallas {

// A failure reported as "pallas: message" with exit status 1.
struct ToolError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// A wrong command line: reported with a hint to --help, exit status 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Command-line options of one (sub)command: long options with an optional
// value, "--" ending the options, and positional arguments in order.
class Options {
public:
    Options(std::string usage, std::string description);
    Options& Flag(const char* name, const char* help);
    Options& Value(const char* name, const char* meta, const char* help);

    // Parses argv[first..argc). Returns false when --help was asked for (the
    // help is then printed on standard output). Throws UsageError.
    bool Parse(int argc, char** argv, int first);

    bool Has(const char* name) const;
    std::string Get(const char* name, const char* fallback = "") const;
    long GetNumber(const char* name, long fallback, long low, long high) const;
    const std::vector<std::string>& Positional() const { return positional_; }
    // The positional arguments must number between low and high.
    void Expect(size_t low, size_t high) const;

    void PrintHelp(FILE* out) const;

private:
    struct Spec {
        std::string name;
        std::string meta;  // empty for flags
        std::string help;
    };
    const Spec* Find(const std::string& name) const;

    std::string usage_;
    std::string description_;
    std::vector<Spec> specs_;
    std::vector<std::pair<std::string, std::string>> given_;
    std::vector<std::string> positional_;
};

// A colour "RRGGBB" (or "0xRRGGBB", "#RRGGBB") given to --`option`, as a
// colour value 0xRRGGBB. Throws UsageError.
uint32_t ParseColour(const std::string& text, const char* option);

// A "\rlabel n/total" line on standard error, only when it is a terminal.
class Progress {
public:
    Progress(const char* label, size_t total);
    ~Progress();
    void Step(const std::string& item);

private:
    std::string label_;
    size_t total_;
    size_t done_ = 0;
    bool enabled_;
};

// A command's subcommands: name and entry. Dispatch runs argv[2]'s entry, or
// prints `usage` for --help (status 0) or no subcommand (status 2).
struct Subcommand {
    const char* name;
    int (*run)(int argc, char** argv);
};
int Dispatch(int argc, char** argv, const char* group, const char* usage,
             const std::vector<Subcommand>& subcommands);

// Subcommands.
int DriveCommand(int argc, char** argv);
int ImageCommand(int argc, char** argv);
int AnimCommand(int argc, char** argv);
int FontCommand(int argc, char** argv);
int DemoCommand(int argc, char** argv);

}  // namespace pallas
