#pragma once

#include "common/enum_names.h"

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

// The stored form is the member name.
template <> struct EnumNameTable<TProxyAuthentication> {
    static constexpr std::string_view Names[] = {"paNone", "paBasic", "paDigest", "paNTLM"};
};

} // namespace qo
