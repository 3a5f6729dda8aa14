#pragma once

// Fetching certificate revocation lists from the distribution points that certificates name. A program-wide
// CRL manager keeps the registered retriever factories; a certificate store hooked to it looks for a CRL among
// its own first and then asks the factories for the CRLs at the distribution points of the certificate being
// checked. The data module registers an HTTP factory over its downloads.

#include "common/openssl_handles.h"
#include "services/transport/http_client.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qo {

using X509CrlPtr = std::unique_ptr<X509_CRL, OpenSslDeleter<X509_CRL_free>>;

// A downloaded CRL is at most this large; a longer download stops there and counts as failed.
inline constexpr std::size_t kMaxCrlSize = 16 * 1024 * 1024;
// A CRL download ends after this many milliseconds, time enough for the largest CRL on a slow line.
inline constexpr int kCrlDeadlineMs = AnswerDeadlineMs(kMaxCrlSize);

class TCRLRetriever {
public:
    virtual ~TCRLRetriever() = default;
    // nameKind is a GENERAL_NAME type (GEN_URI, ...).
    virtual bool AcceptsLocation(int nameKind, std::string_view location) const = 0;
    // The CRL at the location; nullptr when there is none to be had. The certificate and its issuer are
    // those being checked.
    virtual X509CrlPtr FetchCRL(X509* certificate, X509* caCertificate, int nameKind, const std::string& location) = 0;
};

class TCRLRetrieverFactory {
public:
    virtual ~TCRLRetrieverFactory() = default;
    virtual bool AcceptsLocation(int nameKind, std::string_view location) const = 0;
    virtual std::unique_ptr<TCRLRetriever> NewRetriever() const = 0;
};

// A silent download of an address into a stream, of at most maxBytes and within deadline milliseconds; true when it
// succeeded.
using TCrlDownload =
    std::function<bool(const std::string& address, std::iostream& stream, std::size_t maxBytes, int deadline)>;

// CRLs at http and https addresses (any letter case), through the download it was given.
class THTTPCRLRetriever : public TCRLRetriever {
public:
    explicit THTTPCRLRetriever(TCrlDownload download) : download_(std::move(download)) {}
    bool AcceptsLocation(int nameKind, std::string_view location) const override;
    // The download read as a DER CRL, else as a PEM one; every failure (no connection, a status of 400 or
    // more, more than kMaxCrlSize bytes, past kCrlDeadlineMs, no CRL) is logged and answers nullptr.
    X509CrlPtr FetchCRL(X509* certificate, X509* caCertificate, int nameKind, const std::string& location) override;

private:
    TCrlDownload download_;
};

class THTTPCRLRetrieverFactory : public TCRLRetrieverFactory {
public:
    explicit THTTPCRLRetrieverFactory(TCrlDownload download) : download_(std::move(download)) {}
    bool AcceptsLocation(int nameKind, std::string_view location) const override;
    std::unique_ptr<TCRLRetriever> NewRetriever() const override;

private:
    TCrlDownload download_;
};

// The CRL manager's list. A factory is borrowed while registered and asked in the order of registration.
void RegisterCRLRetrieverFactory(const TCRLRetrieverFactory* factory);
void UnregisterCRLRetrieverFactory(const TCRLRetrieverFactory* factory);

// The CRLs that the registered factories fetch for the URI distribution points of the certificate: for each
// point, the first factory that accepts it and brings a CRL.
std::vector<X509CrlPtr> FetchDistributionPointCRLs(X509* certificate, X509* issuer);

// Hooks the store's chain validation to the manager: a CRL that the store does not hold is fetched from the
// distribution points of the certificate being checked. CRL checking itself is switched on by the caller
// (X509_V_FLAG_CRL_CHECK).
void UseCRLRetrievers(X509_STORE* store);

} // namespace qo
