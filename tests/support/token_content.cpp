#include "support/token_content.h"

#include <openssl/core_names.h>

#include <vector>

namespace qo::test {

namespace {

std::string KeyParameter(EVP_PKEY* key, const char* name) {
    BIGNUM* value = nullptr;
    if (EVP_PKEY_get_bn_param(key, name, &value) != 1) {
        throw std::runtime_error(std::string("no key parameter ") + name);
    }
    std::string bytes(BN_num_bytes(value), '\0');
    BN_bn2bin(value, reinterpret_cast<unsigned char*>(bytes.data()));
    BN_free(value);
    return bytes;
}

void AddOptional(std::vector<CK_ATTRIBUTE>& attributes, CK_ATTRIBUTE_TYPE type, std::string& value) {
    if (!value.empty()) {
        attributes.push_back(MakeAttribute(type, value));
    }
}

} // namespace

void WriteIdentityToToken(Pkcs11Session& session, const TestIdentity& identity, const TokenKeyOptions& options) {
    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    CK_CERTIFICATE_TYPE x509 = CKC_X_509;
    CK_BBOOL yes = CK_TRUE;
    CK_BBOOL no = CK_FALSE;
    const TBytes der = identity.CertificateDer();
    std::string value(der.begin(), der.end());
    std::string certificateId = options.CertificateId;
    std::string label = options.Label;
    std::string subject = "test";
    std::vector<CK_ATTRIBUTE> certificate{MakeAttribute(CKA_CLASS, certificateClass),
                                          MakeAttribute(CKA_CERTIFICATE_TYPE, x509), MakeAttribute(CKA_TOKEN, yes),
                                          MakeAttribute(CKA_VALUE, value), MakeAttribute(CKA_SUBJECT, subject)};
    AddOptional(certificate, CKA_ID, certificateId);
    AddOptional(certificate, CKA_LABEL, label);
    CK_OBJECT_HANDLE object = CK_INVALID_HANDLE;
    CheckRv(session.Functions()->C_CreateObject(session.Handle(), certificate.data(), certificate.size(), &object),
            "C_CreateObject");
    if (!options.WithKey) {
        return;
    }

    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    EVP_PKEY* key = identity.key.get();
    std::string keyId = options.KeyId;
    if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC) {
        // The test PKI's EC keys are on P-256: its OID in DER, and the private scalar on 32 bytes.
        CK_KEY_TYPE ec = CKK_EC;
        std::string curve("\x06\x08\x2A\x86\x48\xCE\x3D\x03\x01\x07", 10);
        std::string scalar = KeyParameter(key, OSSL_PKEY_PARAM_PRIV_KEY);
        scalar.insert(0, 32 - scalar.size(), '\0');
        std::vector<CK_ATTRIBUTE> ecKey{MakeAttribute(CKA_CLASS, keyClass),
                                        MakeAttribute(CKA_KEY_TYPE, ec),
                                        MakeAttribute(CKA_TOKEN, yes),
                                        MakeAttribute(CKA_PRIVATE, yes),
                                        MakeAttribute(CKA_SIGN, options.CanSign ? yes : no),
                                        MakeAttribute(CKA_EC_PARAMS, curve),
                                        MakeAttribute(CKA_VALUE, scalar)};
        AddOptional(ecKey, CKA_ID, keyId);
        AddOptional(ecKey, CKA_LABEL, label);
        CheckRv(session.Functions()->C_CreateObject(session.Handle(), ecKey.data(), ecKey.size(), &object),
                "C_CreateObject");
        return;
    }
    CK_KEY_TYPE rsa = CKK_RSA;
    std::string n = KeyParameter(key, OSSL_PKEY_PARAM_RSA_N), e = KeyParameter(key, OSSL_PKEY_PARAM_RSA_E),
                d = KeyParameter(key, OSSL_PKEY_PARAM_RSA_D), p = KeyParameter(key, OSSL_PKEY_PARAM_RSA_FACTOR1),
                q = KeyParameter(key, OSSL_PKEY_PARAM_RSA_FACTOR2),
                dp = KeyParameter(key, OSSL_PKEY_PARAM_RSA_EXPONENT1),
                dq = KeyParameter(key, OSSL_PKEY_PARAM_RSA_EXPONENT2),
                qi = KeyParameter(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
    std::vector<CK_ATTRIBUTE> privateKey{MakeAttribute(CKA_CLASS, keyClass),
                                         MakeAttribute(CKA_KEY_TYPE, rsa),
                                         MakeAttribute(CKA_TOKEN, yes),
                                         MakeAttribute(CKA_PRIVATE, yes),
                                         MakeAttribute(CKA_SIGN, options.CanSign ? yes : no),
                                         MakeAttribute(CKA_DECRYPT, options.CanDecrypt ? yes : no),
                                         MakeAttribute(CKA_MODULUS, n),
                                         MakeAttribute(CKA_PUBLIC_EXPONENT, e),
                                         MakeAttribute(CKA_PRIVATE_EXPONENT, d),
                                         MakeAttribute(CKA_PRIME_1, p),
                                         MakeAttribute(CKA_PRIME_2, q),
                                         MakeAttribute(CKA_EXPONENT_1, dp),
                                         MakeAttribute(CKA_EXPONENT_2, dq),
                                         MakeAttribute(CKA_COEFFICIENT, qi)};
    if (options.AlwaysAuthenticate) {
        privateKey.push_back(MakeAttribute(CKA_ALWAYS_AUTHENTICATE, yes));
    }
    AddOptional(privateKey, CKA_ID, keyId);
    AddOptional(privateKey, CKA_LABEL, label);
    CheckRv(session.Functions()->C_CreateObject(session.Handle(), privateKey.data(), privateKey.size(), &object),
            "C_CreateObject");
}

} // namespace qo::test
