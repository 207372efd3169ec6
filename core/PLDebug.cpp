// Debug output channel: silent by default, standard error with PALLAS_DEBUG,
// or a sink of the host's choosing.
#include "core/PLDebug.h"

#include <cstdio>
#include <cstdlib>

namespace {

PLDebugSink g_sink = nullptr;
void* g_context = nullptr;

}  // namespace

void PLOutputDebugString(const char* text)
{
    if (text == nullptr)
        return;
    if (g_sink != nullptr) {
        g_sink(text, g_context);
        return;
    }
    if (std::getenv("PALLAS_DEBUG") != nullptr) {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
}

PLDebugSink PLSetDebugSink(PLDebugSink sink, void* context, void** previousContext)
{
    PLDebugSink previous = g_sink;
    if (previousContext != nullptr)
        *previousContext = g_context;
    g_sink = sink;
    g_context = sink != nullptr ? context : nullptr;
    return previous;
}
