#pragma once

#include "devices/cards/pkcs11/pkcs11_session.h"
#include "support/test_pki.h"

#include <string>

namespace qo::test {

// What a test writes onto a token (the session is logged in as the user): the certificate object and the
// private key (RSA, or EC on P-256, which never decrypts) of an identity, each with its CKA_ID (empty: no id) and the
// key with the given rights.
struct TokenKeyOptions {
    std::string CertificateId = "01";
    std::string KeyId = "01";
    bool CanSign = true;
    bool CanDecrypt = true;
    bool WithKey = true;
    // The key asks for the PIN again before each use (CKA_ALWAYS_AUTHENTICATE).
    bool AlwaysAuthenticate = false;
    // CKA_LABEL of both objects; empty: no label.
    std::string Label;
};
void WriteIdentityToToken(Pkcs11Session& session, const TestIdentity& identity, const TokenKeyOptions& options = {});

} // namespace qo::test
