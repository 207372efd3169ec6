// Runs the pallas tool as a subprocess and captures its output.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/TempDir.h"

// Starts PALLAS_TOOL through /bin/sh in the caller's folder, with standard output and error sent
// to two files there, and returns the exit status with the text of both. The files are read only
// after the child has ended and are then removed, so a test that lists the folder afterwards does
// not find them. The two text helpers pass bytes through unchanged.
extern char** environ;

struct ToolResult {
    // Stays -1 when the spawn fails; a tool ended by a signal gives 128 plus its number, so signal
    // 9 gives 137.
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as an empty string, just like an empty file.
inline std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileText(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs `pallas args...` in `workDir`, standard input from /dev/null.
inline ToolResult RunTool(const std::vector<std::string>& args, const std::string& workDir)
{
    const std::string outPath = workDir + "/.stdout";
    const std::string errPath = workDir + "/.stderr";
    std::vector<std::string> argvStrings{PALLAS_TOOL};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    // These pointers refer into argvStrings, which must not change from here until the spawn.
    std::vector<char*> argv;
    for (std::string& s : argvStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Run inside the work folder: the child changes directory before exec.
    const std::string shellCd = workDir;
    std::vector<char*> shellArgv;
    // $0 is the folder and "$@" the tool with its arguments; exec replaces the shell, so the
    // status is the tool's own.
    std::string sh = "/bin/sh", c = "-c", script = "cd \"$0\" && exec \"$@\"";
    shellArgv.push_back(sh.data());
    shellArgv.push_back(c.data());
    shellArgv.push_back(script.data());
    std::string dir = shellCd;
    shellArgv.push_back(dir.data());
    for (char* a : argv)
        shellArgv.push_back(a);

    ToolResult result;
    pid_t pid;
    if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, shellArgv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    result.out = ReadFileText(outPath);
    result.err = ReadFileText(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return result;
}
