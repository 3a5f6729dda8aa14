#pragma once

#include <chrono>

namespace qo {

// The local wall-clock time of a UTC instant, by the system's time-zone rules (TZ, daylight saving included)
// at the moment of the call. An instant at or before the epoch stands for "no time" and gives the zero
// local time.
std::chrono::local_time<std::chrono::milliseconds> UtcToLocalTime(std::chrono::sys_time<std::chrono::milliseconds> utc);

// The UTC instant of a local wall-clock time by the system's time-zone rules at the moment of the call; a time
// that a daylight-saving change makes ambiguous or skips is placed as mktime places it.
std::chrono::sys_seconds LocalTimeToUtc(std::chrono::local_seconds local);

} // namespace qo
