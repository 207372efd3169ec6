// The system clock, as the data drives need it: seconds since 1970 for the
// drive manager's idle times, and the Windows FILETIME count (100-nanosecond
// intervals since 1 January 1601, UTC) stored in archive entries.
// Internal to the library.
#pragma once

#if !defined(PALLAS_INTERNAL_CORE)
#  error "core/internal/ is the library's own; see Internal headers in CONTRIBUTING.md"
#endif

#include <cstdint>

namespace PLClock {

// Seconds since 1 January 1970 UTC, as the C library's time() gives them.
int64_t Seconds();

// The current time in UTC as a FILETIME count.
uint64_t FileTimeNow();

// Converts seconds since 1970 plus 100-nanosecond ticks into a FILETIME count.
constexpr uint64_t FileTimeFromUnix(int64_t seconds, uint32_t ticks)
{
    return static_cast<uint64_t>(seconds + 11644473600LL) * 10000000ULL + ticks;
}

}  // namespace PLClock
