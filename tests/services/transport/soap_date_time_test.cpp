/*
 * Checks that ParseSoapDateTime turns xsd:dateTime text into a UTC instant plus the zone offset
 * the text carried, if any, and that FormatSoapDateTime writes it back. The first table also pins
 * how the writer normalises: a zero offset comes out as "Z", a fraction always comes out with
 * three digits, and text without a zone comes back without one. The second test lists inputs the
 * parser must reject by returning an empty optional.
 */
#include "services/transport/soap_date_time.h"

#include <gtest/gtest.h>

namespace qo {
namespace {

using namespace std::chrono;

TEST(SoapDateTime, ReadsAndWritesKeepingTheOffset) {
    struct Case {
        std::string_view text;
        sys_time<milliseconds> instant;
        std::optional<minutes> offset;
        std::string_view written;
    };
    // Instants are UTC, so "00:00:00+01:00" is feb1 minus one hour. For "05:30:00-05:30", adding
    // back 5 h 30 gives 11:00 UTC, which is feb1 + hours(11).
    const sys_days feb1{year(2015) / February / 1};
    // The fraction is cut, not rounded: ".1239" reads as 123 ms. Surrounding whitespace is
    // tolerated. "+14:00" at 23:59:59 is 09:59:59 UTC on the same leap day.
    const Case cases[] = {
        {"2015-02-01T00:00:00+01:00", feb1 - hours(1), minutes(60), "2015-02-01T00:00:00+01:00"},
        {"2015-02-01T00:00:00Z", feb1, minutes(0), "2015-02-01T00:00:00Z"},
        {"2015-02-01T00:00:00+00:00", feb1, minutes(0), "2015-02-01T00:00:00Z"},
        {"2015-02-01T00:00:00", feb1, std::nullopt, "2015-02-01T00:00:00"},
        {"2015-02-01T05:30:00-05:30", feb1 + hours(11), minutes(-330), "2015-02-01T05:30:00-05:30"},
        {" 2015-02-01T00:00:00.5Z\n", feb1 + milliseconds(500), minutes(0), "2015-02-01T00:00:00.500Z"},
        {"2015-02-01T00:00:00.1239Z", feb1 + milliseconds(123), minutes(0), "2015-02-01T00:00:00.123Z"},
        {"2016-02-29T23:59:59+14:00", sys_days{year(2016) / February / 29} + hours(9) + minutes(59) + seconds(59),
         minutes(14 * 60), "2016-02-29T23:59:59+14:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        const std::optional<TSoapDateTime> value = ParseSoapDateTime(c.text);
        // ASSERT rather than EXPECT, because the lines below dereference the optional and would
        // fail on an empty one.
        ASSERT_TRUE(value);
        EXPECT_EQ(value->Instant, c.instant);
        EXPECT_EQ(value->Offset, c.offset);
        EXPECT_EQ(FormatSoapDateTime(*value), c.written);
    }
    // The calendar date of the service's own zone, not of UTC.
    EXPECT_EQ(floor<days>(ParseSoapDateTime("2015-02-01T00:00:00+01:00")->LocalTime()),
              local_days{year(2015) / February / 1});
}

TEST(SoapDateTime, RefusesWhatIsNoDateTime) {
    // The list rejects a date alone, a blank in place of 'T', month 13, 29 February in a non-leap
    // year, hour 24, minute or second 60, and a dot with no digits. It also rejects an offset
    // beyond 14 hours, an offset without a colon, trailing text, a two-digit year and a one-digit
    // month.
    for (const std::string_view text :
         {"", "2015-02-01", "2015-02-01 00:00:00", "2015-13-01T00:00:00", "2015-02-29T00:00:00", "2015-02-01T24:00:00",
          "2015-02-01T00:60:00", "2015-02-01T00:00:60", "2015-02-01T00:00:00.Z", "2015-02-01T00:00:00+15:00",
          "2015-02-01T00:00:00+0100", "2015-02-01T00:00:00Zx", "15-02-01T00:00:00", "2015-2-01T00:00:00", "abc"}) {
        SCOPED_TRACE(std::string(text));
        EXPECT_FALSE(ParseSoapDateTime(text));
    }
}

} // namespace
} // namespace qo
