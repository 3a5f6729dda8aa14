#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qo {

// An xs:dateTime as a service sent it: the instant and the time-zone offset it was written with, so that
// dates shown to the user are the service's own calendar dates.
struct TSoapDateTime {
    // The instant in UTC; for a value written without a zone, its clock reading taken as UTC.
    std::chrono::sys_time<std::chrono::milliseconds> Instant;
    // The offset east of UTC; none when the value carried no zone.
    std::optional<std::chrono::minutes> Offset;

    // The clock reading at the offset it was written with.
    std::chrono::local_time<std::chrono::milliseconds> LocalTime() const;
    bool operator==(const TSoapDateTime&) const = default;
};

// "yyyy-mm-ddThh:mm:ss", optional fraction (kept to the millisecond), optional "Z" or "+hh:mm"/"-hh:mm";
// blanks around it are ignored. Nothing for any other text or an impossible date or time.
std::optional<TSoapDateTime> ParseSoapDateTime(std::string_view text);
// The same form; the fraction only when it is not 0, "Z" for offset 0, no zone when there was none.
std::string FormatSoapDateTime(const TSoapDateTime& value);

} // namespace qo
