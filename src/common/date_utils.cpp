/*
 * Works out the order of day, month and year in a strftime date format, builds dates and
 * wall-clock times from separate parts, and prints short dates. ConversionsOf reduces a format to
 * its conversion characters in order, expanding %D and %F. PartOf sorts each one into day, month
 * or year. DateOrderOfFormat then compares where each part first appears. SystemDateOrder feeds it
 * the D_FMT of the user's time locale, and IsMonthFirstDateOrder builds on that.
 */
#include "common/date_utils.h"

#include "common/text_utils.h"
#include "platform/os_info.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <langinfo.h>
#include <locale.h>
#include <optional>
#include <string>

namespace qo {

namespace {

// None covers every conversion that shows no date part, such as %H or a literal "%%".
enum class DatePart { None, Day, Month, Year };

struct ConversionRow {
    char conversion;
    DatePart part;
};

// strftime conversions that show a day, a month or a year.
constexpr std::array kConversions{
    ConversionRow{'d', DatePart::Day},   ConversionRow{'e', DatePart::Day},   ConversionRow{'m', DatePart::Month},
    ConversionRow{'b', DatePart::Month}, ConversionRow{'B', DatePart::Month}, ConversionRow{'h', DatePart::Month},
    ConversionRow{'y', DatePart::Year},  ConversionRow{'Y', DatePart::Year},  ConversionRow{'C', DatePart::Year},
    ConversionRow{'G', DatePart::Year},  ConversionRow{'g', DatePart::Year},
};

// Conversions that stand for a whole date in a fixed order.
struct ShorthandRow {
    char conversion;
    std::string_view expansion;
};
// ConversionsOf recurses into these expansions, so "%D" yields "mdy" and "%F" yields "Ymd".
constexpr std::array kShorthands{ShorthandRow{'D', "%m/%d/%y"}, ShorthandRow{'F', "%Y-%m-%d"}};

DatePart PartOf(char conversion) {
    const auto row = std::find_if(kConversions.begin(), kConversions.end(),
                                  [conversion](const ConversionRow& r) { return r.conversion == conversion; });
    return row == kConversions.end() ? DatePart::None : row->part;
}

// The conversion characters of the format in order, shorthands expanded.
std::string ConversionsOf(std::string_view format) {
    std::string conversions;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        // The character after '%' is always taken as the conversion. So "%%d" yields just '%'
        // (which PartOf maps to None), and the 'd' that follows is never read as a conversion.
        ++i;
        // Flags, field width and the E and O modifiers come between "%" and the conversion.
        while (i < format.size() && std::string_view("_-0^#EO123456789").find(format[i]) != std::string_view::npos) {
            ++i;
        }
        // A format ending in '%' or in a bare modifier such as "%E" ends the scan without a
        // conversion.
        if (i >= format.size()) {
            break;
        }
        const auto shorthand = std::find_if(kShorthands.begin(), kShorthands.end(),
                                            [&](const ShorthandRow& r) { return r.conversion == format[i]; });
        // For example, "%e.%m.%Y" yields "emY", and "%A %D" yields "Amdy".
        conversions += shorthand == kShorthands.end() ? std::string(1, format[i]) : ConversionsOf(shorthand->expansion);
    }
    return conversions;
}

std::optional<int> ReadNumber(std::string_view text) {
    const std::string_view digits = Trim(text);
    // At most four digits keeps from_chars inside int range, and a sign or any other character is
    // refused. For example, " 07 " reads as 7.
    if (digits.empty() || digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

} // namespace

DateOrder DateOrderOfFormat(std::string_view format) {
    const std::string conversions = ConversionsOf(format);
    const auto position = [&](DatePart part) {
        const auto found =
            std::find_if(conversions.begin(), conversions.end(), [part](char c) { return PartOf(c) == part; });
        return found == conversions.end() ? std::string::npos : static_cast<std::size_t>(found - conversions.begin());
    };
    const std::size_t day = position(DatePart::Day);
    const std::size_t month = position(DatePart::Month);
    const std::size_t year = position(DatePart::Year);
    // Day before month settles it, whatever the year's place: "%d/%m/%Y" and "%Y %d %m" are both
    // day first. "%D" gives day 1, month 0 and year 2, so month-day-year. "%Y-%m-%d" has year 0
    // before month 1, so year-month-day.
    if (day == std::string::npos || month == std::string::npos || year == std::string::npos || day < month) {
        return DateOrder::DayMonthYear;
    }
    return year < month ? DateOrder::YearMonthDay : DateOrder::MonthDayYear;
}

DateOrder SystemDateOrder() {
    // The empty name takes the locale from the environment, and "C" is tried when that one is not
    // installed.
    locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (!locale) {
        locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    }
    if (!locale) {
        // "%D" expands to month, day, year, so this fallback is month first.
        return DateOrderOfFormat("%D");
    }
    const DateOrder order = DateOrderOfFormat(nl_langinfo_l(D_FMT, locale));
    // nl_langinfo_l's text belongs to the locale, so it is fully read before the locale is freed.
    freelocale(locale);
    return order;
}

bool IsMonthFirstDateOrder() {
    return SystemDateOrder() != DateOrder::DayMonthYear;
}

std::chrono::year_month_day DateFromParts(std::string_view day, std::string_view month, std::string_view year,
                                          std::chrono::year_month_day defaultDate) {
    const std::optional<int> d = ReadNumber(day);
    const std::optional<int> m = ReadNumber(month);
    const std::optional<int> y = ReadNumber(year);
    // These bounds only keep the values meaningful. date.ok() then refuses day 0, month 0 and days
    // past a month's end, such as 31 in April or 29 February of a common year.
    if (!d || !m || !y || *d > 31 || *m > 12 || *y < 1) {
        return defaultDate;
    }
    const std::chrono::year_month_day date{std::chrono::year(*y), std::chrono::month(static_cast<unsigned>(*m)),
                                           std::chrono::day(static_cast<unsigned>(*d))};
    return date.ok() ? date : defaultDate;
}

std::optional<std::chrono::local_seconds> LocalDateTimeFromParts(int year, int month, int day, int hour, int minute,
                                                                 int second) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) {
        return std::nullopt;
    }
    // local_days carries no time zone, so the result is plain wall-clock time.
    return std::chrono::local_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second);
}

std::string FormatShortDate(std::chrono::year_month_day date) {
    const char separator = platform::LocaleDateSeparator();
    char text[16];
    // Ten characters plus the terminator fit in 16. For example, day 5, month 3 and year 987 with
    // '.' print as "05.03.0987".
    std::snprintf(text, sizeof text, "%02u%c%02u%c%04d", static_cast<unsigned>(date.day()), separator,
                  static_cast<unsigned>(date.month()), separator, static_cast<int>(date.year()));
    return text;
}

} // namespace qo
