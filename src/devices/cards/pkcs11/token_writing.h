#pragma once

// What the device-writing flow does to a token: list and destroy its objects, have it generate RSA key pairs,
// sign with them, and import certificates.

#include "common/openssl_handles.h"
#include "devices/cards/pkcs11/pkcs11_session.h"
#include "devices/cards/pkcs11/pkcs11_template.h"

#include <string>
#include <vector>

namespace qo {

// One object of the token as a listing shows it.
struct TokenObjectInfo {
    CK_OBJECT_HANDLE Handle = CK_INVALID_HANDLE;
    CK_OBJECT_CLASS Class = 0;
    std::string Label;
    std::string Id;
};

// Every object that the session sees (private ones only after a login), ordered by handle: the same object
// keeps its place from one listing to the next while the session lasts, whatever order the module's search
// answers. An object that lacks CKA_LABEL or CKA_ID shows them empty.
std::vector<TokenObjectInfo> ListTokenObjects(const Pkcs11Session& session);

struct TokenKeyPair {
    CK_OBJECT_HANDLE PublicKey = CK_INVALID_HANDLE;
    CK_OBJECT_HANDLE PrivateKey = CK_INVALID_HANDLE;
};

// Has the token generate an RSA key pair (CKM_RSA_PKCS_KEY_PAIR_GEN) with the caller's templates, which carry
// the modulus size (CKA_MODULUS_BITS) and the public exponent (CKA_PUBLIC_EXPONENT). Raises Pkcs11Error.
TokenKeyPair GenerateRsaKeyPairOnToken(Pkcs11Session& session, Pkcs11Template& publicTemplate,
                                       Pkcs11Template& privateTemplate);

// The public key of an RSA key object of the token (its CKA_MODULUS and CKA_PUBLIC_EXPONENT), public or
// private. Raises Pkcs11Error, or QOException when the values do not make a key.
EvpPkeyPtr ReadTokenRsaPublicKey(const Pkcs11Session& session, CK_OBJECT_HANDLE key);

// The PKCS#1 v1.5 SHA-256 signature of the data with an RSA key of the token: CKM_SHA256_RSA_PKCS, or, on a
// token that does not offer it, CKM_RSA_PKCS over the DigestInfo of the SHA-256 digest.
std::string SignSha256RsaOnToken(const Pkcs11Session& session, CK_OBJECT_HANDLE key, const std::string& data,
                                 const std::string& pin = {});

// The PKCS#1 v1.5 encoding DigestInfo of a digest made with the algorithm (an OpenSSL digest NID); raises
// QOException for an algorithm without one.
std::string DigestInfo(int digestNid, const std::string& digest);

// Writes the certificate as a token object (CKO_CERTIFICATE, CKC_X_509) with its value, subject, issuer and
// serial number, the id and label given, CKA_TOKEN true. No public-key object is made beside it.
CK_OBJECT_HANDLE ImportCertificateToToken(Pkcs11Session& session, X509* certificate, const std::string& id,
                                          const std::string& label);

} // namespace qo
