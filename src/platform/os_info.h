#pragma once

#include <string>
#include <string_view>

namespace qo::platform {

// PRETTY_NAME (else NAME) of /etc/os-release plus " 64-bit" or " 32-bit"; "Linux" when the file has none.
std::string OsDisplayName();
// The same for a given os-release text and machine name (as uname reports it: "x86_64", "i686" ...).
std::string OsDisplayNameFrom(std::string_view osRelease, std::string_view machine);
// Test seam: OsDisplayName reads this file instead of the system's; an empty text restores the system's.
void SetOsReleaseFileForTesting(const std::string& path);

// The locale's separators for dates and times as the log and the date routines use them: the first
// non-digit of the locale's date format, "/" when it gives none; ":" likewise for times.
char LocaleDateSeparator();
char LocaleTimeSeparator();
// The first character of a formatted date or time that is no digit, when it is ASCII; else the fallback.
char FirstSeparatorIn(std::string_view formatted, char fallback);

} // namespace qo::platform
