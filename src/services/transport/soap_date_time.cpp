/*
 * Parses and formats xs:dateTime text for SOAP values. ParseSoapDateTime reads fixed-width digit
 * fields with Digits and separators with Expect, both moving one shared cursor, and any mismatch
 * yields nothing. It stores the instant in UTC and keeps the written offset. FormatSoapDateTime
 * uses LocalTime to rebuild the clock reading at that offset, so a parsed value prints with its
 * own calendar date.
 */
#include "services/transport/soap_date_time.h"

#include "common/text_utils.h"

#include <cstdio>

namespace qo {

namespace {

using namespace std::chrono;

// Reads exactly count digits at position; advances it.
std::optional<int> Digits(std::string_view text, std::size_t& position, std::size_t count) {
    // Too few characters left fails before any character is read, so no field runs past the end.
    if (text.size() - position < count) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[position + i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    position += count;
    return value;
}

bool Expect(std::string_view text, std::size_t& position, char c) {
    if (position < text.size() && text[position] == c) {
        ++position;
        return true;
    }
    return false;
}

} // namespace

local_time<milliseconds> TSoapDateTime::LocalTime() const {
    // Adding the offset turns the UTC instant back into the written clock reading, e.g. 10:00 UTC
    // with +02:00 reads 12:00; a value without a zone adds nothing.
    return local_time<milliseconds>(Instant.time_since_epoch() + Offset.value_or(minutes(0)));
}

std::optional<TSoapDateTime> ParseSoapDateTime(std::string_view text) {
    // Blanks are trimmed first so that the final end check only has to see the value itself.
    text = Trim(text);
    std::size_t at = 0;
    const auto year = Digits(text, at, 4);
    if (!year || !Expect(text, at, '-')) {
        return std::nullopt;
    }
    const auto month = Digits(text, at, 2);
    if (!month || !Expect(text, at, '-')) {
        return std::nullopt;
    }
    const auto day = Digits(text, at, 2);
    if (!day || !Expect(text, at, 'T')) {
        return std::nullopt;
    }
    const auto hour = Digits(text, at, 2);
    if (!hour || !Expect(text, at, ':')) {
        return std::nullopt;
    }
    const auto minute = Digits(text, at, 2);
    if (!minute || !Expect(text, at, ':')) {
        return std::nullopt;
    }
    const auto second = Digits(text, at, 2);
    if (!second) {
        return std::nullopt;
    }
    int millisecond = 0;
    if (Expect(text, at, '.')) {
        const std::size_t start = at;
        // Digit weights run 100, 10, 1, then 0 by integer division, so ".5" gives 500 ms and
        // ".12345" gives 123 ms.
        for (int scale = 100; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10) {
            millisecond += (text[at] - '0') * scale;
        }
        // A dot must be followed by at least one digit.
        if (at == start) {
            return std::nullopt;
        }
    }
    std::optional<minutes> offset;
    if (Expect(text, at, 'Z')) {
        offset = minutes(0);
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at++] == '-' ? -1 : 1;
        const auto offsetHours = Digits(text, at, 2);
        if (!offsetHours || !Expect(text, at, ':')) {
            return std::nullopt;
        }
        const auto offsetMinutes = Digits(text, at, 2);
        // Offsets are limited to 14:00 either way, so "+14:30" and "+03:60" are rejected.
        if (!offsetMinutes || *offsetHours > 14 || *offsetMinutes > 59 || (*offsetHours == 14 && *offsetMinutes != 0)) {
            return std::nullopt;
        }
        offset = minutes(sign * (*offsetHours * 60 + *offsetMinutes));
    }
    // date.ok() rejects impossible calendar dates such as the 30th of February.
    const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    // The whole trimmed text must be consumed, and hour 24 or second 60 is refused.
    if (at != text.size() || !date.ok() || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    const sys_time<milliseconds> clock =
        sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second) + milliseconds(millisecond);
    // The offset is subtracted to get UTC: 12:00+02:00 is stored as 10:00 UTC with its offset
    // kept.
    return TSoapDateTime{clock - offset.value_or(minutes(0)), offset};
}

std::string FormatSoapDateTime(const TSoapDateTime& value) {
    const local_time<milliseconds> clock = value.LocalTime();
    // floor, unlike a cast, keeps the time of day non-negative for readings before the epoch.
    const local_days day = floor<days>(clock);
    const year_month_day date{day};
    const hh_mm_ss<milliseconds> time{clock - day};
    char text[64];
    int length = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                               static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                               static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                               static_cast<int>(time.seconds().count()));
    if (time.subseconds().count() != 0) {
        length +=
            std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(time.subseconds().count()));
    }
    std::string formatted(text, static_cast<std::size_t>(length));
    if (value.Offset) {
        const int total = static_cast<int>(value.Offset->count());
        // A zero offset, including a parsed "-00:00", is written as "Z".
        if (total == 0) {
            formatted += 'Z';
        } else {
            // The sign comes from the total and the parts from its magnitude, so -330 minutes
            // writes "-05:30".
            std::snprintf(text, sizeof text, "%c%02d:%02d", total < 0 ? '-' : '+', std::abs(total) / 60,
                          std::abs(total) % 60);
            formatted += text;
        }
    }
    return formatted;
}

} // namespace qo
