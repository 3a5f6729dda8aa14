#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qo {

// The order of day, month and year in a short date.
enum class DateOrder { DayMonthYear, MonthDayYear, YearMonthDay };

// The order of a strftime date format ("%d/%m/%Y", "%D", "%Y-%m-%d" ...), by where the day, month and year
// conversions first appear. A format that lacks one of them counts as day first.
DateOrder DateOrderOfFormat(std::string_view format);

// The order of the short date format (D_FMT) of the user's time locale, as the environment names it
// (LC_ALL, LC_TIME, LANG) at the moment of the call; the POSIX locale's when that locale is not installed.
DateOrder SystemDateOrder();

// True when the system's short date order does not read "31/12/2005" as a date, i.e. it is not day first.
bool IsMonthFirstDateOrder();

// The date of the three parts, each a decimal number (blanks around it allowed): year 1 to 9999, a real
// month and a real day of that month; the default otherwise. The parts are named, so the system's date
// order never changes the answer.
std::chrono::year_month_day DateFromParts(std::string_view day, std::string_view month, std::string_view year,
                                          std::chrono::year_month_day defaultDate);

// The wall-clock time of the six numbers, with no time-zone conversion; none when they form no valid date
// (year 1 to 9999) or time of day.
std::optional<std::chrono::local_seconds> LocalDateTimeFromParts(int year, int month, int day, int hour, int minute,
                                                                 int second);

// The date as the user reads it: "dd", the system's date separator, "mm", the separator and "yyyy".
std::string FormatShortDate(std::chrono::year_month_day date);

} // namespace qo
