// The user-interface services that the host manager's error reports use.
//
// A task-modal message box has no Win32 here: it is rendered by a replaceable
// handler whose default writes the caption and the text to standard error.
// The "post a message to the calling thread's queue" service is a per-thread
// queue that the host reads with PLGetThreadMessage.
#pragma once

#include "core/PLExport.h"

// Message-box flags the library passes, with their Win32 values.
enum {
    PL_MB_OK = 0x00000000,
    PL_MB_ICONSTOP = 0x00000010,
    PL_MB_TASKMODAL = 0x00002000
};

// Window messages the library posts.
enum { PL_WM_DESTROY = 0x0002 };

typedef void (*PLMessageBoxHandler)(const char* text, const char* caption, unsigned int type);

// Shows a message box through the current handler and returns when it is dismissed.
PALLAS_API void PLMessageBox(const char* text, const char* caption, unsigned int type);

// Installs a handler (null restores the default) and returns the previous one.
PALLAS_API PLMessageBoxHandler PLSetMessageBoxHandler(PLMessageBoxHandler handler);

struct PLThreadMessage {
    void* window;        // always null for thread messages
    unsigned int message;
    unsigned long wParam;
    long lParam;
};

// Appends a message to the calling thread's queue.
PALLAS_API void PLPostThreadMessage(void* window, unsigned int message, unsigned long wParam,
                                    long lParam);

// Takes the oldest message off the calling thread's queue; returns 0 when it is empty.
PALLAS_API int PLGetThreadMessage(PLThreadMessage* message);
