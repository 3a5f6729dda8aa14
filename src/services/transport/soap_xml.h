#pragma once

#include "common/enum_names.h"
#include "common/qo_exception.h"
#include "services/transport/soap_date_time.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

// The SOAP types of a port are plain structs that carry a table of their fields: element name, member and,
// for arrays, the array form. One writer and one reader walk the tables:
//
//   struct Holder {
//       std::string name;                 // always sent
//       std::optional<int> count;         // "specified": sent only when set
//       std::optional<Child> child;       // nested objects are optional
//       std::vector<std::string> tags;    // inline array: one element per item, no wrapper
//       std::vector<Child> items;         // default array form
//       static constexpr auto SoapFields() {
//           return std::tuple{SoapField("name", &Holder::name), SoapField("count", &Holder::count),
//                             SoapField("child", &Holder::child), SoapField("tags", &Holder::tags),
//                             SoapField("items", &Holder::items, SoapArrayForm::Wrapped)};
//       }
//   };
//
// Values: std::string (text), bool ("true"/"false"), integers, TSoapBinary (base64Binary), TSoapDateTime
// (xs:dateTime), enumerations with an EnumNameTable (their member names), nested structs, std::optional and
// std::vector of those. An optional enumeration or date-time whose text is no member or no date-time reads
// as absent, with a log line: a service may send values this program does not know.
//
// A struct that declares `static constexpr bool SoapReadLeniently = true;` is read member by member: a
// member whose text is not of its form reads as its default value, with a log line, and the rest of the
// struct is still read (for answers whose members the program mostly does not use).
namespace qo {

// Inline: each item is an element named after the member, repeated. Wrapped: the runtime's default form,
// written as one element named after the member holding one element per item, named "item" unless the
// field names its items otherwise; read as such a wrapper (items of any name) or as repeated elements.
enum class SoapArrayForm : std::uint8_t { Inline, Wrapped };

inline constexpr std::string_view kSoapDefaultItemName = "item";

template <typename S, typename M> struct SoapFieldInfo {
    std::string_view Name;
    M S::*Member;
    SoapArrayForm Form;
    std::string_view ItemName;
    // An unset optional goes as an empty element with xsi:nil="true" instead of being left out.
    bool Nillable = false;
};

template <typename S, typename M>
constexpr SoapFieldInfo<S, M> SoapField(std::string_view name, M S::*member, SoapArrayForm form = SoapArrayForm::Inline,
                                        std::string_view itemName = kSoapDefaultItemName) {
    return {name, member, form, itemName};
}

// An optional member that the service's schema declares nillable: while unset it is written as a nil
// element. The reader takes a nil element as absent whatever the field.
template <typename S, typename T>
constexpr SoapFieldInfo<S, std::optional<T>> SoapNillableField(std::string_view name, std::optional<T> S::*member) {
    return {name, member, SoapArrayForm::Inline, kSoapDefaultItemName, true};
}

// Bytes that travel as base64Binary.
struct TSoapBinary {
    std::string Bytes;
    bool operator==(const TSoapBinary&) const = default;
};

template <typename T>
concept SoapStruct = requires {
    T::SoapFields();
};

template <typename T>
concept SoapLenientStruct = SoapStruct<T> && requires {
    requires T::SoapReadLeniently;
};

template <typename T> struct IsSoapVector : std::false_type {};
template <typename T> struct IsSoapVector<std::vector<T>> : std::true_type {};
template <typename T> struct IsSoapOptional : std::false_type {};
template <typename T> struct IsSoapOptional<std::optional<T>> : std::true_type {};

// ---- writing

// Appends the text of the element with "&", "<", ">" and '"' as entities, and CR as a character reference
// (so that it survives a reader's line-end handling). A text that XML 1.0 cannot carry (bytes that are no
// UTF-8, a control character other than tab, LF and CR, U+FFFE or U+FFFF) raises QOException naming the
// element: a strict server would refuse the whole request.
void AppendSoapText(std::string& out, std::string_view text, std::string_view elementName);
std::string SoapIntegerText(long long value);
std::string SoapBase64(std::string_view bytes);

template <typename T>
void WriteSoapElement(std::string& out, std::string_view name, const T& value, std::string_view attributes = {},
                      SoapArrayForm form = SoapArrayForm::Inline, std::string_view itemName = kSoapDefaultItemName);

namespace soap_detail {

inline void Open(std::string& out, std::string_view name, std::string_view attributes) {
    out += '<';
    out += name;
    out += attributes;
    out += '>';
}
inline void Close(std::string& out, std::string_view name) {
    out += "</";
    out += name;
    out += '>';
}

template <typename S, typename M> void WriteField(std::string& out, const S& value, const SoapFieldInfo<S, M>& field) {
    const M& member = value.*(field.Member);
    if constexpr (IsSoapOptional<M>::value) {
        if (field.Nillable && !member) {
            out += '<';
            out += field.Name;
            out += " xsi:nil=\"true\"/>";
            return;
        }
    }
    WriteSoapElement(out, field.Name, member, {}, field.Form, field.ItemName);
}

template <typename T> void WriteContent(std::string& out, std::string_view name, const T& value) {
    if constexpr (std::is_same_v<T, std::string>) {
        AppendSoapText(out, value, name);
    } else if constexpr (std::is_same_v<T, bool>) {
        out += value ? "true" : "false";
    } else if constexpr (std::is_same_v<T, TSoapBinary>) {
        out += SoapBase64(value.Bytes);
    } else if constexpr (std::is_same_v<T, TSoapDateTime>) {
        out += FormatSoapDateTime(value);
    } else if constexpr (std::is_enum_v<T>) {
        AppendSoapText(out, EnumToName(value), name);
    } else if constexpr (std::is_integral_v<T>) {
        out += SoapIntegerText(static_cast<long long>(value));
    } else if constexpr (SoapStruct<T>) {
        std::apply([&](const auto&... field) { (WriteField(out, value, field), ...); }, T::SoapFields());
    } else {
        static_assert(sizeof(T) == 0, "no SOAP form for this type");
    }
}

} // namespace soap_detail

template <typename T>
void WriteSoapElement(std::string& out, std::string_view name, const T& value, std::string_view attributes,
                      SoapArrayForm form, std::string_view itemName) {
    if constexpr (IsSoapOptional<T>::value) {
        if (value) {
            WriteSoapElement(out, name, *value, attributes, form, itemName);
        }
    } else if constexpr (IsSoapVector<T>::value) {
        if (form == SoapArrayForm::Inline) {
            for (const auto& item : value) {
                WriteSoapElement(out, name, item, attributes);
            }
        } else {
            soap_detail::Open(out, name, attributes);
            for (const auto& item : value) {
                WriteSoapElement(out, itemName, item);
            }
            soap_detail::Close(out, name);
        }
    } else {
        soap_detail::Open(out, name, attributes);
        soap_detail::WriteContent(out, name, value);
        soap_detail::Close(out, name);
    }
}

// ---- reading

// The name without its prefix.
std::string_view SoapLocalName(const pugi::xml_node& node);
// xsi:nil="true" (any prefix): the element counts as absent.
bool SoapIsNil(const pugi::xml_node& node);
// The element's text (entities resolved); raises QOException naming the element for a value that is not of
// the expected form.
std::string SoapElementText(const pugi::xml_node& node);
bool SoapReadBool(const pugi::xml_node& node);
long long SoapReadInteger(const pugi::xml_node& node, long long minimum, long long maximum);
std::string SoapReadBinary(const pugi::xml_node& node);
int SoapReadEnum(const pugi::xml_node& node, std::span<const std::string_view> names);
TSoapDateTime SoapReadDateTime(const pugi::xml_node& node);
// The member's index, or the date-time; nothing (and a program-log line naming the element) for a text that
// is neither.
std::optional<int> SoapReadKnownEnum(const pugi::xml_node& node, std::span<const std::string_view> names);
std::optional<TSoapDateTime> SoapReadKnownDateTime(const pugi::xml_node& node);
// The child elements of that local name that are not nil, in document order.
std::vector<pugi::xml_node> SoapChildren(const pugi::xml_node& node, std::string_view localName);
// The program-log line of a member that a lenient struct reads as its default.
void LogLenientMember(const pugi::xml_node& parent, std::string_view name, const QOException& failure);

template <typename T> void ReadSoapValue(const pugi::xml_node& node, T& value);

namespace soap_detail {

// A default-form array element is a wrapper when its element children share one name that is no field of
// the item type (for items that are structs), or when it has element children at all (for other items);
// an element with neither children nor text is an empty wrapper.
template <typename T> bool IsWrapper(const pugi::xml_node& element) {
    std::string_view itemName;
    bool any = false;
    for (const pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element) {
            continue;
        }
        if (any && SoapLocalName(child) != itemName) {
            return false;
        }
        itemName = SoapLocalName(child);
        any = true;
    }
    if (!any) {
        // An empty element is an empty wrapper, not one empty item.
        return SoapElementText(element).find_first_not_of(" \t\r\n") == std::string::npos;
    }
    if constexpr (SoapStruct<T>) {
        bool isField = false;
        std::apply([&](const auto&... field) { ((isField = isField || field.Name == itemName), ...); },
                   T::SoapFields());
        return !isField;
    }
    return true;
}

template <typename M>
void ReadMember(const pugi::xml_node& parent, std::string_view name, SoapArrayForm form, M& member) {
    if constexpr (IsSoapVector<M>::value) {
        using Item = typename M::value_type;
        member.clear();
        const std::vector<pugi::xml_node> elements = SoapChildren(parent, name);
        if (form == SoapArrayForm::Wrapped && elements.size() == 1 && IsWrapper<Item>(elements.front())) {
            for (const pugi::xml_node child : elements.front().children()) {
                if (child.type() == pugi::node_element && !SoapIsNil(child)) {
                    ReadSoapValue(child, member.emplace_back());
                }
            }
            return;
        }
        for (const pugi::xml_node& element : elements) {
            ReadSoapValue(element, member.emplace_back());
        }
    } else {
        const std::vector<pugi::xml_node> elements = SoapChildren(parent, name);
        if (elements.empty()) {
            member = M{};
            return;
        }
        ReadSoapValue(elements.front(), member);
    }
}

template <typename S, typename Field>
void ReadMemberLeniently(const pugi::xml_node& parent, const Field& field, S& value) {
    auto& member = value.*(field.Member);
    try {
        ReadMember(parent, field.Name, field.Form, member);
    } catch (const QOException& e) {
        member = std::remove_reference_t<decltype(member)>{};
        LogLenientMember(parent, field.Name, e);
    }
}

} // namespace soap_detail

// Reads the struct's members as a lenient struct does, whatever the struct declares.
template <typename T> void ReadSoapMembersLeniently(const pugi::xml_node& node, T& value) {
    std::apply([&](const auto&... field) { (soap_detail::ReadMemberLeniently(node, field, value), ...); },
               T::SoapFields());
}

template <typename T> void ReadSoapValue(const pugi::xml_node& node, T& value) {
    if constexpr (IsSoapOptional<T>::value) {
        using Item = typename T::value_type;
        if constexpr (std::is_enum_v<Item>) {
            const std::optional<int> index = SoapReadKnownEnum(node, EnumNameTable<Item>::Names);
            value = index ? std::optional<Item>(static_cast<Item>(*index)) : std::nullopt;
        } else if constexpr (std::is_same_v<Item, TSoapDateTime>) {
            value = SoapReadKnownDateTime(node);
        } else {
            ReadSoapValue(node, value.emplace());
        }
    } else if constexpr (std::is_same_v<T, std::string>) {
        value = SoapElementText(node);
    } else if constexpr (std::is_same_v<T, bool>) {
        value = SoapReadBool(node);
    } else if constexpr (std::is_same_v<T, TSoapBinary>) {
        value.Bytes = SoapReadBinary(node);
    } else if constexpr (std::is_same_v<T, TSoapDateTime>) {
        value = SoapReadDateTime(node);
    } else if constexpr (std::is_enum_v<T>) {
        value = static_cast<T>(SoapReadEnum(node, EnumNameTable<T>::Names));
    } else if constexpr (std::is_integral_v<T>) {
        value = static_cast<T>(SoapReadInteger(node, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    } else if constexpr (SoapLenientStruct<T>) {
        ReadSoapMembersLeniently(node, value);
    } else if constexpr (SoapStruct<T>) {
        std::apply(
            [&](const auto&... field) {
                (soap_detail::ReadMember(node, field.Name, field.Form, value.*(field.Member)), ...);
            },
            T::SoapFields());
    } else {
        static_assert(sizeof(T) == 0, "no SOAP form for this type");
    }
}

} // namespace qo
