#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qo {

// A service writes what it likes into a fault string or a status text. Labels, message boxes and log lines
// carry at most this much of it.
inline constexpr std::size_t kServiceTextLimit = 4 * 1024;
// A whole SOAP message in the log: enough for the requests and the usual answers, not a flood.
inline constexpr std::size_t kServiceMessageLogLimit = 16 * 1024;

// The text as it stands when it fits the limit; otherwise its first bytes up to a character boundary and a
// mark that tells how many bytes were left out.
std::string CutServiceText(std::string_view text, std::size_t limit = kServiceTextLimit);

} // namespace qo
