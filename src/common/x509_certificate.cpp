/*
 * Loads a certificate, optionally with its private key and further certificates, from the bytes of
 * a DER, PEM, PKCS#12 or SPC file. LoadFromBufferAuto copies the password into a string that is
 * wiped on return, and LoadDetected picks the format: a PEM header first, then a whole-data DER
 * decode as a certificate, then as PKCS#12, then as PKCS#7. The PEM and SPC paths gather
 * certificates and at most one key, and Assemble picks the leaf that matches that key. The PKCS#12
 * path bounds every iteration count and checks the MAC before PKCS12_parse runs. Results go into a
 * TLoaded and are moved into the object only on clOk, and copies share the OpenSSL objects by
 * taking new references.
 */
#include "common/x509_certificate.h"

#include "common/openssl_providers.h"
#include "common/program_log.h"
#include "common/secure_wipe.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

namespace qo {

namespace {

// Takes a new reference so that the returned owner and the original owner each release one; a null
// pointer gives an empty owner.
X509Ptr SharedCopy(X509* certificate) {
    if (certificate) {
        X509_up_ref(certificate);
    }
    return X509Ptr(certificate);
}

EvpPkeyPtr SharedCopy(EVP_PKEY* key) {
    if (key) {
        EVP_PKEY_up_ref(key);
    }
    return EvpPkeyPtr(key);
}

// Owns the stack and shifts certificates off its front, so the vector keeps the stack's order; a
// null stack gives an empty vector.
std::vector<X509Ptr> TakeStack(STACK_OF(X509) * stack) {
    std::vector<X509Ptr> certificates;
    X509StackPtr owned(stack);
    while (owned && sk_X509_num(owned.get()) > 0) {
        certificates.emplace_back(sk_X509_shift(owned.get()));
    }
    return certificates;
}

using TData = std::span<const std::uint8_t>;

// Skips leading whitespace and then needs the whole "-----BEGIN " marker: "\n  -----BEGIN
// CERTIFICATE" matches, while DER data, which begins with a sequence tag byte, does not.
bool StartsWithPemHeader(TData data) {
    const auto first = std::find_if(data.begin(), data.end(), [](unsigned char c) { return !std::isspace(c); });
    static constexpr std::string_view kHeader = "-----BEGIN ";
    return static_cast<size_t>(data.end() - first) >= kHeader.size() &&
           std::equal(kHeader.begin(), kHeader.end(), first);
}

// A DER object that spans the whole data and nothing more.
template <typename T, typename Decode> bool DecodesWhole(TData data, Decode decode, T** out) {
    // The decoder moves the cursor past what it consumed, so comparing the cursor with the end
    // refuses data with trailing bytes. Even then *out may hold a decoded object, which the caller
    // frees.
    const unsigned char* cursor = data.data();
    const auto* end = cursor + data.size();
    *out = decode(nullptr, &cursor, static_cast<long>(data.size()));
    return *out != nullptr && cursor == end;
}

// Answering 0 gives OpenSSL no password, so an empty password, or one longer than the buffer,
// fails decryption instead of being cut short.
int PasswordCallback(char* buffer, int size, int /*rwflag*/, void* userData) {
    const auto* password = static_cast<const std::string*>(userData);
    if (password->empty() || static_cast<int>(password->size()) > size) {
        return 0;
    }
    std::memcpy(buffer, password->data(), password->size());
    return static_cast<int>(password->size());
}

// Holding area for one load; its contents reach the certificate only on success.
struct TLoaded {
    X509Ptr certificate;
    EvpPkeyPtr privateKey;
    std::vector<X509Ptr> chain;
};

// The certificates of a PKCS#7 signed-data bag (SPC), in their order.
std::vector<X509Ptr> Pkcs7Certificates(PKCS7* bag) {
    std::vector<X509Ptr> certificates;
    // Anything but PKCS#7 signed-data, or signed-data without content, yields no certificates.
    if (!bag || OBJ_obj2nid(bag->type) != NID_pkcs7_signed || !bag->d.sign) {
        return certificates;
    }
    STACK_OF(X509)* stack = bag->d.sign->cert;
    for (int i = 0; i < sk_X509_num(stack); ++i) {
        // The bag keeps owning its stack; the extra reference lets each certificate outlive the
        // bag.
        certificates.push_back(SharedCopy(sk_X509_value(stack, i)));
    }
    return certificates;
}

// Splits the certificates into the one that goes with the private key (the first when there is no key)
// and the rest of the chain. A key that belongs to none of the certificates is a broken file.
TCertificateLoadResult Assemble(std::vector<X509Ptr> certificates, EvpPkeyPtr key, TLoaded& loaded) {
    if (certificates.empty()) {
        return clNoCertificate;
    }
    // With no key, the first certificate is the leaf. With a key, each certificate is tried
    // against it in order, and the first match wins.
    auto leaf = certificates.begin();
    if (key) {
        leaf = std::find_if(certificates.begin(), certificates.end(),
                            [&](const X509Ptr& c) { return X509_check_private_key(c.get(), key.get()) == 1; });
        if (leaf == certificates.end()) {
            return clInvalidData;
        }
    }
    // The leaf is moved out before its slot is erased, so the chain keeps only the other
    // certificates, in their order.
    loaded.certificate = std::move(*leaf);
    certificates.erase(leaf);
    loaded.privateKey = std::move(key);
    loaded.chain = std::move(certificates);
    return clOk;
}

bool IsCertificateBlock(const char* name) {
    return std::strcmp(name, PEM_STRING_X509) == 0 || std::strcmp(name, PEM_STRING_X509_OLD) == 0 ||
           std::strcmp(name, PEM_STRING_X509_TRUSTED) == 0;
}

// Any block name ending in "PRIVATE KEY" counts, so "RSA PRIVATE KEY", "EC PRIVATE KEY",
// "ENCRYPTED PRIVATE KEY" and plain "PRIVATE KEY" all reach the key reader.
bool IsPrivateKeyBlock(const char* name) {
    const size_t length = std::strlen(name);
    static constexpr std::string_view kSuffix = "PRIVATE KEY";
    return length >= kSuffix.size() && kSuffix == std::string_view(name + length - kSuffix.size());
}

// Each MAC check and each decryption derives its key with the file's iteration count; a file that asks for
// more than any real tool writes would keep the loader busy for minutes, or hours.
constexpr long kLargestIterationCount = 10'000'000;

bool IterationCountIsAcceptable(const ASN1_INTEGER* iterations, std::string_view what) {
    if (!iterations) {
        return true; // absent: one iteration
    }
    const long count = ASN1_INTEGER_get(iterations);
    // Zero or negative counts are refused along with counts above the limit. For example, 2048
    // passes and 20,000,000 is refused.
    if (count >= 1 && count <= kLargestIterationCount) {
        return true;
    }
    WriteLogLine(std::string(what) + " refused: its iteration count is above " +
                 std::to_string(kLargestIterationCount) + " or invalid");
    return false;
}

// The key derivation of a password-based encryption: PKCS#12 and PKCS#5 v1 schemes carry their count in
// PBEPARAM, PBES2 in the PBKDF2 parameters of its key function. Other key functions (scrypt) carry no
// iteration count; OpenSSL bounds their memory itself.
bool PbeIterationCountIsAcceptable(const X509_ALGOR* algorithm, std::string_view what) {
    const ASN1_OBJECT* object = nullptr;
    int parameterType = 0;
    const void* parameter = nullptr;
    X509_ALGOR_get0(&object, &parameterType, &parameter, algorithm);
    // Parameters that are not a sequence carry no iteration count to check here.
    if (parameterType != V_ASN1_SEQUENCE) {
        return true;
    }
    const auto* sequence = static_cast<const ASN1_STRING*>(parameter);
    // ASN1_TYPE_unpack_sequence reads from an ASN1_TYPE, so the sequence is wrapped in one on the
    // stack that only borrows it and is never freed.
    ASN1_TYPE wrapped{};
    wrapped.type = V_ASN1_SEQUENCE;
    wrapped.value.sequence = const_cast<ASN1_STRING*>(sequence);
    if (OBJ_obj2nid(object) != NID_pbes2) {
        const PbeParamPtr pbe(static_cast<PBEPARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), &wrapped)));
        // Parameters that do not unpack as PBEPARAM are not judged here.
        return !pbe || IterationCountIsAcceptable(pbe->iter, what);
    }
    const Pbe2ParamPtr pbes2(static_cast<PBE2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBE2PARAM), &wrapped)));
    // Only a PBKDF2 key function has its count checked.
    if (!pbes2 || !pbes2->keyfunc || OBJ_obj2nid(pbes2->keyfunc->algorithm) != NID_id_pbkdf2 ||
        !pbes2->keyfunc->parameter) {
        return true;
    }
    const Pbkdf2ParamPtr pbkdf2(
        static_cast<PBKDF2PARAM*>(ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBKDF2PARAM), pbes2->keyfunc->parameter)));
    return !pbkdf2 || IterationCountIsAcceptable(pbkdf2->iter, what);
}

bool EncryptedKeyIsAcceptable(const X509_SIG* encrypted) {
    const X509_ALGOR* algorithm = nullptr;
    X509_SIG_get0(encrypted, &algorithm, nullptr);
    return PbeIterationCountIsAcceptable(algorithm, "Encrypted private key");
}

// Recurses into nested safe-contents bags, so shrouded keys are checked at any depth; other bag
// kinds run no derivation.
bool SafeBagsAreAcceptable(const STACK_OF(PKCS12_SAFEBAG) * bags) {
    for (int i = 0; i < sk_PKCS12_SAFEBAG_num(bags); ++i) {
        const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, i);
        switch (PKCS12_SAFEBAG_get_nid(bag)) {
        case NID_pkcs8ShroudedKeyBag:
            if (!EncryptedKeyIsAcceptable(PKCS12_SAFEBAG_get0_pkcs8(bag))) {
                return false;
            }
            break;
        case NID_safeContentsBag:
            if (!SafeBagsAreAcceptable(PKCS12_SAFEBAG_get0_safes(bag))) {
                return false;
            }
            break;
        default:
            break;
        }
    }
    return true;
}

// Every derivation of the file before any of them runs: the MAC's, then each encrypted part's before it is
// deciphered (with the password that PKCS12_parse will use), then the shrouded keys inside.
bool IterationCountsAreAcceptable(const PKCS12* bundle, const std::string& password) {
    // The MAC's count comes first because MacOpensWith will run that derivation.
    if (PKCS12_mac_present(bundle)) {
        const ASN1_INTEGER* iterations = nullptr;
        PKCS12_get0_mac(nullptr, nullptr, nullptr, &iterations, bundle);
        if (!IterationCountIsAcceptable(iterations, "PKCS#12 file's MAC")) {
            return false;
        }
    }
    const Pkcs7StackPtr parts(PKCS12_unpack_authsafes(bundle));
    for (int i = 0; parts && i < sk_PKCS7_num(parts.get()); ++i) {
        PKCS7* part = sk_PKCS7_value(parts.get(), i);
        SafeBagStackPtr bags;
        // Plain data parts unpack without a password. An encrypted part's count is checked before
        // decryption would run its derivation.
        if (OBJ_obj2nid(part->type) == NID_pkcs7_data) {
            bags.reset(PKCS12_unpack_p7data(part));
        } else if (OBJ_obj2nid(part->type) == NID_pkcs7_encrypted && part->d.encrypted && part->d.encrypted->enc_data) {
            if (!PbeIterationCountIsAcceptable(part->d.encrypted->enc_data->algorithm, "PKCS#12 file's part")) {
                return false;
            }
            // An empty password is tried as no password, then as the empty string, matching
            // MacOpensWith. A part that does not decrypt has no bags to check here.
            bags.reset(PKCS12_unpack_p7encdata(part, password.empty() ? nullptr : password.c_str(),
                                               static_cast<int>(password.size())));
            if (!bags && password.empty()) {
                bags.reset(PKCS12_unpack_p7encdata(part, "", 0));
            }
        }
        if (bags && !SafeBagsAreAcceptable(bags.get())) {
            return false;
        }
    }
    return true;
}

// Reads PEM blocks until a read fails, which also ends the data. Certificates from certificate and
// PKCS#7 blocks are kept in file order. Only the first private-key block is read, later ones are
// skipped, and unknown block types are ignored.
TCertificateLoadResult LoadPem(TData data, const std::string& password, TLoaded& loaded) {
    BioPtr input = MemoryBio(data.data(), data.size());
    std::vector<X509Ptr> certificates;
    EvpPkeyPtr key;
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* body = nullptr;
        long length = 0;
        if (PEM_read_bio(input.get(), &name, &header, &body, &length) != 1) {
            break;
        }
        // Frees the name, header and body at the end of each pass, including the early returns.
        const OpenSslMemoryPtr<char> ownedName(name);
        const OpenSslMemoryPtr<char> ownedHeader(header);
        const OpenSslMemoryPtr<unsigned char> ownedBody(body);
        const unsigned char* cursor = body;
        if (IsCertificateBlock(name)) {
            X509Ptr certificate(d2i_X509(nullptr, &cursor, length));
            if (!certificate) {
                return clInvalidData;
            }
            certificates.push_back(std::move(certificate));
        } else if (std::strcmp(name, PEM_STRING_PKCS7) == 0) {
            // A PKCS#7 block that does not decode adds nothing rather than failing the load.
            Pkcs7Ptr bag(d2i_PKCS7(nullptr, &cursor, length));
            for (X509Ptr& certificate : Pkcs7Certificates(bag.get())) {
                certificates.push_back(std::move(certificate));
            }
        } else if (IsPrivateKeyBlock(name) && !key) {
            // An encrypted PKCS#8 key has its derivation bounded before the key reader runs it.
            if (std::strcmp(name, PEM_STRING_PKCS8) == 0) {
                const X509SigPtr encrypted(d2i_X509_SIG(nullptr, &cursor, length));
                if (!encrypted || !EncryptedKeyIsAcceptable(encrypted.get())) {
                    return clInvalidData;
                }
            }
            // The block goes back through OpenSSL's key reader, which knows every key wrapping (PKCS#8,
            // encrypted PKCS#8, the traditional forms with a DEK-Info header).
            BioPtr block(BIO_new(BIO_s_mem()));
            PEM_write_bio(block.get(), name, header, body, length);
            key.reset(
                PEM_read_bio_PrivateKey(block.get(), nullptr, PasswordCallback, const_cast<std::string*>(&password)));
            // Runs before the result is checked, so the body is wiped whether or not the key
            // opened.
            OPENSSL_cleanse(body, static_cast<size_t>(length)); // the key's bytes, possibly in the clear
            if (!key) {
                // A block marked as encrypted that does not open is answered as a wrong password;
                // any other block that does not open is answered as broken data.
                return std::strstr(header, "ENCRYPTED") || std::strcmp(name, PEM_STRING_PKCS8) == 0 ? clInvalidPassword
                                                                                                    : clInvalidData;
            }
        }
    }
    // The read failure that ends the loop leaves errors queued; clearing them keeps later OpenSSL
    // callers from seeing them.
    ERR_clear_error();
    return Assemble(std::move(certificates), std::move(key), loaded);
}

// A file without a MAC passes here with any password; PKCS12_parse judges it after this.
bool MacOpensWith(PKCS12* bundle, const std::string& password) {
    if (!PKCS12_mac_present(bundle)) {
        return true;
    }
    if (password.empty()) {
        return PKCS12_verify_mac(bundle, nullptr, 0) == 1 || PKCS12_verify_mac(bundle, "", 0) == 1;
    }
    return PKCS12_verify_mac(bundle, password.c_str(), static_cast<int>(password.size())) == 1;
}

TCertificateLoadResult LoadPkcs12(PKCS12* bundle, const std::string& password, TLoaded& loaded) {
    if (!IterationCountsAreAcceptable(bundle, password)) {
        return clInvalidData;
    }
    if (!MacOpensWith(bundle, password)) {
        return clInvalidPassword;
    }
    EVP_PKEY* key = nullptr;
    X509* certificate = nullptr;
    STACK_OF(X509)* others = nullptr;
    if (PKCS12_parse(bundle, password.c_str(), &key, &certificate, &others) != 1) {
        return clInvalidData;
    }
    EvpPkeyPtr ownedKey(key);
    X509Ptr ownedCertificate(certificate);
    std::vector<X509Ptr> chain = TakeStack(others);
    if (!ownedCertificate) {
        // A bundle without a key has its certificates in the "others" list only.
        return Assemble(std::move(chain), std::move(ownedKey), loaded);
    }
    // PKCS12_parse already paired this certificate with its key, so Assemble is not needed.
    loaded.certificate = std::move(ownedCertificate);
    loaded.privateKey = std::move(ownedKey);
    loaded.chain = std::move(chain);
    return clOk;
}

// Each failed DER attempt frees whatever its decoder produced before the next format is tried;
// data matching none of them is clUnknownFormat.
TCertificateLoadResult LoadDetected(TData data, const std::string& password, TLoaded& loaded) {
    if (StartsWithPemHeader(data)) {
        return LoadPem(data, password, loaded);
    }
    X509* certificate = nullptr;
    // A lone DER certificate comes with no key and no chain.
    if (DecodesWhole(data, d2i_X509, &certificate)) {
        loaded.certificate.reset(certificate);
        return clOk;
    }
    X509_free(certificate);
    PKCS12* bundle = nullptr;
    if (DecodesWhole(data, d2i_PKCS12, &bundle)) {
        Pkcs12Ptr owned(bundle);
        // Old files are enciphered with RC2 or 3DES, which only the legacy provider offers.
        LoadOpenSslProviders();
        return LoadPkcs12(bundle, password, loaded);
    }
    PKCS12_free(bundle);
    PKCS7* bag = nullptr;
    if (DecodesWhole(data, d2i_PKCS7, &bag)) {
        Pkcs7Ptr owned(bag);
        // An SPC bag has no key, so its first certificate becomes the leaf.
        return Assemble(Pkcs7Certificates(bag), nullptr, loaded);
    }
    PKCS7_free(bag);
    return clUnknownFormat;
}

} // namespace

TX509Certificate::TX509Certificate(X509Ptr certificate, EvpPkeyPtr privateKey, std::vector<X509Ptr> chain)
    : certificate_(std::move(certificate)), privateKey_(std::move(privateKey)), chain_(std::move(chain)) {}

// Shares each object by taking a new reference. An empty source gives an empty copy, because a
// null pointer passes through SharedCopy.
TX509Certificate::TX509Certificate(const TX509Certificate& other)
    : certificate_(SharedCopy(other.certificate_.get())), privateKey_(SharedCopy(other.privateKey_.get())) {
    for (const X509Ptr& certificate : other.chain_) {
        chain_.push_back(SharedCopy(certificate.get()));
    }
}

// The copy is made before anything is replaced, so a throw while copying leaves *this unchanged.
TX509Certificate& TX509Certificate::operator=(const TX509Certificate& other) {
    if (this != &other) {
        TX509Certificate copy(other);
        *this = std::move(copy);
    }
    return *this;
}

EVP_PKEY* TX509Certificate::PublicKey() const {
    return certificate_ ? X509_get0_pubkey(certificate_.get()) : nullptr;
}

void TX509Certificate::Clear() {
    certificate_.reset();
    privateKey_.reset();
    chain_.clear();
}

TCertificateLoadResult TX509Certificate::LoadFromBufferAuto(std::span<const std::uint8_t> data,
                                                            std::string_view password) {
    // Clearing first is what leaves the object empty after any failure.
    Clear();
    std::string secret(password);
    const TStringWiper wiper(secret);
    TLoaded loaded;
    const TCertificateLoadResult result = LoadDetected(data, secret, loaded);
    // Discards errors queued by the decoding attempts that failed, on success as well.
    ERR_clear_error();
    if (result == clOk) {
        certificate_ = std::move(loaded.certificate);
        privateKey_ = std::move(loaded.privateKey);
        chain_ = std::move(loaded.chain);
    }
    return result;
}

TBytes TX509Certificate::SaveToDer() const {
    if (!certificate_) {
        return {};
    }
    unsigned char* der = nullptr;
    // i2d_X509 allocates the buffer when handed a null pointer, and owned frees it. An empty
    // certificate or a failed encoding gives empty bytes.
    const int length = i2d_X509(certificate_.get(), &der);
    const OpenSslMemoryPtr<unsigned char> owned(der);
    return length > 0 ? TBytes(der, der + length) : TBytes();
}

} // namespace qo
