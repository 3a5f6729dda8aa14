// The RSA method interface is the way OpenSSL 3.0 still offers to route a key's private operation elsewhere
// without a provider of our own.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "common/delegated_rsa_key.h"

#include "common/qo_exception.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include <cstring>

namespace qo {

namespace {

// One ex_data slot serves every delegated key in the process, allocated on first use. Static
// initialisation makes that allocation happen once even across threads.
int ContextIndex() {
    static const int index = RSA_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// The signer answered nothing, or more bytes than the key's signatures have.
constexpr char kNoSignatureOfTheKeyText[] = "La firma restituita non ha la lunghezza delle firme della chiave";

// This is the method's private-encrypt step, which OpenSSL calls to sign. from holds the data to
// be padded, and to has room for RSA_size bytes. It returns the signature length, or -1 after
// queuing an OpenSSL error.
int RunPrivateOperation(int length, const unsigned char* from, unsigned char* to, RSA* rsa, int padding) {
    const auto* operation = static_cast<TRsaPrivateOperation*>(RSA_get_ex_data(rsa, ContextIndex()));
    if (!operation || padding != RSA_PKCS1_PADDING) {
        ERR_raise_data(ERR_LIB_RSA, RSA_R_UNKNOWN_PADDING_TYPE, "the delegated key signs with PKCS#1 v1.5 only");
        return -1;
    }
    // Exceptions must not cross into OpenSSL's C code, so any failure of the operation becomes an
    // error on the queue.
    try {
        const std::optional<std::string> signature = RsaSignatureOfModulusSize(
            (*operation)(std::string_view(reinterpret_cast<const char*>(from), static_cast<std::size_t>(length))),
            static_cast<std::size_t>(RSA_size(rsa)));
        if (!signature) {
            throw QOException(kNoSignatureOfTheKeyText);
        }
        // RsaSignatureOfModulusSize has made the signature exactly RSA_size bytes, which is the
        // room in to.
        std::memcpy(to, signature->data(), signature->size());
        return static_cast<int>(signature->size());
    } catch (const std::exception& error) {
        ERR_raise_data(ERR_LIB_RSA, ERR_R_INTERNAL_ERROR, "%s", error.what());
        return -1;
    }
}

// This runs when the RSA object is freed and deletes the operation attached by
// MakeDelegatedRsaSigningKey. Clearing the slot leaves no pointer to freed memory.
int FinishDelegatedKey(RSA* rsa) {
    delete static_cast<TRsaPrivateOperation*>(RSA_get_ex_data(rsa, ContextIndex()));
    RSA_set_ex_data(rsa, ContextIndex(), nullptr);
    return 1;
}

// The method is a copy of the default one, so public-key operations stay unchanged and only
// private encryption is replaced. It is built once; null when the copy fails, which the caller
// turns into kUnusableKeyText.
const RSA_METHOD* DelegatedKeyMethod() {
    static RSA_METHOD* method = [] {
        RSA_METHOD* made = RSA_meth_dup(RSA_PKCS1_OpenSSL());
        if (made) {
            RSA_meth_set1_name(made, "qoca delegated key");
            RSA_meth_set_priv_enc(made, RunPrivateOperation);
            RSA_meth_set_priv_dec(made, nullptr);
            RSA_meth_set_finish(made, FinishDelegatedKey);
        }
        return made;
    }();
    return method;
}

// What the user reads when OpenSSL cannot take the device's key.
constexpr char kUnusableKeyText[] = "La chiave del dispositivo non può essere usata per firmare";

// Null when the key lacks the parameter; the caller checks both numbers.
BignumPtr KeyNumber(EVP_PKEY* key, const char* name) {
    BIGNUM* value = nullptr;
    EVP_PKEY_get_bn_param(key, name, &value);
    return BignumPtr(value);
}

} // namespace

// The steps keep ownership clear. The operation goes into the slot before the numbers, and once it
// is there the key's finish frees it, since rsa is freed if a later step throws. RSA_set0_key and
// EVP_PKEY_assign_RSA take ownership only on success, so each pointer is released just after. No
// private exponent is set, because the private operation runs through the delegated operation.
EvpPkeyPtr MakeDelegatedRsaSigningKey(EVP_PKEY* publicKey, TRsaPrivateOperation operation) {
    if (!publicKey || EVP_PKEY_get_base_id(publicKey) != EVP_PKEY_RSA) {
        throw QOException("Il dispositivo può firmare solo con chiavi RSA");
    }
    BignumPtr modulus = KeyNumber(publicKey, OSSL_PKEY_PARAM_RSA_N);
    BignumPtr exponent = KeyNumber(publicKey, OSSL_PKEY_PARAM_RSA_E);
    const RSA_METHOD* method = DelegatedKeyMethod();
    std::unique_ptr<RSA, OpenSslDeleter<RSA_free>> rsa(RSA_new());
    if (!modulus || !exponent || !method || !rsa || RSA_set_method(rsa.get(), method) != 1) {
        throw QOException(kUnusableKeyText);
    }
    auto context = std::make_unique<TRsaPrivateOperation>(std::move(operation));
    if (RSA_set_ex_data(rsa.get(), ContextIndex(), context.get()) != 1) {
        throw QOException(kUnusableKeyText);
    }
    context.release(); // the method's finish frees it with the key
    if (RSA_set0_key(rsa.get(), modulus.get(), exponent.get(), nullptr) != 1) {
        throw QOException(kUnusableKeyText);
    }
    modulus.release();
    exponent.release();
    EvpPkeyPtr key(EVP_PKEY_new());
    if (!key || EVP_PKEY_assign_RSA(key.get(), rsa.get()) != 1) {
        throw QOException(kUnusableKeyText);
    }
    rsa.release();
    return key;
}

// Leading zero bytes that a signer drops are restored. For example, a 255-byte answer for a
// 256-byte modulus gets one zero byte in front.
std::optional<std::string> RsaSignatureOfModulusSize(std::string answer, std::size_t modulusSize) {
    if (answer.empty() || answer.size() > modulusSize) {
        return std::nullopt;
    }
    answer.insert(0, modulusSize - answer.size(), '\0');
    return answer;
}

// Parses a DER DigestInfo and returns the bare digest octets. Trailing bytes after the structure
// are refused like a parse failure, and OpenSSL's error queue is cleared before throwing.
std::string DigestOfDigestInfo(std::string_view digestInfo) {
    auto bytes = reinterpret_cast<const unsigned char*>(digestInfo.data());
    const std::unique_ptr<X509_SIG, OpenSslDeleter<X509_SIG_free>> parsed(
        d2i_X509_SIG(nullptr, &bytes, static_cast<long>(digestInfo.size())));
    if (!parsed || bytes != reinterpret_cast<const unsigned char*>(digestInfo.data() + digestInfo.size())) {
        ERR_clear_error();
        throw QOException("I dati da firmare non sono un hash");
    }
    const ASN1_OCTET_STRING* digest = nullptr;
    X509_SIG_get0(parsed.get(), nullptr, &digest);
    return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(digest)),
                       static_cast<std::size_t>(ASN1_STRING_length(digest)));
}

} // namespace qo
