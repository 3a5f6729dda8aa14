#pragma once

#include "common/outside_text.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace qo {

// A service writes what it likes into a fault string or a status text. Labels, message boxes and log lines
// carry at most this much of it.
inline constexpr std::size_t kServiceTextLimit = 4 * 1024;
// A whole SOAP message in the log: enough for the requests and the usual answers, not a flood.
inline constexpr std::size_t kServiceMessageLogLimit = 16 * 1024;

// A service's text as labels, message boxes and log lines carry it: cut at kServiceTextLimit, with the mark.
inline std::string CutServiceText(std::string_view text) {
    return CutOutsideText(text, kServiceTextLimit);
}

} // namespace qo
