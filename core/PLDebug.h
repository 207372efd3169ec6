// The library's debug output channel.
//
// On Windows such a channel is seen only by an attached debugger. Here it is
// rendered the same quiet way: nothing is written unless the environment
// variable PALLAS_DEBUG is set, in which case each text goes to standard error
// unchanged. A host (a game, a tool, a test) may install its own sink to
// capture the texts; the sink then receives every text, whatever PALLAS_DEBUG
// says.
#pragma once

#include "core/PLExport.h"

typedef void (*PLDebugSink)(const char* text, void* context);

// Writes one text to the debug output channel.
PALLAS_API void PLOutputDebugString(const char* text);

// Installs a sink (null restores the default channel) and returns the previous
// one; the previous context is stored in *previousContext when it is not null.
PALLAS_API PLDebugSink PLSetDebugSink(PLDebugSink sink, void* context,
                                      void** previousContext = nullptr);
