#pragma once

// What a stored form of a component says, apart from its syntax: the class, the component's name and the
// properties with their values. The text and XML forms translate images to and from their syntax; the
// object side captures an image from an object and loads one into it. Loading checks and converts every
// value first and changes the object only when all of them fit.

#include "common/byte_array.h"
#include "common/property_table.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qo {

// A bare name: True, False, or an enumeration member.
struct TIdentifier {
    std::string name;
};

// Text of a form that does not say what kind of value it is (the XML form); the property decides.
struct TRawText {
    std::string text;
};

struct TImageProperty;
using TImageItem = std::vector<TImageProperty>;

// The items of a collection, each its list of properties.
struct TImageItems {
    std::vector<TImageItem> items;
};

using TImageValue = std::variant<std::int64_t, double, std::string, TIdentifier, TBytes, TRawText, TImageItems>;

struct TImageProperty {
    std::string name;
    TImageValue value;
};

struct TComponentImage {
    std::string className;
    std::string name;
    std::vector<TImageProperty> properties;
};

// The most items one stored collection may hold. The objects stored here hold a few dozen (the blocks of a
// signature) to some thousands (its points); without a limit, a few kilobytes of compressed input could claim
// millions of items. The readers of both forms refuse a collection with more while they read it, the XML form's
// before its parser builds a tree.
inline constexpr std::size_t kMaxCollectionItems = 65536;
// Whether a collection that holds itemsRead items may take one more.
constexpr bool HasRoomForItem(std::size_t itemsRead) {
    return itemsRead < kMaxCollectionItems;
}
// Raises QOException naming the collection, its name cut to a readable length: it holds the most items it may.
[[noreturn]] void RaiseTooManyItems(std::string_view collection);
// Raises QOException naming the collection when it already holds the most items it may.
inline void CheckRoomForItem(std::string_view collection, std::size_t itemsRead) {
    if (!HasRoomForItem(itemsRead)) {
        RaiseTooManyItems(collection);
    }
}

// Every stored property of the object (rows whose default or predicate says so are left out), in table
// order. An enumeration whose value names no member is left out, and a floating value that is no finite
// number raises QOException: no form could carry it.
std::vector<TImageProperty> CaptureProperties(const TPersistent& object);

// Values checked against the rows of an object's table, ready to be set.
struct TResolvedProperty {
    const TPropertyRow* row = nullptr;
    TPropertyValue value;                              // scalars
    std::vector<std::vector<TResolvedProperty>> items; // collections
};

// Checks the image's properties against a class's table; nothing is changed. An unknown
// property, a value of the wrong kind or out of the property's range raises QOException naming it; an
// enumeration value that names no member is left out, so that the property keeps its value.
std::vector<TResolvedProperty> ResolveProperties(std::span<const TImageProperty> properties,
                                                 const TPropertyTable& table);
// Sets resolved values in their order; a collection is cleared and refilled with the stored items.
void ApplyProperties(std::span<const TResolvedProperty> properties, TPersistent& object);

// A floating value as both forms write it: the shortest text that reads back to the same number, with a
// decimal point or an exponent so that it reads back as floating.
std::string FloatingToText(double value);

} // namespace qo
