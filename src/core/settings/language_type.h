#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qo {

// The user-interface language of the product family, one byte. A stored name that matches no member counts
// as no value (the locale's language is taken); a value outside the members is treated as Italian by every
// lookup.
enum TLanguageType : std::uint8_t {
    ltItalian = 0,
    ltEnglish = 1,
    ltFrench = 2,
    ltSpanish = 3,
    ltPortuguese = 4,
    ltGerman = 5,
};

// The member names in member order; the stored form of a language is its member name.
inline constexpr std::array<std::string_view, 6> kLanguageTypeNames{
    "ltItalian", "ltEnglish", "ltFrench", "ltSpanish", "ltPortuguese", "ltGerman",
};

} // namespace qo
