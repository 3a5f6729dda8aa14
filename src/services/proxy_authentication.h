#pragma once

#include <array>
#include <string_view>

namespace qo {

// How the HTTP clients authenticate to the configured proxy. A stored name that matches no member reads
// as -1, which is no member.
enum TProxyAuthentication : int {
    paNone = 0,
    paBasic = 1,
    paDigest = 2,
    paNTLM = 3,
};

// The member names in member order; the stored form is the member name.
inline constexpr std::array<std::string_view, 4> kProxyAuthenticationNames{"paNone", "paBasic", "paDigest", "paNTLM"};

} // namespace qo
