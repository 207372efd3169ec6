// The library's entry: attach on load, detach on unload.
#include "core/PLLibraryFrame.h"

#include "core/PLDebug.h"

namespace {

// Constant-initialised: it exists before any start-up code runs.
PLLibraryFrame g_frame;

}  // namespace

PLLibraryFrame& PLLibraryFrame::Instance()
{
    return g_frame;
}

int PLLibraryFrame::Add(Hook construct, Hook destroy)
{
    // When all 16 slots are taken, the call returns 0 and leaves the table as it was.
    if (count_ >= kMaxObjects)
        return 0;
    entries_[count_].construct = construct;
    entries_[count_].destroy = destroy;
    ++count_;
    return 1;
}

void PLLibraryFrame::Attach()
{
    if (attached_)
        return;
    // attached_ is still false while these hooks run, so IsAttached tells a hook that construction
    // is not finished.
    for (int i = 0; i < count_; ++i)
        if (entries_[i].construct != nullptr)
            entries_[i].construct();
    attached_ = true;
    PLOutputDebugString("Pallas initializing.\n");
}

void PLLibraryFrame::Detach()
{
    if (!attached_)
        return;
    PLOutputDebugString("Pallas terminating.\n");
    // Walking backwards destroys an object before those registered ahead of it, which it may still
    // rely on.
    for (int i = count_ - 1; i >= 0; --i)
        if (entries_[i].destroy != nullptr)
            entries_[i].destroy();
    attached_ = false;
}

__attribute__((constructor(102))) static void PLLibraryAttach()
{
    g_frame.Attach();
}

// Destructor priorities run from high to low, so this follows destructors that have no priority.
__attribute__((destructor(102))) static void PLLibraryDetach()
{
    g_frame.Detach();
}
