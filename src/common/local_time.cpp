/*
 * Converts between UTC instants and local wall-clock times with the C library's zone functions,
 * and each conversion reads the zone rules anew.
 */
#include "common/local_time.h"

#include <ctime>

namespace qo {

std::chrono::local_time<std::chrono::milliseconds>
UtcToLocalTime(std::chrono::sys_time<std::chrono::milliseconds> utc) {
    using namespace std::chrono;
    if (utc.time_since_epoch() <= milliseconds::zero()) {
        return {};
    }
    // localtime_r does not re-read TZ by itself; tzset makes a changed zone count.
    tzset();
    // Only whole seconds go to localtime_r, and the offset is added to the full millisecond value.
    // So 12:00:00.750 UTC at an offset of 7200 s gives 14:00:00.750 local.
    const std::time_t seconds = system_clock::to_time_t(floor<std::chrono::seconds>(utc));
    std::tm local{};
    if (!localtime_r(&seconds, &local)) {
        // When the C library cannot convert the time, the UTC value is returned unshifted, as if
        // the offset were zero.
        return local_time<milliseconds>(utc.time_since_epoch());
    }
    return local_time<milliseconds>(utc.time_since_epoch() + std::chrono::seconds(local.tm_gmtoff));
}

std::chrono::sys_seconds LocalTimeToUtc(std::chrono::local_seconds local) {
    using namespace std::chrono;
    tzset();
    const local_days day = floor<days>(local);
    const year_month_day civil(day);
    const hh_mm_ss clock(local - day);
    std::tm fields{};
    // tm counts years from 1900 and months from 0, so a civil month 3 goes in as 2.
    fields.tm_year = static_cast<int>(civil.year()) - 1900;
    fields.tm_mon = static_cast<int>(static_cast<unsigned>(civil.month())) - 1;
    fields.tm_mday = static_cast<int>(static_cast<unsigned>(civil.day()));
    fields.tm_hour = static_cast<int>(clock.hours().count());
    fields.tm_min = static_cast<int>(clock.minutes().count());
    fields.tm_sec = static_cast<int>(clock.seconds().count());
    fields.tm_isdst = -1; // the zone's rules decide
    return sys_seconds(seconds(std::mktime(&fields)));
}

} // namespace qo
