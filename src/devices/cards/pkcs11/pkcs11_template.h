#pragma once

#include <p11-kit/pkcs11.h>

#include <span>
#include <string>
#include <vector>

namespace qo {

// An attribute template that owns its values, for calls that take one (C_GenerateKeyPair, C_CreateObject).
// Setting a type that is already there replaces its value, so a template can be filled from a table of rows.
class Pkcs11Template {
public:
    void Clear() { entries_.clear(); }
    Pkcs11Template& SetBool(CK_ATTRIBUTE_TYPE type, bool value);
    Pkcs11Template& SetUlong(CK_ATTRIBUTE_TYPE type, CK_ULONG value);
    Pkcs11Template& SetBytes(CK_ATTRIBUTE_TYPE type, std::string value);

    bool Has(CK_ATTRIBUTE_TYPE type) const;
    // The value's bytes as the token receives them; empty when the type is not set.
    std::string Bytes(CK_ATTRIBUTE_TYPE type) const;
    std::size_t Size() const { return entries_.size(); }

    // The attributes in the order they were first set. The pointers stay valid until the template changes.
    std::span<CK_ATTRIBUTE> Attributes();

private:
    struct Entry {
        CK_ATTRIBUTE_TYPE Type;
        std::string Value;
    };
    Pkcs11Template& Set(CK_ATTRIBUTE_TYPE type, std::string value);

    std::vector<Entry> entries_;
    std::vector<CK_ATTRIBUTE> attributes_;
};

} // namespace qo
