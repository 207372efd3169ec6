// Shared pieces of the pallas tool: errors, option parsing, safe output files,
// progress lines and the subcommand table.
#pragma once

#include <cstdio>
#include <memory>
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

// A file written under a temporary name in its target's folder and renamed
// into place by Commit(), so that a failure never leaves a half-written file.
class OutputFile {
public:
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The temporary name to write to.
    const std::string& TempPath() const { return temp_; }
    void Commit();

private:
    std::string path_;
    std::string temp_;
    bool committed_ = false;
};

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

std::vector<unsigned char> ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const void* data, size_t size);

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

class CFile;
class PLImage;

namespace pallas {

// Opens an input for reading: "drive>file" names a file inside a data drive,
// anything else a disk file. Throws ToolError when it cannot be opened (a
// folder is refused as such).
std::unique_ptr<CFile> OpenInput(const std::string& name);
// The whole content of an input; "-" reads standard input.
std::vector<unsigned char> ReadInput(const std::string& name);
// Writes a finished output: "-" is standard output, anything else goes to
// WriteOutput (a file or drive>entry, put in place whole).
void WriteResult(const std::string& name, const std::vector<unsigned char>& bytes);

// Loads an image by content: the library's image file and the BMPs the
// library itself writes are read by the library; PNG through libpng; other
// BMPs, TGA, GIF, JPEG and PNM through the bundled decoder, as 24-bit colour,
// or 32-bit with alpha when they have transparency (see ImageAlpha.h).
void LoadAnyImage(const std::string& name, PLImage& image);
// "pli", "bmp" or "png": `format` when given, else the output's extension.
std::string ImageFormatOf(const std::string& path, const std::string& format);
// Saves as ImageFormatOf says: the library's image file, a BMP (with a
// colour table at 8 bits or fewer, with 5-6-5 masks at 16 bits when the
// header has none, with the version 5 header and an alpha mask when the
// image carries alpha) or a PNG (with alpha when the image carries it, the
// colour key transparent when the image is keyed: run-length, or `keyed`).
// The image is left as it was. Throws ToolError and writes nothing when the
// image cannot be saved so.
void SaveAnyImage(PLImage& image, const std::string& path, const std::string& format = "",
                  bool keyed = false);

bool EndsWithNoCase(const std::string& text, const char* suffix);

}  // namespace pallas

namespace pallas {

// Writes bytes to an output: "drive>entry" stores them in a data drive
// (created when missing), anything else is a disk file. Either way the old
// file stays untouched until everything is written.
void WriteOutput(const std::string& name, const std::vector<unsigned char>& bytes);

}  // namespace pallas

namespace pallas {

struct NamedBytes {
    std::string name;  // "file" or "drive>entry"
    std::vector<unsigned char> bytes;
};

// Writes several outputs; the entries of one drive go in as one change.
void WriteOutputs(const std::vector<NamedBytes>& outputs);

// The place of a path's neighbours: "dir/" for "dir/x", "d.drv>" for
// "d.drv>x", "" for "x"; and the rest after it.
std::string PrefixOf(const std::string& path);
std::string BaseNameOf(const std::string& path);

// A colour "RRGGBB" (or "0xRRGGBB") as a colour value 0xRRGGBB.
uint32_t ParseColour(const std::string& text, const char* option);

}  // namespace pallas
