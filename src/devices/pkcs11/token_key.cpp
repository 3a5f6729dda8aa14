// The RSA method interface is the way OpenSSL 3.0 still offers to route a key's private operation elsewhere
// without a provider of our own.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "devices/pkcs11/token_key.h"

#include "common/qo_exception.h"
#include "common/secure_wipe.h"
#include "devices/pkcs11/token_objects.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include <cstring>

namespace qo {

namespace {

// What the user reads when OpenSSL cannot take the token's key.
constexpr char kUnusableKeyText[] = "La chiave del dispositivo non può essere usata per firmare";

// Per-key state stored in the RSA object's ex data. The session is only pointed to, so it must
// outlive the key; the PIN is wiped when the context is deleted.
struct TokenKeyContext {
    const Pkcs11Session* Session;
    CK_OBJECT_HANDLE Key;
    std::string Pin;
    ~TokenKeyContext() { WipeString(Pin); }
};

// One ex-data index for the whole process, allocated on the first call; every token key stores and
// finds its context under it.
int ContextIndex() {
    static const int index = RSA_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Replaces OpenSSL's private encrypt. Only PKCS#1 v1.5 is accepted, because CKM_RSA_PKCS pads on
// the token, so the unpadded input bytes are sent as they are. Failures go onto the OpenSSL error
// queue with -1, since exceptions must not cross back into OpenSSL.
int SignOnTokenKey(int length, const unsigned char* from, unsigned char* to, RSA* rsa, int padding) {
    const auto* context = static_cast<TokenKeyContext*>(RSA_get_ex_data(rsa, ContextIndex()));
    if (!context || padding != RSA_PKCS1_PADDING) {
        ERR_raise_data(ERR_LIB_RSA, RSA_R_UNKNOWN_PADDING_TYPE, "the token key signs with PKCS#1 v1.5 only");
        return -1;
    }
    try {
        const std::string signature =
            SignOnToken(*context->Session, context->Key, CKM_RSA_PKCS,
                        std::string(reinterpret_cast<const char*>(from), length), context->Pin);
        // OpenSSL sizes the output buffer at RSA_size bytes, so a longer signature would overrun
        // it.
        if (signature.size() > static_cast<std::size_t>(RSA_size(rsa))) {
            ERR_raise_data(ERR_LIB_RSA, RSA_R_DATA_TOO_LARGE, "the token's signature is longer than the key");
            return -1;
        }
        std::memcpy(to, signature.data(), signature.size());
        return static_cast<int>(signature.size());
    } catch (const std::exception& error) {
        ERR_raise_data(ERR_LIB_RSA, ERR_R_INTERNAL_ERROR, "%s", error.what());
        return -1;
    }
}

// Runs when OpenSSL frees the RSA object; clearing the slot after the delete keeps the context
// from being freed twice.
int FinishTokenKey(RSA* rsa) {
    delete static_cast<TokenKeyContext*>(RSA_get_ex_data(rsa, ContextIndex()));
    RSA_set_ex_data(rsa, ContextIndex(), nullptr);
    return 1;
}

// Built once as a copy of OpenSSL's default PKCS#1 method, so public-key operations keep working.
// Private encrypt is routed to the token, private decrypt is unset, and finish frees the context.
// A failed copy yields null, which MakeTokenSigningKey turns into an exception.
const RSA_METHOD* TokenKeyMethod() {
    static RSA_METHOD* method = [] {
        RSA_METHOD* made = RSA_meth_dup(RSA_PKCS1_OpenSSL());
        if (made) {
            RSA_meth_set1_name(made, "qoca token key");
            RSA_meth_set_priv_enc(made, SignOnTokenKey);
            RSA_meth_set_priv_dec(made, nullptr);
            RSA_meth_set_finish(made, FinishTokenKey);
        }
        return made;
    }();
    return method;
}

// Reads an RSA parameter from a provider-based key; the pointer stays null when the parameter is
// absent.
BignumPtr KeyNumber(EVP_PKEY* key, const char* name) {
    BIGNUM* value = nullptr;
    EVP_PKEY_get_bn_param(key, name, &value);
    return BignumPtr(value);
}

} // namespace

// Builds an RSA key with the public key's modulus and exponent but no private part, whose signing
// goes to the token's private key with the given PIN. Each release follows only a successful
// ownership transfer, so any earlier throw frees everything through the smart pointers.
EvpPkeyPtr MakeTokenSigningKey(const Pkcs11Session& session, CK_OBJECT_HANDLE privateKey, EVP_PKEY* publicKey,
                               const std::string& pin) {
    if (!publicKey || EVP_PKEY_get_base_id(publicKey) != EVP_PKEY_RSA) {
        throw QOException("Il dispositivo può firmare solo con chiavi RSA");
    }
    BignumPtr modulus = KeyNumber(publicKey, OSSL_PKEY_PARAM_RSA_N);
    BignumPtr exponent = KeyNumber(publicKey, OSSL_PKEY_PARAM_RSA_E);
    const RSA_METHOD* method = TokenKeyMethod();
    std::unique_ptr<RSA, OpenSslDeleter<RSA_free>> rsa(RSA_new());
    if (!modulus || !exponent || !method || !rsa || RSA_set_method(rsa.get(), method) != 1) {
        throw QOException(kUnusableKeyText);
    }
    auto context = std::make_unique<TokenKeyContext>(TokenKeyContext{&session, privateKey, pin});
    if (RSA_set_ex_data(rsa.get(), ContextIndex(), context.get()) != 1) {
        throw QOException(kUnusableKeyText);
    }
    context.release(); // the method's finish frees it with the key
    // d is null because the private exponent stays on the token; on success the RSA object owns
    // both numbers.
    if (RSA_set0_key(rsa.get(), modulus.get(), exponent.get(), nullptr) != 1) {
        throw QOException(kUnusableKeyText);
    }
    modulus.release();
    exponent.release();
    EvpPkeyPtr key(EVP_PKEY_new());
    // The RSA object passes to the key only on success, which is why rsa is released afterwards.
    if (!key || EVP_PKEY_assign_RSA(key.get(), rsa.get()) != 1) {
        throw QOException(kUnusableKeyText);
    }
    rsa.release();
    return key;
}

} // namespace qo
