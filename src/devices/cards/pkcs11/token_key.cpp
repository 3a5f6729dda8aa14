#include "devices/cards/pkcs11/token_key.h"

#include "common/delegated_rsa_key.h"
#include "common/secure_wipe.h"
#include "devices/cards/pkcs11/token_objects.h"

#include <memory>

namespace qo {

namespace {

// What the key's private operation needs; the PIN is wiped when the key goes.
struct TokenKeyContext {
    const Pkcs11Session* Session;
    CK_OBJECT_HANDLE Key;
    std::string Pin;
    ~TokenKeyContext() { WipeString(Pin); }
};

} // namespace

EvpPkeyPtr MakeTokenSigningKey(const Pkcs11Session& session, CK_OBJECT_HANDLE privateKey, EVP_PKEY* publicKey,
                               const std::string& pin) {
    auto context = std::make_shared<TokenKeyContext>(TokenKeyContext{&session, privateKey, pin});
    return MakeDelegatedRsaSigningKey(publicKey, [context](std::string_view digestInfo) {
        return SignOnToken(*context->Session, context->Key, CKM_RSA_PKCS, std::string(digestInfo), context->Pin);
    });
}

} // namespace qo
