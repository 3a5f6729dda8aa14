#pragma once

#include "common/enum_names.h"

#include <string_view>

namespace qo {

// How the reader dialog finds devices: PC/SC readers, or the slots of one maker's PKCS#11 middleware.
// A stored name that matches no member reads as -1, which is no member.
enum TCardReaderType : int {
    crPCSC_WIN = 0,
    crPKCS11_BIT4ID = 1,
    crPKCS11_INCARD = 2,
    crPKCS11_OBERTHUR = 3,
};

// The stored form of a reader kind is its member name.
template <> struct EnumNameTable<TCardReaderType> {
    static constexpr std::string_view Names[] = {
        "crPCSC_WIN",
        "crPKCS11_BIT4ID",
        "crPKCS11_INCARD",
        "crPKCS11_OBERTHUR",
    };
};

} // namespace qo
