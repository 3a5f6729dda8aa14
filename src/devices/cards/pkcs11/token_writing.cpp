/*
 * Supports writing to a token: listing its objects, generating an RSA key pair from attribute
 * templates, rebuilding the public key as an OpenSSL key, signing SHA-256 on the token and storing
 * a certificate. OpenSSL objects are DER-encoded through the Der helper. When the slot lacks the
 * combined SHA-256 mechanism, signing falls back to a DigestInfo built here and signed with raw
 * PKCS#1.
 */
#include "devices/cards/pkcs11/token_writing.h"

#include "common/qo_exception.h"
#include "devices/cards/pkcs11/token_objects.h"

#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/sha.h>

#include <algorithm>

namespace qo {

namespace {

constexpr char kUnusablePublicKeyText[] = "La chiave RSA del dispositivo non ha un modulo e un esponente utilizzabili";

// A variable-length attribute that the object may lack: empty then.
std::string OptionalBytes(const Pkcs11Session& session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE_TYPE type) {
    try {
        return session.GetAttributeBytes(object, type);
    } catch (const Pkcs11Error& error) {
        // Only a missing or sensitive attribute counts as absent; any other token error still
        // propagates.
        if (error.Rv() == CKR_ATTRIBUTE_TYPE_INVALID || error.Rv() == CKR_ATTRIBUTE_SENSITIVE) {
            return {};
        }
        throw;
    }
}

template <typename Item, auto Encode> std::string Der(Item* item) {
    unsigned char* der = nullptr;
    // With a null buffer the i2d function allocates the output itself; the OpenSSL memory pointer
    // frees it after the copy.
    const int size = Encode(item, &der);
    if (size <= 0) {
        throw QOException("I dati del certificato non possono essere codificati");
    }
    const OpenSslMemoryPtr<unsigned char> owned(der);
    return std::string(reinterpret_cast<char*>(der), size);
}

BignumPtr BignumOf(const std::string& bytes) {
    return BignumPtr(
        BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), nullptr));
}

} // namespace

std::vector<TokenObjectInfo> ListTokenObjects(const Pkcs11Session& session) {
    std::vector<TokenObjectInfo> objects;
    // An empty template matches every object the session can see. CKA_CLASS is read strictly, so
    // an object without one raises.
    for (const CK_OBJECT_HANDLE handle : session.FindObjects({})) {
        objects.push_back({handle, session.GetAttribute<CK_OBJECT_CLASS>(handle, CKA_CLASS),
                           OptionalBytes(session, handle, CKA_LABEL), OptionalBytes(session, handle, CKA_ID)});
    }
    // Sorting by handle makes the order that of the handles, not the token's search order.
    std::ranges::sort(objects, {}, &TokenObjectInfo::Handle);
    return objects;
}

TokenKeyPair GenerateRsaKeyPairOnToken(Pkcs11Session& session, Pkcs11Template& publicTemplate,
                                       Pkcs11Template& privateTemplate) {
    CK_MECHANISM mechanism{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
    // Both spans point into the templates' entries, which must stay unchanged until
    // C_GenerateKeyPair returns.
    const std::span<CK_ATTRIBUTE> publicAttributes = publicTemplate.Attributes();
    const std::span<CK_ATTRIBUTE> privateAttributes = privateTemplate.Attributes();
    TokenKeyPair pair;
    CheckRv(session.Functions()->C_GenerateKeyPair(session.Handle(), &mechanism, publicAttributes.data(),
                                                   publicAttributes.size(), privateAttributes.data(),
                                                   privateAttributes.size(), &pair.PublicKey, &pair.PrivateKey),
            "C_GenerateKeyPair");
    return pair;
}

EvpPkeyPtr ReadTokenRsaPublicKey(const Pkcs11Session& session, CK_OBJECT_HANDLE key) {
    const BignumPtr modulus = BignumOf(session.GetAttributeBytes(key, CKA_MODULUS));
    const BignumPtr exponent = BignumOf(session.GetAttributeBytes(key, CKA_PUBLIC_EXPONENT));
    const std::unique_ptr<OSSL_PARAM_BLD, OpenSslDeleter<OSSL_PARAM_BLD_free>> builder(OSSL_PARAM_BLD_new());
    // An empty or missing modulus or exponent ends here; the zero check catches the empty modulus
    // that BignumOf turns into zero.
    if (!modulus || !exponent || BN_is_zero(modulus.get()) || !builder ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_N, modulus.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(builder.get(), OSSL_PKEY_PARAM_RSA_E, exponent.get()) != 1) {
        throw QOException(kUnusablePublicKeyText);
    }
    const std::unique_ptr<OSSL_PARAM, OpenSslDeleter<OSSL_PARAM_free>> params(OSSL_PARAM_BLD_to_param(builder.get()));
    const EvpPkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* made = nullptr;
    if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &made, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        throw QOException(kUnusablePublicKeyText);
    }
    return EvpPkeyPtr(made);
}

std::string DigestInfo(int digestNid, const std::string& digest) {
    const std::unique_ptr<X509_SIG, OpenSslDeleter<X509_SIG_free>> info(X509_SIG_new());
    X509_ALGOR* algorithm = nullptr;
    ASN1_OCTET_STRING* value = nullptr;
    ASN1_OBJECT* digestObject = OBJ_nid2obj(digestNid);
    // A NID whose OID has zero length cannot name the hash in the DigestInfo.
    if (!info || !digestObject || OBJ_length(digestObject) == 0) {
        throw QOException("L'algoritmo di hash " + std::to_string(digestNid) + " non è utilizzabile per la firma");
    }
    X509_SIG_getm(info.get(), &algorithm, &value);
    // This builds SEQUENCE { AlgorithmIdentifier { oid, NULL }, OCTET STRING digest }. For SHA-256
    // that is a 19-byte prefix plus the 32-byte digest, 51 bytes in all.
    if (X509_ALGOR_set0(algorithm, digestObject, V_ASN1_NULL, nullptr) != 1 ||
        ASN1_OCTET_STRING_set(value, reinterpret_cast<const unsigned char*>(digest.data()),
                              static_cast<int>(digest.size())) != 1) {
        throw QOException("L'hash da firmare non può essere codificato");
    }
    return Der<X509_SIG, i2d_X509_SIG>(info.get());
}

std::string SignSha256RsaOnToken(const Pkcs11Session& session, CK_OBJECT_HANDLE key, const std::string& data,
                                 const std::string& pin) {
    // The token hashes when the slot offers the combined mechanism. Otherwise the hash is computed
    // here and wrapped in a DigestInfo for CKM_RSA_PKCS, which gives the same PKCS#1 v1.5
    // signature.
    if (session.Module().HasMechanism(session.Slot(), CKM_SHA256_RSA_PKCS)) {
        return SignOnToken(session, key, CKM_SHA256_RSA_PKCS, data, pin);
    }
    std::string digest(SHA256_DIGEST_LENGTH, '\0');
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(),
           reinterpret_cast<unsigned char*>(digest.data()));
    return SignOnToken(session, key, CKM_RSA_PKCS, DigestInfo(NID_sha256, digest), pin);
}

CK_OBJECT_HANDLE ImportCertificateToToken(Pkcs11Session& session, X509* certificate, const std::string& id,
                                          const std::string& label) {
    Pkcs11Template object;
    // CKA_ID and CKA_LABEL are set even when empty, unlike in CreateDataObject, which leaves empty
    // ones out. The serial number is stored as its DER INTEGER encoding.
    object.SetUlong(CKA_CLASS, CKO_CERTIFICATE)
        .SetUlong(CKA_CERTIFICATE_TYPE, CKC_X_509)
        .SetBool(CKA_TOKEN, true)
        .SetBytes(CKA_VALUE, Der<X509, i2d_X509>(certificate))
        .SetBytes(CKA_SUBJECT, Der<X509_NAME, i2d_X509_NAME>(X509_get_subject_name(certificate)))
        .SetBytes(CKA_ISSUER, Der<X509_NAME, i2d_X509_NAME>(X509_get_issuer_name(certificate)))
        .SetBytes(CKA_SERIAL_NUMBER, Der<const ASN1_INTEGER, i2d_ASN1_INTEGER>(X509_get0_serialNumber(certificate)))
        .SetBytes(CKA_ID, id)
        .SetBytes(CKA_LABEL, label);
    const std::span<CK_ATTRIBUTE> attributes = object.Attributes();
    CK_OBJECT_HANDLE handle = CK_INVALID_HANDLE;
    CheckRv(session.Functions()->C_CreateObject(session.Handle(), attributes.data(), attributes.size(), &handle),
            "C_CreateObject");
    return handle;
}

} // namespace qo
