// Message boxes through a replaceable handler, and per-thread message queues.
#include "core/PLMessages.h"

#include <cstdio>
#include <deque>

namespace {

// The flags are ignored. Null strings become empty ones because printing null with %s is
// undefined.
void DefaultMessageBox(const char* text, const char* caption, unsigned int)
{
    std::fprintf(stderr, "%s: %s\n", caption != nullptr ? caption : "",
                 text != nullptr ? text : "");
    std::fflush(stderr);
}

// Never null: the setter swaps null for the default, so PLMessageBox can call it without a test.
PLMessageBoxHandler g_handler = DefaultMessageBox;

std::deque<PLThreadMessage>& ThreadQueue()
{
    // Each thread gets its own queue on first use, so no lock is needed, and messages still unread
    // vanish when the thread ends.
    thread_local std::deque<PLThreadMessage> queue;
    return queue;
}

}  // namespace

void PLMessageBox(const char* text, const char* caption, unsigned int type)
{
    g_handler(text, caption, type);
}

PLMessageBoxHandler PLSetMessageBoxHandler(PLMessageBoxHandler handler)
{
    PLMessageBoxHandler previous = g_handler;
    g_handler = handler != nullptr ? handler : DefaultMessageBox;
    // The default is reported as null, which restores it when passed back in.
    return previous == DefaultMessageBox ? nullptr : previous;
}

void PLPostThreadMessage(void* window, unsigned int message, unsigned long wParam, long lParam)
{
    ThreadQueue().push_back(PLThreadMessage{window, message, wParam, lParam});
}

int PLGetThreadMessage(PLThreadMessage* message)
{
    std::deque<PLThreadMessage>& queue = ThreadQueue();
    if (queue.empty())
        return 0;
    // A null pointer discards the oldest message and still returns 1.
    if (message != nullptr)
        *message = queue.front();
    queue.pop_front();
    return 1;
}
