#pragma once

#include "common/openssl_handles.h"
#include "devices/cards/pkcs11/pkcs11_session.h"

#include <string>

namespace qo {

// An OpenSSL key that carries the public RSA key given and whose private operation, PKCS#1 v1.5 signing, runs
// on the token: C_Sign with CKM_RSA_PKCS over the DigestInfo that OpenSSL hands it. Anything that signs with an
// EVP_PKEY (certificate requests, CMS signers) can use it; the private key never leaves the token. A failure of
// the token fails the OpenSSL call, and its Pkcs11Error text is put on OpenSSL's error queue.
//
// The key borrows the session: it must not be used after the session is closed. The PIN, when given, is kept
// with the key for keys that ask for it at every use (CKA_ALWAYS_AUTHENTICATE) and wiped when the key goes.
EvpPkeyPtr MakeTokenSigningKey(const Pkcs11Session& session, CK_OBJECT_HANDLE privateKey, EVP_PKEY* publicKey,
                               const std::string& pin = {});

} // namespace qo
