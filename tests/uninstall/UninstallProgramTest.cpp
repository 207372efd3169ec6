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

    // Runs the program with `input` on its standard input; returns its exit
    // status.
    int RunProgram(const std::string& input)
    {
        int in[2];
        if (pipe(in) != 0)
            return -100;
        const pid_t child = fork();
        if (child == 0)
        {
            dup2(in[0], STDIN_FILENO);
            close(in[0]);
            close(in[1]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            setenv("PALLAS_REGISTRY_DIR", tree.Path("registry").c_str(), 1);
            setenv("PALLAS_DRIVE_C", tree.Path("drive_c").c_str(), 1);
            std::vector<std::string> words = CrossEmulator::Command(UNINSTALL_PROGRAM);
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(&word[0]);
            argv.push_back(nullptr);
            execvp(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        const ssize_t written = write(in[1], input.data(), input.size());
        close(in[1]);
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

}  // namespace
