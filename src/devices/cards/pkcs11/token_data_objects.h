#pragma once

#include "devices/cards/pkcs11/pkcs11_session.h"

#include <optional>
#include <string>

namespace qo {

// A data object (CKO_DATA) on a token and the label it carries.
struct TokenDataObject {
    CK_OBJECT_HANDLE Handle = CK_INVALID_HANDLE;
    std::string Label;
};

// The first data object in the token's order whose label equals label without regard to ASCII case. Private
// objects show only to a logged-in session. Raises Pkcs11Error.
std::optional<TokenDataObject> FindDataObject(const Pkcs11Session& session, const std::string& label);

// The object's CKA_VALUE bytes.
std::string ReadDataObjectValue(const Pkcs11Session& session, CK_OBJECT_HANDLE object);

// Creates a token data object. CKA_LABEL and CKA_APPLICATION only when not empty, CKA_VALUE always;
// markPrivate adds CKA_PRIVATE true, otherwise the token's default holds. Raises Pkcs11Error.
CK_OBJECT_HANDLE CreateDataObject(Pkcs11Session& session, const std::string& label, const std::string& application,
                                  const std::string& value, bool markPrivate);

void DestroyTokenObject(Pkcs11Session& session, CK_OBJECT_HANDLE object);

} // namespace qo
