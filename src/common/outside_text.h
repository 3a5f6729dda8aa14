#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qo {

// Text from outside (a service's fault string or status text, a remote client's result) is written into
// labels, message boxes and log lines only up to a limit: the text as it stands when it fits; otherwise its
// first bytes up to a character boundary and a mark that tells how many bytes were left out.
std::string CutOutsideText(std::string_view text, std::size_t limit);

} // namespace qo
