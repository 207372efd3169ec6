// Little-endian fields of the files the tool reads and writes.
//
// The library's own helpers (core/internal/PLBytes.h) say once how a field
// is read on every host; the tool uses them through this header, its one way
// into the library's internal headers (CONTRIBUTING.md says why that one is
// allowed), rather than keeping a copy of its own.
#pragma once

// The build lets no program but the library include internal headers; this
// one is let in here alone, and every other stays closed to the tool.
#ifndef PALLAS_INTERNAL_BYTES
#  define PALLAS_INTERNAL_BYTES
#endif
#include "core/internal/PLBytes.h"

namespace pallas {

using PLBytes::Read16;
using PLBytes::Read24;
using PLBytes::Read32;
using PLBytes::Write16;
using PLBytes::Write24;
using PLBytes::Write32;

}  // namespace pallas
