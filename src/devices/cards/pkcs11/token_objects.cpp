/*
 * Works with the certificates and private keys on a token through one session. Certificates are
 * read and decoded, and each one's private key is found by CKA_ID or else by RSA modulus. Signing
 * and decryption run through one two-call helper that logs in again for keys that demand it.
 * TestKeyOnToken ties these together: it runs a random probe through the key on the token and
 * checks the result against the certificate's public key with OpenSSL.
 */
#include "devices/cards/pkcs11/token_objects.h"

#include "common/program_log.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <algorithm>

namespace qo {

namespace {

// Big-endian integers compare without their leading zero bytes.
std::string WithoutLeadingZeros(std::string value) {
    // When every byte is zero, find_first_not_of gives npos, the min clamps it to the size and the
    // result is empty. "\0\0\x01" becomes "\x01".
    value.erase(0, std::min(value.find_first_not_of('\0'), value.size()));
    return value;
}

std::string CertificateModulus(X509* certificate) {
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    BIGNUM* modulus = nullptr;
    // The result is empty for a certificate with no key, a non-RSA key or an unreadable modulus;
    // FindPrivateKey then gives up the modulus search.
    if (!key || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA ||
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &modulus) != 1) {
        return {};
    }
    const BignumPtr owned(modulus);
    // BN_num_bytes gives the minimal big-endian length, so a 2048-bit modulus fills 256 bytes.
    std::string bytes(BN_num_bytes(modulus), '\0');
    BN_bn2bin(modulus, reinterpret_cast<unsigned char*>(bytes.data()));
    return bytes;
}

bool BoolAttribute(const Pkcs11Session& session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
    try {
        return session.GetAttribute<CK_BBOOL>(object, type) == CK_TRUE;
    } catch (const Pkcs11Error&) {
        return false; // a token that does not know the attribute does not grant it
    }
}

void AuthenticateKeyUse(const Pkcs11Session& session, CK_OBJECT_HANDLE key, const std::string& pin) {
    // A context-specific login happens only when a PIN is known and the key asks for one. It comes
    // after the init, so it applies to the operation just started.
    if (!pin.empty() && BoolAttribute(session, key, CKA_ALWAYS_AUTHENTICATE)) {
        const_cast<Pkcs11Session&>(session).Login(CKU_CONTEXT_SPECIFIC, pin);
    }
}

// The two-call form of C_Sign and C_Decrypt: the length first, then the output.
template <typename Init, typename Run>
std::string RunKeyOperation(const Pkcs11Session& session, CK_OBJECT_HANDLE key, CK_MECHANISM_TYPE mechanism,
                            const std::string& data, const std::string& pin, Init init, Run run, const char* initName,
                            const char* runName) {
    CK_MECHANISM mechanismParameters{mechanism, nullptr, 0};
    CheckRv(init(session.Handle(), &mechanismParameters, key), initName);
    AuthenticateKeyUse(session, key, pin);
    // The C_Sign and C_Decrypt prototypes take a non-const CK_BYTE pointer, hence the cast.
    auto input = reinterpret_cast<CK_BYTE*>(const_cast<char*>(data.data()));
    CK_ULONG size = 0;
    // A null output buffer asks only for the length. The second call fills a buffer of that size,
    // and the string is then cut to the size written.
    CheckRv(run(session.Handle(), input, data.size(), nullptr, &size), runName);
    std::string output(size, '\0');
    CheckRv(run(session.Handle(), input, data.size(), reinterpret_cast<CK_BYTE*>(output.data()), &size), runName);
    output.resize(size);
    return output;
}

// A PKCS#11 ECDSA signature (r||s) in the DER form OpenSSL verifies.
std::string EcdsaToDer(const std::string& raw) {
    // The token answers r and s side by side at equal length: a 64-byte answer gives a 32-byte r
    // and a 32-byte s.
    const int half = static_cast<int>(raw.size() / 2);
    ECDSA_SIG* signature = ECDSA_SIG_new();
    auto bytes = reinterpret_cast<const unsigned char*>(raw.data());
    ECDSA_SIG_set0(signature, BN_bin2bn(bytes, half, nullptr), BN_bin2bn(bytes + half, half, nullptr));
    unsigned char* der = nullptr;
    const int size = i2d_ECDSA_SIG(signature, &der);
    ECDSA_SIG_free(signature);
    if (size <= 0) {
        return {};
    }
    const OpenSslMemoryPtr<unsigned char> owned(der);
    return std::string(reinterpret_cast<char*>(der), size);
}

bool VerifySha256(X509* certificate, const std::string& data, const std::string& signature) {
    const EvpMdCtxPtr context(EVP_MD_CTX_new());
    // EVP_DigestVerify hashes the data with SHA-256 itself, so callers pass the probe, not its
    // hash.
    return context &&
           EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, X509_get0_pubkey(certificate)) == 1 &&
           EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

std::string EncryptRsaPkcs1(X509* certificate, const std::string& data) {
    const EvpPkeyCtxPtr context(EVP_PKEY_CTX_new(X509_get0_pubkey(certificate), nullptr));
    std::size_t size = 0;
    auto input = reinterpret_cast<const unsigned char*>(data.data());
    // The first call, with a null output, gives the buffer size for the key. Any failure yields an
    // empty string, which TestKeyOnToken treats as a failed test.
    if (!context || EVP_PKEY_encrypt_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
        EVP_PKEY_encrypt(context.get(), nullptr, &size, input, data.size()) != 1) {
        return {};
    }
    std::string output(size, '\0');
    if (EVP_PKEY_encrypt(context.get(), reinterpret_cast<unsigned char*>(output.data()), &size, input, data.size()) !=
        1) {
        return {};
    }
    output.resize(size);
    return output;
}

} // namespace

std::vector<CK_OBJECT_HANDLE> FindObjectsOfClass(const Pkcs11Session& session, CK_OBJECT_CLASS objectClass,
                                                 std::initializer_list<CK_ATTRIBUTE> attributes) {
    // CKA_CLASS leads the search template. It points at the parameter's own copy, which lives
    // until FindObjects returns.
    std::vector<CK_ATTRIBUTE> search{{CKA_CLASS, &objectClass, sizeof objectClass}};
    search.insert(search.end(), attributes.begin(), attributes.end());
    return session.FindObjects(search);
}

std::vector<TokenCertificate> ReadTokenCertificates(const Pkcs11Session& session) {
    CK_CERTIFICATE_TYPE x509 = CKC_X_509;
    std::vector<TokenCertificate> certificates;
    for (const CK_OBJECT_HANDLE object :
         FindObjectsOfClass(session, CKO_CERTIFICATE, {MakeAttribute(CKA_CERTIFICATE_TYPE, x509)})) {
        const std::string value = session.GetAttributeBytes(object, CKA_VALUE);
        auto bytes = reinterpret_cast<const unsigned char*>(value.data());
        // A value that does not parse as DER X.509 leaves certificate null; the object is logged
        // and skipped, and the read goes on.
        X509Ptr certificate(d2i_X509(nullptr, &bytes, static_cast<long>(value.size())));
        if (!certificate) {
            WriteLogLine("Token certificate object " + std::to_string(object) + " does not decode; skipped");
            continue;
        }
        certificates.push_back({object, session.GetAttributeBytes(object, CKA_ID), std::move(certificate)});
    }
    return certificates;
}

std::optional<CK_OBJECT_HANDLE> FindPrivateKey(const Pkcs11Session& session, const std::string& id, X509* certificate) {
    // An empty id goes straight to the modulus search; otherwise the first key with that id wins.
    if (!id.empty()) {
        std::string idValue = id;
        const std::vector<CK_OBJECT_HANDLE> keys =
            FindObjectsOfClass(session, CKO_PRIVATE_KEY, {MakeAttribute(CKA_ID, idValue)});
        if (!keys.empty()) {
            return keys.front();
        }
    }
    const std::string modulus = WithoutLeadingZeros(CertificateModulus(certificate));
    if (modulus.empty()) {
        return std::nullopt;
    }
    CK_KEY_TYPE rsa = CKK_RSA;
    for (const CK_OBJECT_HANDLE key :
         FindObjectsOfClass(session, CKO_PRIVATE_KEY, {MakeAttribute(CKA_KEY_TYPE, rsa)})) {
        // Both moduli are stripped of leading zeros, so a token that stores a 0x00-prefixed
        // modulus still matches.
        if (WithoutLeadingZeros(session.GetAttributeBytes(key, CKA_MODULUS)) == modulus) {
            return key;
        }
    }
    return std::nullopt;
}

std::string SignOnToken(const Pkcs11Session& session, CK_OBJECT_HANDLE key, CK_MECHANISM_TYPE mechanism,
                        const std::string& data, const std::string& pin) {
    CK_FUNCTION_LIST* functions = session.Functions();
    return RunKeyOperation(session, key, mechanism, data, pin, functions->C_SignInit, functions->C_Sign, "C_SignInit",
                           "C_Sign");
}

std::string DecryptOnToken(const Pkcs11Session& session, CK_OBJECT_HANDLE key, CK_MECHANISM_TYPE mechanism,
                           const std::string& data, const std::string& pin) {
    CK_FUNCTION_LIST* functions = session.Functions();
    return RunKeyOperation(session, key, mechanism, data, pin, functions->C_DecryptInit, functions->C_Decrypt,
                           "C_DecryptInit", "C_Decrypt");
}

bool TestKeyOnToken(const Pkcs11Session& session, CK_OBJECT_HANDLE key, X509* certificate, const std::string& pin) {
    // Each test uses a fresh 32-byte random probe.
    std::string probe(32, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(probe.data()), static_cast<int>(probe.size()));
    const bool rsa = EVP_PKEY_get_base_id(X509_get0_pubkey(certificate)) == EVP_PKEY_RSA;
    try {
        // Signing is tried first whenever the key allows it. An RSA key signs the probe with
        // CKM_SHA256_RSA_PKCS, so the token does the hashing. Any other key is hashed here and
        // signed with CKM_ECDSA, and its raw r||s is turned into DER for verification.
        if (BoolAttribute(session, key, CKA_SIGN)) {
            if (rsa) {
                return VerifySha256(certificate, probe, SignOnToken(session, key, CKM_SHA256_RSA_PKCS, probe, pin));
            }
            unsigned char hash[32];
            SHA256(reinterpret_cast<const unsigned char*>(probe.data()), probe.size(), hash);
            const std::string raw =
                SignOnToken(session, key, CKM_ECDSA, std::string(reinterpret_cast<char*>(hash), sizeof hash), pin);
            return VerifySha256(certificate, probe, EcdsaToDer(raw));
        }
        // A key that may not sign is tested by deciphering, but only if it is RSA; an EC key
        // without CKA_SIGN falls through to false.
        if (rsa && BoolAttribute(session, key, CKA_DECRYPT)) {
            const std::string enciphered = EncryptRsaPkcs1(certificate, probe);
            return !enciphered.empty() && DecryptOnToken(session, key, CKM_RSA_PKCS, enciphered, pin) == probe;
        }
    } catch (const Pkcs11Error& error) {
        WriteLogLine(std::string("Key test on the token failed: ") + error.what());
    }
    return false;
}

} // namespace qo
