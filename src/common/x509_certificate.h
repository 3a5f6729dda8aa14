#pragma once

#include "common/byte_array.h"
#include "common/openssl_handles.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qo {

// The file formats a certificate is loaded from, numbered as the certificate-file dialogs number them.
enum TCertificateFileFormat : int { cfUnknown = 0, cfDER = 1, cfPEM = 2, cfPFX = 3, cfSPC = 4 };

// What a certificate load answers: 0 is success, every other value a failure.
enum TCertificateLoadResult : int {
    clOk = 0,
    clUnknownFormat = 1,   // the data is none of DER, PEM, PKCS#12 or SPC
    clInvalidPassword = 2, // the password does not open the PKCS#12 file or the PEM private key
    clInvalidData = 3,     // the format was recognised but its content does not decode (or a key derivation of
                           // the file, its PKCS#12 MAC's or an encryption's, asks for more than 10,000,000
                           // iterations)
    clNoCertificate = 4,   // the data holds no certificate
};

// One X.509 certificate, optionally with its private key and the further certificates that came in the same
// file (a PKCS#12 or SPC chain). Copies share the OpenSSL objects, which are immutable once loaded.
class TX509Certificate {
public:
    TX509Certificate() = default;
    explicit TX509Certificate(X509Ptr certificate, EvpPkeyPtr privateKey = {}, std::vector<X509Ptr> chain = {});
    TX509Certificate(const TX509Certificate& other);
    TX509Certificate& operator=(const TX509Certificate& other);
    TX509Certificate(TX509Certificate&&) noexcept = default;
    TX509Certificate& operator=(TX509Certificate&&) noexcept = default;

    bool IsEmpty() const { return !certificate_; }
    X509* Handle() const { return certificate_.get(); }
    // The public key of the certificate; nullptr when empty.
    EVP_PKEY* PublicKey() const;
    EVP_PKEY* PrivateKey() const { return privateKey_.get(); }
    bool PrivateKeyExists() const { return privateKey_ != nullptr; }
    const std::vector<X509Ptr>& Chain() const { return chain_; }

    void Clear();

    // Loads from the bytes of a DER, PEM, PKCS#12 or SPC (PKCS#7 certificate bag) file, the format detected
    // from the data; the password opens a PKCS#12 file or an encrypted PEM private key. Any failure leaves
    // the certificate empty.
    TCertificateLoadResult LoadFromBufferAuto(std::span<const std::uint8_t> data, std::string_view password);

    TBytes SaveToDer() const;

private:
    X509Ptr certificate_;
    EvpPkeyPtr privateKey_;
    std::vector<X509Ptr> chain_;
};

} // namespace qo
