// Win32 clock of the platform layer.
#include "core/internal/PLClock.h"

#include <windows.h>

#include <ctime>

namespace PLClock {

int64_t Seconds()
{
    return static_cast<int64_t>(std::time(nullptr));
}

uint64_t FileTimeNow()
{
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    return static_cast<uint64_t>(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

}  // namespace PLClock
