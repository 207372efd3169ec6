// The confirmation dialog of the uninstall program as a terminal prompt: the
// dialog's caption and question, then one key. Enter is the default button,
// YES; Escape, end of input and every other key mean NO, so that only a
// deliberate Enter leads to deletions. On a terminal the key is read without
// waiting for a line and without echo; the terminal's mode is restored.
#pragma once

class TerminalDialog
{
public:
    TerminalDialog(int inputFd, int outputFd);

    // Shows the question and returns 1 (YES) or 2 (NO).
    int DoModal();

private:
    int ReadKey();

    int inputFd_;
    int outputFd_;
};
