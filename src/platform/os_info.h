#pragma once

#include <string>

namespace qo::platform {

// PRETTY_NAME (else NAME) of /etc/os-release plus " 64-bit" or " 32-bit"; "Linux" when the file has none.
std::string OsDisplayName();

// The locale's separators for dates and times as the log and the date routines use them: the first
// non-digit of the locale's date format, "/" when it gives none; ":" likewise for times.
char LocaleDateSeparator();
char LocaleTimeSeparator();

} // namespace qo::platform
