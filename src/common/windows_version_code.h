#pragma once

#include <cstdint>
#include <string_view>

namespace qo {

// Platform ids of the Windows version record.
inline constexpr std::uint32_t kVerPlatformWin32Windows = 1; // Windows 95, 98 and Me
inline constexpr std::uint32_t kVerPlatformWin32Nt = 2;

// The small code of a Windows version: 1 Windows 95, 2 Windows 98, 3 Windows 98 SE (service-pack text with
// "A" as its second character), 5 Me, 4 NT 4 and older, 6 2000, 7 XP, 9 Server 2003, 8 Vista, 10 Windows 7
// (NT 6.1), 11 Windows 8, 12 Windows 8.1, 14 Windows 10 and later releases of NT 10.0; 0 for any other.
// Callers compare it (greater than 7 means Vista or later; 10 means Windows 7).
int WindowsVersionCodeOf(std::uint32_t platformId, std::uint32_t major, std::uint32_t minor,
                         std::string_view servicePackText);

// The code of the running Windows version: always 0 here, since the program does not run on Windows.
int GetWindowsVersionCode();

} // namespace qo
