/*
 * Tests UtcToLocalTime under the zone named by the TZ variable. Each test sets TZ itself, and the
 * conversion follows whatever TZ holds at the moment of each call. Utc and Local build millisecond
 * time points from a calendar date and clock fields, so expected and actual values compare
 * directly.
 */
#include "common/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace qo {
namespace {

using namespace std::chrono;

sys_time<milliseconds> Utc(year_month_day date, hours h, minutes m, seconds s = seconds(0)) {
    return sys_days(date) + h + m + s;
}

local_time<milliseconds> Local(year_month_day date, hours h, minutes m, seconds s = seconds(0)) {
    return local_days(date) + h + m + s;
}

// Rome is UTC+1 in winter and UTC+2 in summer. At the spring change, 00:59:59 UTC is 01:59:59
// local and the next second, 01:00 UTC, is 03:00 local, so local 02:xx never occurs; at the autumn
// change 01:00 UTC is 02:00 local again.
TEST(LocalTimeTest, FollowsTheZoneRulesInSummerAndWinter) {
    setenv("TZ", "Europe/Rome", 1);
    const struct {
        const char* name;
        sys_time<milliseconds> utc;
        local_time<milliseconds> local;
    } cases[] = {
        {"winter", Utc(2024y / January / 15, 10h, 0min), Local(2024y / January / 15, 11h, 0min)},
        {"summer", Utc(2024y / July / 15, 10h, 0min), Local(2024y / July / 15, 12h, 0min)},
        {"last second before daylight saving", Utc(2024y / March / 31, 0h, 59min, 59s),
         Local(2024y / March / 31, 1h, 59min, 59s)},
        {"first second of daylight saving", Utc(2024y / March / 31, 1h, 0min), Local(2024y / March / 31, 3h, 0min)},
        {"back to winter time", Utc(2024y / October / 27, 1h, 0min), Local(2024y / October / 27, 2h, 0min)},
        {"across midnight", Utc(2023y / December / 31, 23h, 30min), Local(2024y / January / 1, 0h, 30min)},
        {"milliseconds kept", Utc(2024y / July / 15, 10h, 0min) + 123ms, Local(2024y / July / 15, 12h, 0min) + 123ms},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UtcToLocalTime(c.utc), c.local) << c.name;
    }
}

// The same instant converts differently right after TZ changes, with no restart or reset call in
// between.
TEST(LocalTimeTest, ZoneChangesCountAtOnce) {
    const sys_time<milliseconds> utc = Utc(2024y / July / 15, 10h, 0min);
    setenv("TZ", "Europe/Rome", 1);
    EXPECT_EQ(UtcToLocalTime(utc), Local(2024y / July / 15, 12h, 0min));
    setenv("TZ", "UTC", 1);
    EXPECT_EQ(UtcToLocalTime(utc), Local(2024y / July / 15, 10h, 0min));
}

// The zero time point and an instant one hour before it both map to the zero local time instead of
// being shifted by the zone offset.
TEST(LocalTimeTest, NoTimeStaysNoTime) {
    setenv("TZ", "Europe/Rome", 1);
    EXPECT_EQ(UtcToLocalTime(sys_time<milliseconds>{}), local_time<milliseconds>{});
    EXPECT_EQ(UtcToLocalTime(sys_time<milliseconds>{} - 1h), local_time<milliseconds>{});
}

} // namespace
} // namespace qo
