// Every file the tool writes whole goes in under a temporary name and is
// renamed into place: a process killed part way (here by the file-size
// limit, SIGXFSZ) leaves the file it was replacing as it was.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "ToolRunner.h"

namespace {

class WholeOutputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 200 x 200 pixels of noise: its BMP and PNG are far past the limit below.
        std::string ppm = "P6 200 200 255\n";
        uint32_t seed = 1;
        for (int i = 0; i < 200 * 200 * 3; ++i) {
            seed = seed * 1103515245u + 12345u;
            ppm.push_back(static_cast<char>(seed >> 24));
        }
        WriteFileText(dir.File("noise.ppm"), ppm);
        ASSERT_EQ(Run("\"$PALLAS\" drive create big.drv noise.ppm"), 0);
    }
    // Runs a shell line in the work folder with the tool as $PALLAS; its status.
    int Run(const std::string& line)
    {
        const std::string command = "cd '" + dir.Path().string() + "' && PALLAS='" PALLAS_TOOL "' && " + line;
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

    TempDir dir;
};

}  // namespace

TEST_F(WholeOutputs, AWriterKilledPartWayLeavesTheOldFile)
{
    const struct Case {
        const char* target;  // made by `before`, then replaced by the tool's `command`
        const char* before;
        const char* command;
    } cases[] = {
        {"out.bmp", "printf old > out.bmp", "image convert noise.ppm out.bmp"},
        {"x/noise.ppm", "mkdir x && printf old > x/noise.ppm", "drive extract big.drv --to x"},
        {"small.drv", "\"$PALLAS\" drive create small.drv", "drive create small.drv noise.ppm"},
        {"big.drv", "true", "drive compact big.drv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        ASSERT_EQ(Run(c.before), 0);
        const std::string old = ReadFileText(dir.File(c.target));
        ASSERT_FALSE(old.empty());
        // 64 blocks (32 or 64 KiB, as the shell counts them) of a 120 KB output:
        // the kernel stops the tool part way with SIGXFSZ.
        EXPECT_EQ(Run(std::string("(ulimit -f 64 && exec \"$PALLAS\" ") + c.command + ")"), 128 + SIGXFSZ);
        EXPECT_EQ(ReadFileText(dir.File(c.target)), old);
    }
}
