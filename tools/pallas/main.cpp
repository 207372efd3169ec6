// pallas: pack, inspect and convert game assets, and run the demo.
#include <cstdio>
#include <cstring>
#include <exception>

#include "PallasCore.h"
#include "common/Tool.h"

namespace {

// Finds the command named by the first argument in a table, runs it and turns its outcome into an
// exit status. A command returns its own status or throws; main catches the exceptions, prints
// them on standard error under the command's name and returns 2 for wrong usage and 1 for other
// failures. Version and help requests are answered before the table is searched.
struct Command {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* summary;
};

// Both the usage text and the lookup in main read this table, so a new row is enough to list and
// run a command. Rows are printed in this order.
const Command kCommands[] = {
    {"drive", pallas::DriveCommand, "create, fill, list, extract and erase data-drive archives"},
    {"image", pallas::ImageCommand, "show and convert images (image file, BMP, PNG; reads TGA, GIF, JPEG, PNM)"},
    {"anim", pallas::AnimCommand, "show animations, their text form, Aseprite import, frame renders and GIF previews"},
    {"font", pallas::FontCommand, "import console and BDF fonts, render text"},
    {"demo", pallas::DemoCommand, "build assets, pack them and render a scene from the drive"},
};

void PrintUsage(FILE* out)
{
    std::fprintf(out,
                 "usage: pallas <command> [options] [arguments]\n\n"
                 "Asset tool of the PallasCore game library.\n\ncommands:\n");
    for (const Command& c : kCommands)
        std::fprintf(out, "  %-8s %s\n", c.name, c.summary);
    std::fprintf(out, "\nRun 'pallas <command> --help' for a command's own help, 'pallas --version'\n"
                      "for the version.\n"
                      "Inputs may name a file inside a data drive as 'drive>file'. '-' is standard\n"
                      "input where a file is read and standard output where one is written; a file\n"
                      "called - is ./-.\n"
                      "Set PALLAS_DEBUG to see the library's debug output.\n");
}

}  // namespace

int main(int argc, char** argv)
{
    // With no command the usage is an error, so it goes to standard error with status 2; when
    // asked for, it goes to standard output with 0.
    if (argc < 2) {
        PrintUsage(stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "version") == 0) {
        std::printf("pallas %s\n", PALLAS_VERSION);
        return 0;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        PrintUsage(stdout);
        return 0;
    }
    for (const Command& c : kCommands) {
        if (std::strcmp(argv[1], c.name) != 0)
            continue;
        try {
            // The whole argv is passed on, so a command finds its own name at argv[1] and its
            // arguments from argv[2].
            return c.run(argc, argv);
        } catch (const pallas::UsageError& e) {
            std::fprintf(stderr, "pallas %s: %s (see 'pallas %s --help')\n", c.name, e.what(),
                         c.name);
            return 2;
        } catch (const pallas::ToolError& e) {
            std::fprintf(stderr, "pallas %s: %s\n", c.name, e.what());
            return 1;
        } catch (const CFileException& e) {
            std::fprintf(stderr, "pallas %s: file error: %s\n", c.name, e.Describe().GetString());
            return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "pallas %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "pallas: unknown command '%s'\n\n", argv[1]);
    PrintUsage(stderr);
    return 2;
}
