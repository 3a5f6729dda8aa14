/*
 * Maps the fields of a Windows version record to a small integer code by a first-match search over
 * a constant table; the running system's code is 0.
 */
#include "common/windows_version_code.h"

#include <algorithm>
#include <array>

namespace qo {

namespace {

// The largest uint32 value, used as the marker that any minor version matches.
constexpr std::uint32_t kAnyMinor = UINT32_MAX;

struct VersionRow {
    std::uint32_t platformId;
    std::uint32_t majorFrom;
    std::uint32_t majorTo;
    std::uint32_t minor;    // kAnyMinor: every minor version
    char servicePackSecond; // '\0': any service-pack text
    int code;
};

// The first matching row gives the code.
constexpr std::array kVersionRows{
    VersionRow{kVerPlatformWin32Windows, 4, 4, 0, '\0', 1},    VersionRow{kVerPlatformWin32Windows, 4, 4, 10, 'A', 3},
    VersionRow{kVerPlatformWin32Windows, 4, 4, 10, '\0', 2},   VersionRow{kVerPlatformWin32Windows, 4, 4, 90, '\0', 5},
    VersionRow{kVerPlatformWin32Nt, 0, 4, kAnyMinor, '\0', 4}, VersionRow{kVerPlatformWin32Nt, 5, 5, 0, '\0', 6},
    VersionRow{kVerPlatformWin32Nt, 5, 5, 1, '\0', 7},         VersionRow{kVerPlatformWin32Nt, 5, 5, 2, '\0', 9},
    VersionRow{kVerPlatformWin32Nt, 6, 6, 0, '\0', 8},         VersionRow{kVerPlatformWin32Nt, 6, 6, 1, '\0', 10},
    VersionRow{kVerPlatformWin32Nt, 6, 6, 2, '\0', 11},        VersionRow{kVerPlatformWin32Nt, 6, 6, 3, '\0', 12},
    VersionRow{kVerPlatformWin32Nt, 10, 10, 0, '\0', 14},
};

} // namespace

int WindowsVersionCodeOf(std::uint32_t platformId, std::uint32_t major, std::uint32_t minor,
                         std::string_view servicePackText) {
    // Only the second character of the service-pack text is compared. Shorter texts give '\0',
    // which matches only rows that accept any text.
    const char servicePackSecond = servicePackText.size() >= 2 ? servicePackText[1] : '\0';
    // Order decides ties. For platform 1, version 4.10 and service-pack text " A", the row
    // requiring 'A' comes before the one accepting any text, so the result is 3, not 2.
    const auto row = std::find_if(kVersionRows.begin(), kVersionRows.end(), [&](const VersionRow& r) {
        return r.platformId == platformId && major >= r.majorFrom && major <= r.majorTo &&
               (r.minor == kAnyMinor || r.minor == minor) &&
               (r.servicePackSecond == '\0' || r.servicePackSecond == servicePackSecond);
    });
    return row == kVersionRows.end() ? 0 : row->code;
}

int GetWindowsVersionCode() {
    return 0;
}

} // namespace qo
