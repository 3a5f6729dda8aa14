/*
 * Builds and searches property tables and decides which property values are written. A table first
 * copies the row pointers of the inherited table, then appends its own rows. It refuses a name
 * that any earlier row already uses, compared without regard to case.
 */
#include "common/property_table.h"

#include "common/text_utils.h"

#include <algorithm>

namespace qo {

std::string_view PropertyKindText(TPropertyKind kind) {
    static constexpr std::string_view kTexts[] = {"integer",  "Boolean", "text",      "enumeration",
                                                  "floating", "binary",  "collection"};
    // Indexed by the kind's ordinal, so the texts must follow the order of TPropertyKind.
    return kTexts[static_cast<std::size_t>(kind)];
}

bool TPropertyRow::IsStored(const TPersistent& object) const {
    if (storedWhen != nullptr && !storedWhen(object)) {
        return false;
    }
    // Collections and rows without a default are always written.
    if (!hasDefault || kind == TPropertyKind::pkCollection) {
        return true;
    }
    const TPropertyValue value = get(object);
    switch (kind) {
    case TPropertyKind::pkFloating:
        return std::get<double>(value) != defaultFloating;
    case TPropertyKind::pkText:
        return std::get<std::string>(value) != defaultText;
    case TPropertyKind::pkBinary:
        // A binary default can only be empty, so any bytes are written.
        return !std::get<TBytes>(value).empty();
    default:
        // Integers, Booleans and enumerations all compare as ordinals.
        return std::get<std::int64_t>(value) != defaultOrdinal;
    }
}

TPropertyTable::TPropertyTable(std::string_view className, std::span<const TPropertyRow> rows,
                               const TPropertyTable* inherited)
    : className_(className) {
    if (inherited != nullptr) {
        rows_.assign(inherited->rows_.begin(), inherited->rows_.end());
    }
    for (const TPropertyRow& row : rows) {
        // Inherited rows are searched too, so a derived class cannot declare a property its base
        // already has.
        if (Find(row.name) != nullptr) {
            throw QOException("The class " + className_ + " declares the property " + std::string(row.name) + " twice");
        }
        rows_.push_back(&row);
    }
}

const TPropertyRow* TPropertyTable::Find(std::string_view name) const {
    const auto found =
        std::ranges::find_if(rows_, [name](const TPropertyRow* row) { return SameText(row->name, name); });
    return found == rows_.end() ? nullptr : *found;
}

} // namespace qo
