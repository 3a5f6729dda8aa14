/*
 * Finds, reads, creates and destroys CKO_DATA objects on a token through a session's function
 * list. Label matching ignores ASCII case.
 */
#include "devices/cards/pkcs11/token_data_objects.h"

#include "common/secure_wipe.h"

#include <algorithm>
#include <vector>

namespace qo {
namespace {

char AsciiLower(char c) {
    // Only A to Z is folded; every other byte, including non-ASCII ones, must match exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringAsciiCase(const std::string& left, const std::string& right) {
    // std::ranges::equal also fails on different lengths, so "Cfg" never matches "Cfg2".
    return std::ranges::equal(left, right, [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

} // namespace

std::optional<TokenDataObject> FindDataObject(const Pkcs11Session& session, const std::string& label) {
    CK_OBJECT_CLASS dataClass = CKO_DATA;
    CK_ATTRIBUTE byClass = MakeAttribute(CKA_CLASS, dataClass);
    // Each data object's label is read in turn until one matches. The token's own spelling is
    // returned, so "CONFIG" found for "config" comes back as "CONFIG".
    for (CK_OBJECT_HANDLE object : session.FindObjects({&byClass, 1})) {
        std::string objectLabel = session.GetAttributeBytes(object, CKA_LABEL);
        if (EqualsIgnoringAsciiCase(objectLabel, label)) {
            return TokenDataObject{object, std::move(objectLabel)};
        }
    }
    return std::nullopt;
}

std::string ReadDataObjectValue(const Pkcs11Session& session, CK_OBJECT_HANDLE object) {
    return session.GetAttributeBytes(object, CKA_VALUE);
}

CK_OBJECT_HANDLE CreateDataObject(Pkcs11Session& session, const std::string& label, const std::string& application,
                                  const std::string& value, bool markPrivate) {
    CK_OBJECT_CLASS dataClass = CKO_DATA;
    CK_BBOOL yes = CK_TRUE;
    // These are non-const copies because CK_ATTRIBUTE's pValue is a non-const pointer. They must
    // live until C_CreateObject returns.
    std::string labelBytes = label;
    std::string applicationBytes = application;
    std::string valueBytes = value;
    std::vector<CK_ATTRIBUTE> attributes{MakeAttribute(CKA_CLASS, dataClass), MakeAttribute(CKA_TOKEN, yes)};
    if (markPrivate) {
        attributes.push_back(MakeAttribute(CKA_PRIVATE, yes));
    }
    if (!labelBytes.empty()) {
        attributes.push_back(MakeAttribute(CKA_LABEL, labelBytes));
    }
    if (!applicationBytes.empty()) {
        attributes.push_back(MakeAttribute(CKA_APPLICATION, applicationBytes));
    }
    attributes.push_back(MakeAttribute(CKA_VALUE, valueBytes));
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    const CK_RV rv =
        session.Functions()->C_CreateObject(session.Handle(), attributes.data(), attributes.size(), &object);
    // The value copy is wiped before CheckRv can raise, so it is cleared on failure too; the
    // caller's string is left as it is.
    WipeString(valueBytes);
    CheckRv(rv, "C_CreateObject");
    return object;
}

void DestroyTokenObject(Pkcs11Session& session, CK_OBJECT_HANDLE object) {
    CheckRv(session.Functions()->C_DestroyObject(session.Handle(), object), "C_DestroyObject");
}

} // namespace qo
