/// \file
/// The library's debug output channel.
///
/// On Windows such a channel is seen only by an attached debugger. Here it is
/// rendered the same quiet way: nothing is written unless the environment
/// variable PALLAS_DEBUG is set, in which case each text goes to standard error
/// unchanged. A host (a game, a tool, a test) may install its own sink to
/// capture the texts; the sink then receives every text, whatever PALLAS_DEBUG
/// says.
#pragma once

#include "core/PLExport.h"

/// Receives each debug text with the context given to PLSetDebugSink.
typedef void (*PLDebugSink)(const char* text, void* context);

/// Writes one text to the debug output channel.
/// \param text the text, written unchanged
PALLAS_API void PLOutputDebugString(const char* text);

/// Installs a debug sink for the whole process.
/// \param sink the new sink; null restores the default channel
/// \param context passed to the sink with each text; the caller's
/// \param[out] previousContext when not null, receives the previous context
/// \return the previous sink (null for the default channel)
PALLAS_API PLDebugSink PLSetDebugSink(PLDebugSink sink, void* context,
                                      void** previousContext = nullptr);
