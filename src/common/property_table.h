#pragma once

// Published properties for C++ classes. Each class that the serialisable forms carry declares a table of
// its properties, one row per property: the name, the kind (taken from the C++ type) and how to read and
// write it. A row is one line:
//
//   const qo::TPropertyTable& TSettingOptions::ClassProperties() {
//       static constexpr qo::TPropertyRow kRows[] = {
//           QO_PROPERTY(TSettingOptions, HTTP_SOCKET_TIMEOUT),               // GetX / SetX, an integer
//           QO_PROPERTY(TSettingOptions, PROXY_AUTHENTICATION),              // an enumeration
//           QO_PROPERTY(TSettingOptions, GENERAL_LANGUAGE, kLanguageTypeNames), // with names given
//           qo::Property<&TPenPoint::raw_x>("raw_x").Default(0),             // a data member
//       };
//       static const qo::TPropertyTable table("TSettingOptions", kRows);
//       return table;
//   }
//
// Kinds follow from the C++ type: bool is a Boolean, other integral types integers, floating types
// floating values, std::string texts (UTF-8), TBytes binaries, enumerations enumerations (named by their
// EnumNameTable, or by names given to the row), and a TCollection member a collection of items with
// tables of their own.

#include "common/byte_array.h"
#include "common/enum_names.h"
#include "common/qo_exception.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace qo {

class TPropertyTable;
class TCollection;

// An object with published properties.
class TPersistent {
public:
    virtual ~TPersistent() = default;
    // The table of the object's class (a derived class answers its own, which names its base's table).
    virtual const TPropertyTable& Properties() const = 0;
};

enum class TPropertyKind { pkInteger, pkBoolean, pkText, pkEnumeration, pkFloating, pkBinary, pkCollection };

// "integer", "Boolean", ...: the kind as an error text names it.
std::string_view PropertyKindText(TPropertyKind kind);

// A property value as rows hand it over: integers, Booleans (0 or 1) and enumerations (the member's
// ordinal) as numbers; floating values; texts; binaries. Collections are reached through the row instead.
using TPropertyValue = std::variant<std::int64_t, double, std::string, TBytes>;

struct TPropertyRow {
    std::string_view name;
    TPropertyKind kind = TPropertyKind::pkInteger;
    TPropertyValue (*get)(const TPersistent&) = nullptr;
    void (*set)(TPersistent&, const TPropertyValue&) = nullptr;
    const TCollection& (*collection)(const TPersistent&) = nullptr;
    TCollection& (*mutableCollection)(TPersistent&) = nullptr;
    const TPropertyTable& (*itemProperties)() = nullptr; // the table of a collection's items
    std::span<const std::string_view> members;           // enumeration member names by ordinal
    std::int64_t minimum = 0;                            // integer range of the C++ type
    std::int64_t maximum = 0;
    bool (*storedWhen)(const TPersistent&) = nullptr;
    bool hasDefault = false;
    std::int64_t defaultOrdinal = 0;
    double defaultFloating = 0;
    std::string_view defaultText;

    // A property at its declared default is not written (as the platform's streaming does). A default
    // text or binary means: not written when it equals the text (for a binary: when empty).
    template <class V> constexpr TPropertyRow Default(V value) const;
    // Written only while the object's predicate (a const member function answering bool) holds.
    template <auto Predicate> constexpr TPropertyRow StoredWhen() const;

    bool IsStored(const TPersistent& object) const;
};

// The rows of a class, after the rows of the class it derives from. The rows must outlive the table (a
// static constexpr array, as above). Two rows of one name raise QOException when the table is built.
class TPropertyTable {
public:
    TPropertyTable(std::string_view className, std::span<const TPropertyRow> rows,
                   const TPropertyTable* inherited = nullptr);

    const std::string& ClassName() const { return className_; }
    // Every row, inherited ones first, each in its order of declaration: the order of the stored forms.
    std::span<const TPropertyRow* const> Rows() const { return rows_; }
    // The row of a name compared without regard to case, as the stored forms name properties; null if none.
    const TPropertyRow* Find(std::string_view name) const;

private:
    std::string className_;
    std::vector<const TPropertyRow*> rows_;
};

// An item of a collection property: an object with a table of its own.
class TCollectionItem : public TPersistent {};

// A list of items owned by the object whose property it is. Loading clears it and adds the stored items.
class TCollection {
public:
    virtual ~TCollection() = default;
    virtual std::size_t Count() const = 0;
    virtual const TCollectionItem& ItemAt(std::size_t index) const = 0;
    virtual TCollectionItem& AddItem() = 0;
    virtual void Clear() = 0;
};

// A collection of one item class, which must be default-constructible and have a static ClassProperties().
// A collection property is a TTypedCollection (or a class derived from one, e.g. to wipe items on Clear).
template <class TItem> class TTypedCollection : public TCollection {
public:
    using ItemType = TItem;

    TItem& Add() { return *items_.emplace_back(std::make_unique<TItem>()); }
    TItem& Items(std::size_t index) { return *items_.at(index); }
    const TItem& Items(std::size_t index) const { return *items_.at(index); }

    std::size_t Count() const override { return items_.size(); }
    const TCollectionItem& ItemAt(std::size_t index) const override { return Items(index); }
    TCollectionItem& AddItem() override { return Add(); }
    void Clear() override { items_.clear(); }

protected:
    std::vector<std::unique_ptr<TItem>> items_;
};

namespace property_detail {

template <class> inline constexpr bool kUnsupported = false;

template <class M> struct TGetter {
    static_assert(kUnsupported<M>, "a getter is a const member function without arguments");
};
template <class T, class R> struct TGetter<R (T::*)() const> {
    using Class = T;
    using Value = std::remove_cvref_t<R>;
};
template <class T, class R> struct TGetter<R (T::*)() const noexcept> : TGetter<R (T::*)() const> {};

template <class M> struct TSetter {
    static_assert(kUnsupported<M>, "a setter is a non-const member function with one argument");
};
template <class T, class R, class A> struct TSetter<R (T::*)(A)> {
    using Class = T;
    using Value = std::remove_cvref_t<A>;
};
template <class T, class R, class A> struct TSetter<R (T::*)(A) noexcept> : TSetter<R (T::*)(A)> {};

template <class M> struct TField { static_assert(kUnsupported<M>, "a field property names a data member"); };
template <class T, class V> struct TField<V T::*> {
    using Class = T;
    using Value = V;
};

template <class V> struct TCollectionMember : std::false_type {};
template <class C>
requires std::is_base_of_v<TCollection, C>
struct TCollectionMember<C> : std::true_type {
    using Collection = C;
    static const C& Get(const C& member) { return member; }
    static C& Get(C& member) { return member; }
};
template <class C>
requires std::is_base_of_v<TCollection, C>
struct TCollectionMember<std::unique_ptr<C>> : std::true_type {
    using Collection = C;
    static const C& Get(const std::unique_ptr<C>& member) { return *member; }
    static C& Get(std::unique_ptr<C>& member) { return *member; }
};

template <class V> constexpr TPropertyKind KindOf() {
    if constexpr (std::is_same_v<V, bool>) {
        return TPropertyKind::pkBoolean;
    } else if constexpr (std::is_enum_v<V>) {
        return TPropertyKind::pkEnumeration;
    } else if constexpr (std::is_integral_v<V>) {
        return TPropertyKind::pkInteger;
    } else if constexpr (std::is_floating_point_v<V>) {
        return TPropertyKind::pkFloating;
    } else if constexpr (std::is_same_v<V, std::string>) {
        return TPropertyKind::pkText;
    } else if constexpr (std::is_same_v<V, TBytes>) {
        return TPropertyKind::pkBinary;
    } else {
        static_assert(kUnsupported<V>, "a property is bool, integral, floating, std::string, TBytes, an "
                                       "enumeration or a TCollection");
    }
}

// The names of an enumeration's members from its EnumNameTable; none for other types.
template <class V> constexpr std::span<const std::string_view> MemberNames() {
    if constexpr (std::is_enum_v<V>) {
        static_assert(NamedEnum<V>, "an enumeration property needs an EnumNameTable or member names of its own");
        return EnumNameTable<V>::Names;
    } else {
        return {};
    }
}

template <class V> TPropertyValue ToValue(const V& value) {
    if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
        return static_cast<std::int64_t>(value);
    } else if constexpr (std::is_floating_point_v<V>) {
        return static_cast<double>(value);
    } else {
        return value;
    }
}

// The value has been checked against the row (kind and range) before it gets here.
template <class V> V FromValue(const TPropertyValue& value) {
    if constexpr (std::is_same_v<V, bool>) {
        return std::get<std::int64_t>(value) != 0;
    } else if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
        return static_cast<V>(std::get<std::int64_t>(value));
    } else if constexpr (std::is_floating_point_v<V>) {
        return static_cast<V>(std::get<double>(value));
    } else {
        return std::get<V>(value);
    }
}

template <class V> constexpr TPropertyRow ScalarRow(std::string_view name) {
    TPropertyRow row;
    row.name = name;
    row.kind = KindOf<V>();
    if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) {
        row.minimum = static_cast<std::int64_t>(std::numeric_limits<V>::min());
        row.maximum = std::in_range<std::int64_t>(std::numeric_limits<V>::max())
                          ? static_cast<std::int64_t>(std::numeric_limits<V>::max())
                          : std::numeric_limits<std::int64_t>::max();
    }
    return row;
}

template <auto Getter, auto Setter> constexpr TPropertyRow AccessorRow(std::string_view name) {
    using G = TGetter<decltype(Getter)>;
    using S = TSetter<decltype(Setter)>;
    using V = typename G::Value;
    static_assert(std::is_same_v<V, typename S::Value>, "the getter and the setter of a property differ in type");
    TPropertyRow row = ScalarRow<V>(name);
    row.get = [](const TPersistent& object) {
        return ToValue<V>((static_cast<const typename G::Class&>(object).*Getter)());
    };
    row.set = [](TPersistent& object, const TPropertyValue& value) {
        (static_cast<typename S::Class&>(object).*Setter)(FromValue<V>(value));
    };
    return row;
}

template <auto Field> constexpr TPropertyRow FieldRow(std::string_view name) {
    using F = TField<decltype(Field)>;
    using T = typename F::Class;
    using V = typename F::Value;
    if constexpr (TCollectionMember<V>::value) {
        TPropertyRow row;
        row.name = name;
        row.kind = TPropertyKind::pkCollection;
        row.collection = [](const TPersistent& object) -> const TCollection& {
            return TCollectionMember<V>::Get(static_cast<const T&>(object).*Field);
        };
        row.mutableCollection = [](TPersistent& object) -> TCollection& {
            return TCollectionMember<V>::Get(static_cast<T&>(object).*Field);
        };
        row.itemProperties = []() -> const TPropertyTable& {
            return TCollectionMember<V>::Collection::ItemType::ClassProperties();
        };
        return row;
    } else {
        TPropertyRow row = ScalarRow<V>(name);
        row.get = [](const TPersistent& object) {
            return ToValue<V>(static_cast<const T&>(object).*Field);
        };
        row.set = [](TPersistent& object, const TPropertyValue& value) {
            static_cast<T&>(object).*Field = FromValue<V>(value);
        };
        return row;
    }
}

} // namespace property_detail

// A property read and written by two member functions: `R Get() const` and `void Set(A)`. An enumeration
// takes its member names from its EnumNameTable (common/enum_names.h).
template <auto Getter, auto Setter> constexpr TPropertyRow Property(std::string_view name) {
    TPropertyRow row = property_detail::AccessorRow<Getter, Setter>(name);
    row.members = property_detail::MemberNames<typename property_detail::TGetter<decltype(Getter)>::Value>();
    return row;
}

// An enumeration property with member names of its own; members[i] names ordinal i.
template <auto Getter, auto Setter>
constexpr TPropertyRow Property(std::string_view name, std::span<const std::string_view> members) {
    static_assert(std::is_enum_v<typename property_detail::TGetter<decltype(Getter)>::Value>,
                  "member names belong to an enumeration property");
    TPropertyRow row = property_detail::AccessorRow<Getter, Setter>(name);
    row.members = members;
    return row;
}

// A property that is a data member (a scalar, or a collection held directly or by std::unique_ptr).
template <auto Field> constexpr TPropertyRow Property(std::string_view name) {
    TPropertyRow row = property_detail::FieldRow<Field>(name);
    row.members = property_detail::MemberNames<typename property_detail::TField<decltype(Field)>::Value>();
    return row;
}

// An enumeration property that is a data member.
template <auto Field>
constexpr TPropertyRow Property(std::string_view name, std::span<const std::string_view> members) {
    static_assert(std::is_enum_v<typename property_detail::TField<decltype(Field)>::Value>,
                  "member names belong to an enumeration property");
    TPropertyRow row = property_detail::FieldRow<Field>(name);
    row.members = members;
    return row;
}

template <class V> constexpr TPropertyRow TPropertyRow::Default(V value) const {
    TPropertyRow row = *this;
    row.hasDefault = true;
    const bool ordinalKind =
        kind == TPropertyKind::pkInteger || kind == TPropertyKind::pkBoolean || kind == TPropertyKind::pkEnumeration;
    if constexpr (std::is_integral_v<V> || std::is_enum_v<V>) {
        if (ordinalKind) {
            row.defaultOrdinal = static_cast<std::int64_t>(value);
        } else if (kind == TPropertyKind::pkFloating) {
            row.defaultFloating = static_cast<double>(value);
        } else {
            throw QOException("A number is no default of a text, binary or collection property");
        }
    } else if constexpr (std::is_floating_point_v<V>) {
        if (kind != TPropertyKind::pkFloating) {
            throw QOException("A floating default belongs to a floating property");
        }
        row.defaultFloating = value;
    } else {
        row.defaultText = std::string_view(value);
        if (kind != TPropertyKind::pkText && !(kind == TPropertyKind::pkBinary && row.defaultText.empty())) {
            throw QOException("A text default belongs to a text property, an empty one also to a binary");
        }
    }
    return row;
}

template <auto Predicate> constexpr TPropertyRow TPropertyRow::StoredWhen() const {
    using P = property_detail::TGetter<decltype(Predicate)>;
    static_assert(std::is_same_v<typename P::Value, bool>, "a stored-when predicate answers bool");
    TPropertyRow row = *this;
    row.storedWhen = [](const TPersistent& object) {
        return (static_cast<const typename P::Class&>(object).*Predicate)();
    };
    return row;
}

} // namespace qo

// The row of a property named Name, read by Class::GetName and written by Class::SetName, as the settings
// object's accessors are named; member names of an enumeration may follow.
#define QO_PROPERTY(Class, Name, ...)                                                                                  \
    ::qo::Property<&Class::Get##Name, &Class::Set##Name>(#Name __VA_OPT__(, ) __VA_ARGS__)
