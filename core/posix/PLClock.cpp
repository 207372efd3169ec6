// POSIX clock of the platform layer.
#include "core/internal/PLClock.h"

#include <ctime>

namespace PLClock {

int64_t Seconds()
{
    return static_cast<int64_t>(std::time(nullptr));
}

uint64_t FileTimeNow()
{
    struct timespec now;
    // If the precise clock fails, the time falls back to whole seconds.
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return FileTimeFromUnix(Seconds(), 0);
    // Nanoseconds become 100-nanosecond ticks: 999,999,999 gives 9,999,999, under one second.
    return FileTimeFromUnix(static_cast<int64_t>(now.tv_sec), static_cast<uint32_t>(now.tv_nsec / 100));
}

}  // namespace PLClock
