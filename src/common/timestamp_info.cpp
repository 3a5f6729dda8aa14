/*
 * Formats a credit time as the short date of its day, then a blank and hours, minutes and seconds
 * joined by the locale's time separator, and empties a time-stamp configuration.
 */
#include "common/timestamp_info.h"

#include "common/date_utils.h"
#include "common/secure_wipe.h"
#include "platform/os_info.h"

#include <cstdio>

namespace qo {

std::string FormatCreditTime(const std::optional<std::chrono::local_seconds>& time) {
    using namespace std::chrono;
    if (!time) {
        return {};
    }
    // floor, unlike truncation, keeps the time of day between 0 and 24 hours even for times before
    // the epoch.
    const local_days day = floor<days>(*time);
    const hh_mm_ss<seconds> clock(*time - day);
    const char timeSeparator = platform::LocaleTimeSeparator();
    char text[16];
    std::snprintf(text, sizeof text, " %02d%c%02d%c%02d", static_cast<int>(clock.hours().count()), timeSeparator,
                  static_cast<int>(clock.minutes().count()), timeSeparator, static_cast<int>(clock.seconds().count()));
    return FormatShortDate(year_month_day(day)) + text;
}

void ClearTimestampConfig(TTimestampConfig& config) {
    config.Url.clear();
    config.User.clear();
    WipeString(config.Password);
}

} // namespace qo
