#pragma once

#include <string>
#include <string_view>

namespace qo {

// The MD5 digest (RFC 1321) of the text's bytes as 32 lower-case hexadecimal digits. Used as a name (the
// per-program settings key, remembered message answers), never for security.
std::string MD5Hex(std::string_view text);

} // namespace qo
