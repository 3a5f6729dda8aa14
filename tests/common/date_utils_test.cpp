/*
 * Tests the date helpers. DateOrderOfFormat ranks the day, month and year conversions of a
 * strftime-style format, and SystemDateOrder and IsMonthFirstDateOrder apply that ranking to the
 * locale chosen through the environment. DateFromParts builds a date from three texts or returns
 * the fallback.
 */
#include "common/date_utils.h"

#include "support/locale_environment.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

using namespace std::chrono;

// Only the order in which the day, month and year conversions appear counts. Composite conversions
// such as %D and %F, month names (%b), the "-" flag and the O and E modifiers count as the field
// they stand for, and a format with none of them gives DayMonthYear.
TEST(DateUtils, DateOrderOfFormat) {
    struct Case {
        std::string_view format;
        DateOrder order;
    };
    const Case cases[] = {
        {"%d/%m/%Y", DateOrder::DayMonthYear},
        {"%m/%d/%y", DateOrder::MonthDayYear},
        {"%D", DateOrder::MonthDayYear},
        {"%Y-%m-%d", DateOrder::YearMonthDay},
        {"%F", DateOrder::YearMonthDay},
        {"%e.%m.%Y", DateOrder::DayMonthYear},
        {"%Y年%m月%d日", DateOrder::YearMonthDay},
        {"%-d/%-m/%Y", DateOrder::DayMonthYear},
        {"%Od/%Om/%EY", DateOrder::DayMonthYear},
        {"%b %d, %Y", DateOrder::MonthDayYear},
        {"", DateOrder::DayMonthYear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format));
        EXPECT_EQ(DateOrderOfFormat(c.format), c.order);
    }
}

// The C locale and a locale that is not installed both give MonthDayYear; the Italian case is
// skipped when its locale cannot be built.
TEST(DateUtils, SystemDateOrderFollowsTheLocaleEnvironment) {
    {
        test::ScopedEnvVar posix("LC_ALL", "C");
        EXPECT_EQ(SystemDateOrder(), DateOrder::MonthDayYear);
        EXPECT_TRUE(IsMonthFirstDateOrder());
    }
    {
        // A locale that is not installed gives the POSIX order.
        test::ScopedEnvVar missing("LC_ALL", "xx_XX.UTF-8");
        EXPECT_EQ(SystemDateOrder(), DateOrder::MonthDayYear);
    }
    const auto italian = test::CompiledLocale::Use("it_IT", "UTF-8");
    if (!italian) {
        GTEST_SKIP() << "localedef or the it_IT locale sources are missing";
    }
    EXPECT_EQ(SystemDateOrder(), DateOrder::DayMonthYear);
    EXPECT_FALSE(IsMonthFirstDateOrder());
}

// Each part must be decimal digits, with spaces around them allowed, and the date must exist: the
// year runs from 1 to 9999 and February 29 is accepted only in leap years. Anything else, such as
// an empty day, "-1" or "1/2", yields the fallback.
TEST(DateUtils, DateFromPartsAcceptsOnlyRealDates) {
    const year_month_day fallback = 1899y / December / 30;
    struct Case {
        std::string_view day, month, year;
        year_month_day date;
    };
    const Case cases[] = {
        {"31", "12", "2005", 2005y / December / 31},
        {" 1 ", "02", "2024", 2024y / February / 1},
        {"29", "2", "2024", 2024y / February / 29},
        {"1", "1", "1", year(1) / January / 1},
        {"29", "2", "2023", fallback},
        {"30", "2", "2024", fallback},
        {"31", "4", "2024", fallback},
        {"0", "1", "2000", fallback},
        {"1", "0", "2000", fallback},
        {"1", "13", "2000", fallback},
        {"1000", "1", "2000", fallback},
        {"1", "1", "0", fallback},
        {"1", "1", "10000", fallback},
        {"x", "1", "2000", fallback},
        {"-1", "1", "2000", fallback},
        {"1/2", "1", "2000", fallback},
        {"", "1", "2000", fallback},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.day) + "/" + std::string(c.month) + "/" + std::string(c.year));
        EXPECT_EQ(DateFromParts(c.day, c.month, c.year, fallback), c.date);
    }
}

} // namespace
} // namespace qo
