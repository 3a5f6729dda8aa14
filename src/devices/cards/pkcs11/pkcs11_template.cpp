/*
 * Builds a PKCS#11 attribute template whose values are owned byte strings. Each typed setter
 * encodes its value and passes it to Set, which keeps one entry per type. Attributes then lays out
 * CK_ATTRIBUTE records that point into those strings for a C_ call.
 */
#include "devices/cards/pkcs11/pkcs11_template.h"

#include <algorithm>

namespace qo {

Pkcs11Template& Pkcs11Template::Set(CK_ATTRIBUTE_TYPE type, std::string value) {
    // A type already present keeps its place and only gets the new value. Setting LABEL "a", then
    // ID "x", then LABEL "b" yields [LABEL "b", ID "x"].
    const auto found = std::ranges::find(entries_, type, &Entry::Type);
    if (found != entries_.end()) {
        found->Value = std::move(value);
    } else {
        entries_.push_back({type, std::move(value)});
    }
    return *this;
}

Pkcs11Template& Pkcs11Template::SetBool(CK_ATTRIBUTE_TYPE type, bool value) {
    const CK_BBOOL flag = value ? CK_TRUE : CK_FALSE;
    return Set(type, std::string(reinterpret_cast<const char*>(&flag), sizeof flag));
}

Pkcs11Template& Pkcs11Template::SetUlong(CK_ATTRIBUTE_TYPE type, CK_ULONG value) {
    return Set(type, std::string(reinterpret_cast<const char*>(&value), sizeof value));
}

Pkcs11Template& Pkcs11Template::SetBytes(CK_ATTRIBUTE_TYPE type, std::string value) {
    return Set(type, std::move(value));
}

bool Pkcs11Template::Has(CK_ATTRIBUTE_TYPE type) const {
    return std::ranges::find(entries_, type, &Entry::Type) != entries_.end();
}

std::string Pkcs11Template::Bytes(CK_ATTRIBUTE_TYPE type) const {
    const auto found = std::ranges::find(entries_, type, &Entry::Type);
    return found == entries_.end() ? std::string() : found->Value;
}

std::span<CK_ATTRIBUTE> Pkcs11Template::Attributes() {
    attributes_.clear();
    for (Entry& entry : entries_) {
        // The records are rebuilt on each call, and pValue points into the entry strings. A later
        // Set that grows entries_ or replaces a value leaves earlier spans dangling.
        attributes_.push_back({entry.Type, entry.Value.data(), entry.Value.size()});
    }
    return attributes_;
}

} // namespace qo
