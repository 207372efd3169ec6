/// \file
/// The user-interface services that the host manager's error reports use.
///
/// A task-modal message box has no Win32 here: it is rendered by a replaceable
/// handler whose default writes the caption and the text to standard error.
/// The "post a message to the calling thread's queue" service is a per-thread
/// queue that the host reads with PLGetThreadMessage.
#pragma once

#include "core/PLExport.h"

/// Message-box flags the library passes, with their Win32 values.
enum {
    PL_MB_OK = 0x00000000,        ///< one OK button
    PL_MB_ICONSTOP = 0x00000010,  ///< the stop icon
    PL_MB_TASKMODAL = 0x00002000  ///< modal to the calling thread's windows
};

/// Window messages the library posts.
enum {
    PL_WM_DESTROY = 0x0002  ///< FatalError's request to end the program
};

/// Renders a message box: the text, its caption and PL_MB_* flags.
typedef void (*PLMessageBoxHandler)(const char* text, const char* caption, unsigned int type);

/// Shows a message box through the current handler and returns when it is
/// dismissed.
/// \param text the message
/// \param caption the box's title
/// \param type PL_MB_* flags
PALLAS_API void PLMessageBox(const char* text, const char* caption, unsigned int type);

/// Installs a message-box handler for the whole process.
/// \param handler the new handler; null restores the default (standard error)
/// \return the previous handler
PALLAS_API PLMessageBoxHandler PLSetMessageBoxHandler(PLMessageBoxHandler handler);

/// A message of a thread's queue.
struct PLThreadMessage {
    void* window;          ///< always null for thread messages
    unsigned int message;  ///< the message number (PL_WM_DESTROY)
    unsigned long wParam;  ///< first parameter
    long lParam;           ///< second parameter
};

/// Appends a message to the calling thread's queue.
/// \param window stored as given (null for thread messages)
/// \param message the message number
/// \param wParam first parameter
/// \param lParam second parameter
PALLAS_API void PLPostThreadMessage(void* window, unsigned int message, unsigned long wParam,
                                    long lParam);

/// Takes the oldest message off the calling thread's queue.
/// \param[out] message receives it; the caller's
/// \return 1 when a message was taken, 0 when the queue is empty
PALLAS_API int PLGetThreadMessage(PLThreadMessage* message);
