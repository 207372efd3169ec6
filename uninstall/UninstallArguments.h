// The uninstall program's command line. The product's entry in the list of
// installed programs starts it with none; it takes no options. Because its
// job is deleting files, anything on the command line stops it before the
// dialog: `--help`, `-h` or `/?` asks for its usage, every other word is
// refused. Either way nothing is deleted and nothing is started.
#pragma once

#include <string>
#include <vector>

enum class UninstallRequest
{
    Run,           // no arguments: the dialog, then the work
    Usage,         // --help, -h or /?: the usage text, status 0
    BadArguments,  // anything else: the usage text as an error, status 2
};

// What `arguments` (the words after the program's name) ask for.
UninstallRequest UninstallRequestFromArguments(const std::vector<std::string>& arguments);

// The usage text, shared by the terminal program and the dialog program.
constexpr const char* kUninstallUsage =
    "Usage: uninstall\n"
    "\n"
    "Asks \"DO YOU WANT TO DELETE SAVED IMAGES?\". On YES it deletes the saved\n"
    "images and data files in the installation folder that the product's\n"
    "uninstall registry entry names, then starts the installer's uninstaller.\n"
    "On NO it does nothing. It takes no options; --help shows this text and\n"
    "deletes nothing.\n";
