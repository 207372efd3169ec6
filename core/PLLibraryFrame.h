/// \file
/// Library load and unload.
///
/// When the library is attached to a process it first constructs its static
/// objects (in the order they were registered) and then writes
/// "Pallas initializing.\n" to the debug channel; when it is detached it writes
/// "Pallas terminating.\n" and then destroys those objects in reverse order.
///
/// A subsystem that owns such an object (the default data-drive manager)
/// registers it with PL_LIBRARY_STATIC_OBJECT in its source file. The frame is
/// a plain class so that tests can run the same sequence on objects of their
/// own; the library's own frame is Instance().
#pragma once

#include "core/PLExport.h"

/// The library's load and unload sequence over its static objects.
class PALLAS_API PLLibraryFrame {
public:
    /// Constructs or destroys one static object.
    typedef void (*Hook)();
    /// The most static objects a frame holds.
    enum { kMaxObjects = 16 };

    /// An empty, detached frame.
    constexpr PLLibraryFrame() : entries_{}, count_(0), attached_(false) {}

    /// Registers a static object.
    /// \param construct called by Attach
    /// \param destroy called by Detach
    /// \return 1, or 0 when the table is full
    int Add(Hook construct, Hook destroy);

    /// Constructs every registered object, then writes the load message.
    void Attach();
    /// Writes the unload message, then destroys the objects in reverse order.
    void Detach();

    /// \return true between Attach and Detach
    bool IsAttached() const { return attached_; }

    /// The library's own frame. Zero-initialised storage, so registration from
    /// any translation unit's start-up code is safe whatever the order.
    /// \return the frame, static storage
    static PLLibraryFrame& Instance();

private:
    struct Entry {
        Hook construct;
        Hook destroy;
    };
    Entry entries_[kMaxObjects];
    int count_;
    bool attached_;
};

/// Registers a static object with the library's frame from a source file.
/// Registration runs before the library's attach (constructor priorities 101
/// and 102), so every object is known when the frame constructs them.
#define PL_LIBRARY_STATIC_OBJECT(tag, construct, destroy)                      \
    __attribute__((constructor(101))) static void PLRegisterStatic_##tag()    \
    {                                                                          \
        PLLibraryFrame::Instance().Add(construct, destroy);                    \
    }
