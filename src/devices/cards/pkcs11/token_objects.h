#pragma once

// What the token holds, as the device storage uses it: certificates, the private keys that belong to them,
// and the two key operations.

#include "common/openssl_handles.h"
#include "devices/cards/pkcs11/pkcs11_session.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace qo {

// The objects of a class that also match the further attributes, in the token's order.
std::vector<CK_OBJECT_HANDLE> FindObjectsOfClass(const Pkcs11Session& session, CK_OBJECT_CLASS objectClass,
                                                 std::initializer_list<CK_ATTRIBUTE> attributes = {});

// An X.509 certificate object of the token.
struct TokenCertificate {
    CK_OBJECT_HANDLE Object = CK_INVALID_HANDLE;
    std::string Id; // CKA_ID, may be empty
    X509Ptr Certificate;
};

// The X.509 certificates of the token in object order; an object whose value does not decode is skipped and
// logged.
std::vector<TokenCertificate> ReadTokenCertificates(const Pkcs11Session& session);

// The private key of a certificate: the key with the certificate's CKA_ID; else, since tokens written by other
// tools do not always pair the two by id, the RSA key whose modulus equals that of the certificate.
std::optional<CK_OBJECT_HANDLE> FindPrivateKey(const Pkcs11Session& session, const std::string& id, X509* certificate);

// Signs data with the key (for CKM_ECDSA the data is the hash; its r||s answer is returned as is). A key
// marked CKA_ALWAYS_AUTHENTICATE is given the PIN again first, when one is known.
std::string SignOnToken(const Pkcs11Session& session, CK_OBJECT_HANDLE key, CK_MECHANISM_TYPE mechanism,
                        const std::string& data, const std::string& pin = {});
std::string DecryptOnToken(const Pkcs11Session& session, CK_OBJECT_HANDLE key, CK_MECHANISM_TYPE mechanism,
                           const std::string& data, const std::string& pin = {});

// Whether the key on the token belongs to the certificate: a random probe signed on the token and verified
// under the certificate, or, for a key that may not sign, enciphered under the certificate and deciphered on
// the token. False for a key that may do neither, and for any failure of the token.
bool TestKeyOnToken(const Pkcs11Session& session, CK_OBJECT_HANDLE key, X509* certificate, const std::string& pin = {});

} // namespace qo
