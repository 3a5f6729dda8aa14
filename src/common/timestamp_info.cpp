#include "common/timestamp_info.h"

#include "app/translation_catalogue.h"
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

std::string TimestampCreditText(const TTimestampEnquiry& credit, const Translator& translations) {
    const auto text = [&](const char* key) {
        return std::string(translations.Text(key));
    };
    const std::string remaining = credit.Remaining == -1 ? text("IDS_110") : std::to_string(credit.Remaining);
    return text("IDS_285") + credit.Name + " ; " + text("IDS_286") + std::to_string(credit.Purchased) + " ; " +
           text("IDS_287") + std::to_string(credit.Used) + " ; " + text("IDS_288") + remaining + " ; " +
           text("IDS_290") + FormatCreditTime(credit.LastUse) + " ; " + text("IDS_291") +
           FormatCreditTime(credit.LastPurchase);
}

} // namespace qo
