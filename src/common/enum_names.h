#pragma once

#include <span>
#include <string_view>
#include <type_traits>

// Names of enumeration members, for every enumeration that is stored or shown by its member names
// ("ltItalian", "paBasic"). C++ keeps no member names at run time, so each such enumeration gets a table
// of its names in member order, the member with value 0 first:
//
//   enum class TLanguageType : std::uint8_t { ltItalian, ltEnglish };
//   template <> struct EnumNameTable<TLanguageType> {
//       static constexpr std::string_view Names[] = {"ltItalian", "ltEnglish"};
//   };
//
// The specialisation lives in namespace qo, next to the enumeration.
namespace qo {

template <typename E> struct EnumNameTable;

template <typename E>
concept NamedEnum = std::is_enum_v<E> && requires {
    std::span<const std::string_view>(EnumNameTable<E>::Names);
};

// The name at the value's place in the table; empty for a value outside it.
std::string_view EnumToName(std::span<const std::string_view> names, int value);

// The value of the name, compared without regard to the case of A-Z; -1 when no member has that name.
int NameToEnum(std::span<const std::string_view> names, std::string_view name);

template <NamedEnum E> std::string_view EnumToName(E value) {
    return EnumToName(EnumNameTable<E>::Names, static_cast<int>(value));
}

template <NamedEnum E> int NameToEnum(std::string_view name) {
    return NameToEnum(EnumNameTable<E>::Names, name);
}

} // namespace qo
