/*
 * Converts between a component's live properties and a syntax-free image of them.
 * CaptureProperties walks an object's property table in order and builds the image: booleans and
 * enumeration ordinals become bare names, and each collection item is captured recursively.
 * Loading takes two calls. ResolveProperties hands the image to a TResolver, which checks and
 * converts every value against the table rows and throws QOException without touching any object.
 * ApplyProperties then sets the resolved values. Each collection item gets its own resolver with a
 * longer place text, so that an error names where in the nesting it arose.
 */
#include "common/component_image.h"

#include "common/enum_names.h"
#include "common/hex_text.h"
#include "common/outside_text.h"
#include "common/qo_exception.h"
#include "common/text_utils.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace qo {

namespace {

// Reading matches stored names against these through SameText; capturing writes them in exactly
// this spelling.
constexpr std::string_view kTrue = "True";
constexpr std::string_view kFalse = "False";
// A refusal names the collection; a stored form may give it any length, a message shows this much of it.
constexpr std::size_t kShownCollectionNameLimit = 64;

// Accepts one optional leading '+', which from_chars alone would reject, and only when the whole
// trimmed text is an int64. So " +42 " gives 42, while "42x", an empty text or a value beyond the
// int64 range give none.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
    text = Trim(text);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Follows the same rules as ParseInteger for a double. It also refuses results that are not
// finite: "inf" and "nan", which from_chars reads, give none, and so does an out-of-range "1e999".
std::optional<double> ParseFloating(std::string_view text) {
    text = Trim(text);
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The kind of the found value as an error message names it. The value itself is never shown: stored objects
// carry personal data (pen points), and the reader cannot tell which values are.
std::string_view Describe(const TImageValue& value) {
    // There is one overload per alternative of TImageValue. std::visit does not compile if an
    // alternative has no overload, so a new value kind must get a wording here.
    struct Visitor {
        std::string_view operator()(std::int64_t) const { return "a number"; }
        std::string_view operator()(double) const { return "a floating number"; }
        std::string_view operator()(const std::string&) const { return "a text"; }
        std::string_view operator()(const TIdentifier&) const { return "a name"; }
        std::string_view operator()(const TBytes&) const { return "binary data"; }
        std::string_view operator()(const TRawText&) const { return "a text that reads as one"; }
        std::string_view operator()(const TImageItems&) const { return "a collection"; }
    };
    return std::visit(Visitor{}, value);
}

// The text of a bare name or of untyped text; none for other values.
std::optional<std::string_view> NameText(const TImageValue& value) {
    // Booleans and enumeration members come as identifiers from the text form and as raw text from
    // the XML form, so both are accepted. Raw text is trimmed; identifiers are used as they stand.
    if (const auto* id = std::get_if<TIdentifier>(&value)) {
        return id->name;
    }
    if (const auto* raw = std::get_if<TRawText>(&value)) {
        return Trim(raw->text);
    }
    return std::nullopt;
}

// Converts image properties into resolved ones against one property table. It only reads the table
// and changes no object, so a failure leaves the target as it was. It holds the table by
// reference, so the table must outlive the resolver.
class TResolver {
public:
    // The place is where the table's properties stand in the stored object: empty for the object's own, else
    // " in item N of \"Collection\"" for each collection around them, innermost first.
    TResolver(const TPropertyTable& table, std::string place) : table_(table), place_(std::move(place)) {}

    // Keeps the stored order, and a property that Resolve drops leaves no gap. The first failure
    // throws, and everything resolved so far is discarded.
    std::vector<TResolvedProperty> ResolveAll(std::span<const TImageProperty> properties) const {
        std::vector<TResolvedProperty> resolved;
        resolved.reserve(properties.size());
        for (const TImageProperty& property : properties) {
            if (auto one = Resolve(property)) {
                resolved.push_back(*std::move(one));
            }
        }
        return resolved;
    }

private:
    // Empty when the property is to be left out.
    std::optional<TResolvedProperty> Resolve(const TImageProperty& property) const {
        // An unknown name is an error rather than being skipped, so an image meant for another
        // class is refused as a whole.
        const TPropertyRow* row = table_.Find(property.name);
        if (row == nullptr) {
            throw QOException("The class " + table_.ClassName() + place_ + " has no property \"" + property.name +
                              "\"");
        }
        TResolvedProperty resolved;
        resolved.row = row;
        const TImageValue& value = property.value;
        // Every kind fills value except collections, which fill items. Only an enumeration with an
        // unknown member returns none, which leaves the property out.
        switch (row->kind) {
        case TPropertyKind::pkInteger:
            resolved.value = Integer(*row, value);
            break;
        case TPropertyKind::pkBoolean:
            resolved.value = Boolean(*row, value);
            break;
        case TPropertyKind::pkEnumeration: {
            const auto ordinal = Member(*row, value);
            if (!ordinal) {
                return std::nullopt;
            }
            resolved.value = *ordinal;
            break;
        }
        case TPropertyKind::pkFloating:
            resolved.value = Floating(*row, value);
            break;
        case TPropertyKind::pkText:
            resolved.value = Text(*row, value);
            break;
        case TPropertyKind::pkBinary:
            resolved.value = Binary(*row, value);
            break;
        case TPropertyKind::pkCollection:
            resolved.items = Items(*row, value);
            break;
        }
        return resolved;
    }

    // The property as an error message names it, with its place in the stored object.
    std::string Subject(const TPropertyRow& row) const {
        return "The property \"" + std::string(row.name) + "\" of " + table_.ClassName() + place_;
    }

    // Picks the article by kind: integer and enumeration properties take "an", all others "a".
    [[noreturn]] void RaiseWrongKind(const TPropertyRow& row, const TImageValue& value) const {
        throw QOException(
            Subject(row) + " takes " +
            (row.kind == TPropertyKind::pkInteger || row.kind == TPropertyKind::pkEnumeration ? "an " : "a ") +
            std::string(PropertyKindText(row.kind)) + " value, not " + std::string(Describe(value)));
    }

    // Takes a stored integer, or raw text parsed by ParseInteger; a floating value is the wrong
    // kind even when it is whole. The range is inclusive at both ends: with minimum 0 and maximum
    // 100, 100 passes and 101 throws.
    std::int64_t Integer(const TPropertyRow& row, const TImageValue& value) const {
        std::optional<std::int64_t> number;
        if (const auto* n = std::get_if<std::int64_t>(&value)) {
            number = *n;
        } else if (const auto* raw = std::get_if<TRawText>(&value)) {
            number = ParseInteger(raw->text);
        }
        if (!number) {
            RaiseWrongKind(row, value);
        }
        if (*number < row.minimum || *number > row.maximum) {
            throw QOException(Subject(row) + " takes integers from " + std::to_string(row.minimum) + " to " +
                              std::to_string(row.maximum) + "; the stored one is outside");
        }
        return *number;
    }

    // Only a name matching True or False is accepted, so the number 1 or a quoted text "True" is
    // refused.
    std::int64_t Boolean(const TPropertyRow& row, const TImageValue& value) const {
        const auto name = NameText(value);
        if (name && SameText(*name, kTrue)) {
            return 1;
        }
        if (name && SameText(*name, kFalse)) {
            return 0;
        }
        RaiseWrongKind(row, value);
    }

    // Only a bare name or raw text can name a member. NameToEnum answers below zero for a name
    // outside the list, and that case becomes none.
    std::optional<std::int64_t> Member(const TPropertyRow& row, const TImageValue& value) const {
        const auto name = NameText(value);
        if (!name) {
            RaiseWrongKind(row, value);
        }
        // A member that this program does not know (a newer or older member list): the property keeps
        // its value and the rest of the object loads.
        const int ordinal = NameToEnum(row.members, *name);
        return ordinal < 0 ? std::nullopt : std::optional<std::int64_t>(ordinal);
    }

    // An integer is widened to double, so "Scale = 2" in the text form loads into a floating
    // property. Raw text goes through ParseFloating, which refuses results that are not finite.
    double Floating(const TPropertyRow& row, const TImageValue& value) const {
        std::optional<double> number;
        if (const auto* d = std::get_if<double>(&value)) {
            number = *d;
        } else if (const auto* n = std::get_if<std::int64_t>(&value)) {
            number = static_cast<double>(*n);
        } else if (const auto* raw = std::get_if<TRawText>(&value)) {
            number = ParseFloating(raw->text);
        }
        if (!number) {
            RaiseWrongKind(row, value);
        }
        return *number;
    }

    // A bare identifier is refused here, so a text property written without quotes does not load.
    std::string Text(const TPropertyRow& row, const TImageValue& value) const {
        if (const auto* text = std::get_if<std::string>(&value)) {
            return *text;
        }
        if (const auto* raw = std::get_if<TRawText>(&value)) {
            return raw->text;
        }
        RaiseWrongKind(row, value);
    }

    // Raw text must decode through HexToBytes; if that yields nothing, the value is refused like
    // any other wrong kind.
    TBytes Binary(const TPropertyRow& row, const TImageValue& value) const {
        if (const auto* bytes = std::get_if<TBytes>(&value)) {
            return *bytes;
        }
        if (const auto* raw = std::get_if<TRawText>(&value)) {
            if (auto bytes = HexToBytes(raw->text)) {
                return *std::move(bytes);
            }
        }
        RaiseWrongKind(row, value);
    }

    // Each item is resolved against the row's item table, with the item's one-based number put in
    // front of the outer place. For example, item 3 of "Points" inside item 1 of "Blocks" gives
    // the place " in item 3 of "Points" in item 1 of "Blocks"".
    std::vector<std::vector<TResolvedProperty>> Items(const TPropertyRow& row, const TImageValue& value) const {
        const auto* items = std::get_if<TImageItems>(&value);
        if (items == nullptr) {
            // An element without items in the XML form is an empty collection.
            const auto* raw = std::get_if<TRawText>(&value);
            // Only blank raw text counts as an empty collection. Any other value that is not a
            // collection, including an empty quoted text, is the wrong kind.
            if (raw == nullptr || !Trim(raw->text).empty()) {
                RaiseWrongKind(row, value);
            }
            return {};
        }
        std::vector<std::vector<TResolvedProperty>> resolved;
        resolved.reserve(items->items.size());
        for (std::size_t i = 0; i < items->items.size(); ++i) {
            const TResolver itemResolver(row.itemProperties(), " in item " + std::to_string(i + 1) + " of \"" +
                                                                   std::string(row.name) + "\"" + place_);
            resolved.push_back(itemResolver.ResolveAll(items->items[i]));
        }
        return resolved;
    }

    const TPropertyTable& table_;
    std::string place_;
};

} // namespace

// The name comes from input and may have any length, so it is cut to kShownCollectionNameLimit
// before it goes into the message.
void RaiseTooManyItems(std::string_view collection) {
    throw QOException("The collection \"" + CutOutsideText(collection, kShownCollectionNameLimit) +
                      "\" holds more than " + std::to_string(kMaxCollectionItems) + " items; refused");
}

// Rows whose IsStored answers false are skipped entirely. A collection is stored even when empty,
// and each item is captured through its own table.
std::vector<TImageProperty> CaptureProperties(const TPersistent& object) {
    std::vector<TImageProperty> properties;
    for (const TPropertyRow* row : object.Properties().Rows()) {
        if (!row->IsStored(object)) {
            continue;
        }
        TImageProperty property{std::string(row->name), {}};
        if (row->kind == TPropertyKind::pkCollection) {
            const TCollection& collection = row->collection(object);
            TImageItems items;
            items.items.reserve(collection.Count());
            for (std::size_t i = 0; i < collection.Count(); ++i) {
                items.items.push_back(CaptureProperties(collection.ItemAt(i)));
            }
            property.value = std::move(items);
            properties.push_back(std::move(property));
            continue;
        }
        TPropertyValue value = row->get(object);
        switch (row->kind) {
        case TPropertyKind::pkBoolean:
            // Any nonzero stored value is written as True.
            property.value = TIdentifier{std::string(std::get<std::int64_t>(value) != 0 ? kTrue : kFalse)};
            break;
        case TPropertyKind::pkEnumeration: {
            const std::int64_t ordinal = std::get<std::int64_t>(value);
            // in_range keeps an ordinal that does not fit an int from wrapping into a valid index.
            // For example, 2^32 + 1 would otherwise become 1 and name the wrong member.
            const std::string_view member =
                std::in_range<int>(ordinal) ? EnumToName(row->members, static_cast<int>(ordinal)) : std::string_view();
            if (member.empty()) {
                continue; // a value outside the member list has no name to be stored under
            }
            property.value = TIdentifier{std::string(member)};
            break;
        }
        case TPropertyKind::pkFloating:
            // A NaN or an infinity raises QOException naming the property, since ParseFloating
            // would refuse such a value on loading.
            if (!std::isfinite(std::get<double>(value))) {
                throw QOException("The property \"" + property.name + "\" of " + object.Properties().ClassName() +
                                  " holds no finite number and cannot be stored");
            }
            property.value = std::get<double>(value);
            break;
        case TPropertyKind::pkText:
            property.value = std::get<std::string>(std::move(value));
            break;
        case TPropertyKind::pkBinary:
            property.value = std::get<TBytes>(std::move(value));
            break;
        // Collections were handled above, so the remaining kind here is integer, stored as its
        // number.
        default:
            property.value = std::get<std::int64_t>(value);
            break;
        }
        properties.push_back(std::move(property));
    }
    return properties;
}

std::vector<TResolvedProperty> ResolveProperties(std::span<const TImageProperty> properties,
                                                 const TPropertyTable& table) {
    // The top-level resolver has an empty place, so its messages name only the class.
    return TResolver(table, "").ResolveAll(properties);
}

// Expects properties resolved against the table of this object's class, because the row pointers
// are used as they stand. A collection is cleared before it is refilled, so items in the object
// but not in the image are lost, and an empty stored collection empties it.
void ApplyProperties(std::span<const TResolvedProperty> properties, TPersistent& object) {
    for (const TResolvedProperty& property : properties) {
        if (property.row->kind != TPropertyKind::pkCollection) {
            property.row->set(object, property.value);
            continue;
        }
        TCollection& collection = property.row->mutableCollection(object);
        collection.Clear();
        for (const auto& item : property.items) {
            ApplyProperties(item, collection.AddItem());
        }
    }
}

// to_chars without a format gives the shortest text that reads back to the same double, and 64
// characters hold any such text. A whole number such as 3 prints as "3" and becomes "3.0". A value
// such as 1e+20 already has an exponent and is left as it is.
std::string FloatingToText(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof(buffer), value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    if (text.find_first_of(".eE") == std::string::npos) {
        text += ".0";
    }
    return text;
}

} // namespace qo
