#include "common/timestamp_info.h"

#include "common/secure_wipe.h"
#include "platform/os_info.h"

#include <cstdio>

namespace qo {

std::string FormatCreditTime(const std::optional<std::chrono::local_seconds>& time) {
    using namespace std::chrono;
    if (!time) {
        return {};
    }
    const local_days day = floor<days>(*time);
    const year_month_day date(day);
    const hh_mm_ss<seconds> clock(*time - day);
    const char dateSeparator = platform::LocaleDateSeparator();
    const char timeSeparator = platform::LocaleTimeSeparator();
    char text[32];
    std::snprintf(text, sizeof text, "%02u%c%02u%c%04d %02d%c%02d%c%02d", static_cast<unsigned>(date.day()),
                  dateSeparator, static_cast<unsigned>(date.month()), dateSeparator, static_cast<int>(date.year()),
                  static_cast<int>(clock.hours().count()), timeSeparator, static_cast<int>(clock.minutes().count()),
                  timeSeparator, static_cast<int>(clock.seconds().count()));
    return text;
}

void ClearTimestampConfig(TTimestampConfig& config) {
    config.Url.clear();
    config.User.clear();
    WipeString(config.Password);
}

} // namespace qo
