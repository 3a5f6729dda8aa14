#pragma once

#include <chrono>

namespace qo {

// The local wall-clock time of a UTC instant, by the system's time-zone rules (TZ, daylight saving included)
// at the moment of the call. An instant at or before the epoch stands for "no time" and gives the zero
// local time.
std::chrono::local_time<std::chrono::milliseconds> UtcToLocalTime(std::chrono::sys_time<std::chrono::milliseconds> utc);

} // namespace qo
