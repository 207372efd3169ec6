// The native uninstall program as a user runs it: the answer typed on its
// standard input, the registry and drive C: in a temporary tree.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempTree.h"
#include "tests/CrossEmulator.h"

namespace
{

class UninstallProgramTest : public ::testing::Test
{
protected:
    UninstallProgramTest()
    {
        tree.File("registry/HKEY_LOCAL_MACHINE/SOFTWARE/Microsoft/Windows/CurrentVersion/Uninstall/"
                  "Tin Garden/UninstallString",
                  tree.Path("Tin Garden/Uninstall.EXE") + "\n");
        for (const char* file : {"Uninstall.EXE", "ScribbleBox.log", "Images/direct.dat",
                                 "Images/4q-trwk/save.pli", "Images/ab/kept.pli", "Data/one/two/deep.dat"})
            tree.File(std::string("Tin Garden/") + file);
        tree.File("drive_c/WINDOWS/IsUninst.exe",
                  "#!/bin/sh\n{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; } > '" +
                      Record() + ".part'\nmv '" + Record() + ".part' '" + Record() + "'\n");
        chmod(tree.Path("drive_c/WINDOWS/IsUninst.exe").c_str(), 0755);
    }

    std::string Record() const
    {
        return tree.Path("record.txt");
    }

    // Runs the program with `arguments` and `input` on its standard input;
    // returns its exit status. What it writes to standard output and standard
    // error goes to `output`.
    int RunProgram(const std::string& input, const std::vector<std::string>& arguments = {},
                   std::string* output = nullptr)
    {
        int in[2];
        int out[2];
        if (pipe(in) != 0)
            return -100;
        if (pipe(out) != 0)
            return -100;
        const pid_t child = fork();
        if (child == 0)
        {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1]})
                close(fd);
            setenv("PALLAS_REGISTRY_DIR", tree.Path("registry").c_str(), 1);
            setenv("PALLAS_DRIVE_C", tree.Path("drive_c").c_str(), 1);
            std::vector<std::string> words = CrossEmulator::Command(UNINSTALL_PROGRAM);
            words.insert(words.end(), arguments.begin(), arguments.end());
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(&word[0]);
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        const ssize_t written = write(in[1], input.data(), input.size());
        close(in[1]);
        std::string text;
        char buffer[4096];
        ssize_t got;
        while ((got = read(out[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        close(out[0]);
        if (output)
            *output = text;
        int status = 0;
        waitpid(child, &status, 0);
        if (written != static_cast<ssize_t>(input.size()))
            return -101;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -102;
    }

    std::string WaitForRecord() const
    {
        for (int i = 0; i < 200 && access(Record().c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(Record());
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    TempTree tree;
};

TEST_F(UninstallProgramTest, EnterDeletesAndStartsTheUninstaller)
{
    EXPECT_EQ(RunProgram("\n"), 0);

    EXPECT_EQ(WaitForRecord(), "[-fC:\\Windows\\TinGarden.isu ]\n");
    EXPECT_EQ(tree.Snapshot("Tin Garden"),
              (std::set<std::string>{"Data/", "Data/one/", "Data/one/two/", "Images/", "Images/ab/",
                                     "Images/ab/kept.pli", "Uninstall.EXE"}));
}

TEST_F(UninstallProgramTest, EscapeOrEndOfInputDoesNothing)
{
    const std::set<std::string> before = tree.Snapshot();
    for (const char* input : {"\x1b", ""})
    {
        EXPECT_EQ(RunProgram(input), 0);
    }
    // Long enough for a started uninstaller to have written its record.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(tree.Snapshot(), before);
}

// A program whose job is deleting files answers --help with its usage, and
// refuses what it does not know, before it asks anything: an Enter typed
// after it must delete nothing either.
TEST_F(UninstallProgramTest, ArgumentsShowTheUsageAndDeleteNothing)
{
    const std::set<std::string> before = tree.Snapshot();
    const struct
    {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{"--help"}, 0}, {{"-h"}, 0}, {{"/?"}, 0}, {{"--yes"}, 2}, {{"--help", "x"}, 2}, {{""}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments[0]);
        std::string output;
        EXPECT_EQ(RunProgram("\n", c.arguments, &output), c.status);
        EXPECT_NE(output.find("Usage: uninstall"), std::string::npos) << output;
        EXPECT_EQ(output.find("[Enter] YES"), std::string::npos) << output;  // no dialog
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(tree.Snapshot(), before);
}

}  // namespace
