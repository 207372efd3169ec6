// Terminal form of the uninstall program's confirmation dialog.
#include "TerminalDialog.h"

#include <cerrno>
#include <cstring>

#include <termios.h>
#include <unistd.h>

namespace
{

constexpr int kResultYes = 1;
constexpr int kResultNo = 2;
constexpr int kEndOfInput = -1;

void WriteText(int fd, const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0)
    {
        const ssize_t written = write(fd, text, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

int ReadByte(int fd)
{
    unsigned char byte = 0;
    for (;;)
    {
        const ssize_t got = read(fd, &byte, 1);
        if (got == 1)
            return byte;
        if (got < 0 && errno == EINTR)
            continue;
        return kEndOfInput;
    }
}

}  // namespace

TerminalDialog::TerminalDialog(int inputFd, int outputFd) : inputFd_(inputFd), outputFd_(outputFd)
{
}

int TerminalDialog::DoModal()
{
    WriteText(outputFd_, "Uninstall\n"
                         "\n"
                         "DO YOU WANT TO DELETE SAVED IMAGES?\n"
                         "\n"
                         "[Enter] YES    [Esc] NO\n");
    const int key = ReadKey();
    const bool yes = key == '\n' || key == '\r';
    WriteText(outputFd_, yes ? "YES\n" : "NO\n");
    return yes ? kResultYes : kResultNo;
}

int TerminalDialog::ReadKey()
{
    termios saved{};
    if (!isatty(inputFd_) || tcgetattr(inputFd_, &saved) != 0)
        return ReadByte(inputFd_);

    // One key, unechoed; Ctrl-C arrives as a key (meaning NO) instead of
    // ending the program with the terminal left in this mode.
    termios keys = saved;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    tcsetattr(inputFd_, TCSANOW, &keys);
    const int key = ReadByte(inputFd_);
    // The rest of a multi-byte key (arrows send Escape and more) must not
    // reach the shell afterwards.
    tcflush(inputFd_, TCIFLUSH);
    tcsetattr(inputFd_, TCSANOW, &saved);
    return key;
}
