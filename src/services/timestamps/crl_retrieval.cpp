/*
 * Fetches certificate revocation lists for OpenSSL chain validation from the distribution points
 * that certificates name, through a registry of retriever factories. Factories are borrowed
 * pointers kept in registration order in a mutex-guarded manager that is never destroyed.
 * FetchDistributionPointCRLs copies that list under the lock and asks the factories without
 * holding it. UseCRLRetrievers installs LookUpCrls in a store: it returns the store's own CRLs for
 * an issuer when it has any, and otherwise the fetched ones. THTTPCRLRetriever downloads through
 * the function it was given and reads the bytes as DER, then as PEM.
 */
#include "services/timestamps/crl_retrieval.h"

#include "common/openssl_error.h"
#include "common/program_log.h"
#include "common/text_utils.h"
#include "common/url.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <algorithm>
#include <mutex>
#include <sstream>

namespace qo {

namespace {

using DistPointsPtr = std::unique_ptr<STACK_OF(DIST_POINT), OpenSslDeleter<CRL_DIST_POINTS_free>>;

struct CrlManager {
    std::mutex Mutex;
    std::vector<const TCRLRetrieverFactory*> Factories;
};

// Never destroyed: a data module held by a static of the host unregisters at exit, after the statics made
// later than it are gone.
CrlManager& Manager() {
    static CrlManager* const manager = new CrlManager;
    return *manager;
}

bool IsHttpLocation(int nameKind, std::string_view location) {
    return nameKind == GEN_URI && StartsText("HTTP", location);
}

// d2i_X509_CRL advances der, but the PEM attempt reads again from the start of bytes. The error
// queue is cleared on every path, so a failed DER parse of a PEM CRL leaves no error behind for
// later OpenSSL calls to report. The result is null when both formats fail.
X509CrlPtr ReadCrl(const std::string& bytes) {
    auto der = reinterpret_cast<const unsigned char*>(bytes.data());
    X509CrlPtr crl(d2i_X509_CRL(nullptr, &der, static_cast<long>(bytes.size())));
    if (!crl) {
        const BioPtr pem = MemoryBio(bytes.data(), bytes.size());
        crl.reset(PEM_read_bio_X509_CRL(pem.get(), nullptr, nullptr, nullptr));
    }
    ERR_clear_error();
    return crl;
}

// The URIs of the certificate's distribution points that name their location in full.
std::vector<std::string> DistributionPointUris(X509* certificate) {
    std::vector<std::string> uris;
    const DistPointsPtr points(static_cast<STACK_OF(DIST_POINT)*>(
        X509_get_ext_d2i(certificate, NID_crl_distribution_points, nullptr, nullptr)));
    for (int index = 0; index < sk_DIST_POINT_num(points.get()); ++index) {
        const DIST_POINT* point = sk_DIST_POINT_value(points.get(), index);
        // Type 0 is a full name; a name relative to the CRL issuer is skipped. A certificate
        // without the extension gives a null stack, whose count is -1, so the loop does not run.
        if (!point->distpoint || point->distpoint->type != 0) {
            continue;
        }
        const GENERAL_NAMES* names = point->distpoint->name.fullname;
        for (int name = 0; name < sk_GENERAL_NAME_num(names); ++name) {
            const GENERAL_NAME* entry = sk_GENERAL_NAME_value(names, name);
            // Only URI entries are kept; other name kinds are dropped, and a URI named by two
            // points appears twice.
            if (entry->type == GEN_URI) {
                const ASN1_IA5STRING* uri = entry->d.uniformResourceIdentifier;
                uris.emplace_back(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                                  static_cast<std::size_t>(ASN1_STRING_length(uri)));
            }
        }
    }
    ERR_clear_error();
    return uris;
}

// X509_STORE_CTX_get1_crls hands back a stack the caller owns, which OpenSSL then takes as the
// lookup result. A non-empty one means the store already holds CRLs for the issuer and nothing is
// fetched. An empty stack is reused and a null one replaced.
STACK_OF(X509_CRL) * LookUpCrls(const X509_STORE_CTX* context, const X509_NAME* issuerName) {
    STACK_OF(X509_CRL)* crls = X509_STORE_CTX_get1_crls(context, issuerName);
    if (crls && sk_X509_CRL_num(crls) > 0) {
        return crls;
    }
    if (!crls) {
        crls = sk_X509_CRL_new_null();
    }
    X509* certificate = X509_STORE_CTX_get_current_cert(context);
    if (!crls || !certificate) {
        return crls;
    }
    // The issuer is passed as nullptr. sk_X509_CRL_push returns the new count, so only a pushed
    // CRL is released into the stack; one that failed to push is freed by its X509CrlPtr.
    for (X509CrlPtr& crl : FetchDistributionPointCRLs(certificate, nullptr)) {
        if (sk_X509_CRL_push(crls, crl.get()) > 0) {
            crl.release();
        }
    }
    return crls;
}

} // namespace

bool THTTPCRLRetriever::AcceptsLocation(int nameKind, std::string_view location) const {
    return IsHttpLocation(nameKind, location);
}

X509CrlPtr THTTPCRLRetriever::FetchCRL(X509* /*certificate*/, X509* /*caCertificate*/, int nameKind,
                                       const std::string& location) {
    // A name that is not a URI, an empty location or a missing download gives nullptr without a
    // log line.
    if (nameKind != GEN_URI || location.empty() || !download_) {
        return nullptr;
    }
    // Every failure is logged with the password masked out of the address. Exceptions from the
    // download or the parse stop here, so none escapes into OpenSSL's validation callback.
    try {
        std::stringstream stream;
        if (!download_(location, stream, kMaxCrlSize, kCrlDeadlineMs)) {
            WriteLogLine("THTTPCRLRetriever.FetchCRL(" + MaskUrlPassword(location) + ") : no CRL was downloaded");
            return nullptr;
        }
        X509CrlPtr crl = ReadCrl(stream.str());
        if (!crl) {
            WriteLogLine("THTTPCRLRetriever.FetchCRL(" + MaskUrlPassword(location) + ") : the answer is no CRL");
        }
        return crl;
    } catch (const std::exception& error) {
        WriteLogLine("THTTPCRLRetriever.FetchCRL(" + MaskUrlPassword(location) + ") : " + error.what());
        return nullptr;
    }
}

bool THTTPCRLRetrieverFactory::AcceptsLocation(int nameKind, std::string_view location) const {
    return IsHttpLocation(nameKind, location);
}

// Each retriever gets its own copy of the download function.
std::unique_ptr<TCRLRetriever> THTTPCRLRetrieverFactory::NewRetriever() const {
    return std::make_unique<THTTPCRLRetriever>(download_);
}

void RegisterCRLRetrieverFactory(const TCRLRetrieverFactory* factory) {
    CrlManager& manager = Manager();
    const std::lock_guard lock(manager.Mutex);
    // Null and already registered pointers are ignored, so a factory is asked at most once per
    // distribution point.
    if (factory && std::find(manager.Factories.begin(), manager.Factories.end(), factory) == manager.Factories.end()) {
        manager.Factories.push_back(factory);
    }
}

void UnregisterCRLRetrieverFactory(const TCRLRetrieverFactory* factory) {
    CrlManager& manager = Manager();
    const std::lock_guard lock(manager.Mutex);
    // Unregistering a pointer that is not in the list does nothing.
    std::erase(manager.Factories, factory);
}

std::vector<X509CrlPtr> FetchDistributionPointCRLs(X509* certificate, X509* issuer) {
    // The list is copied so that downloads, which may run up to kCrlDeadlineMs, do not hold the
    // mutex and block registration.
    std::vector<const TCRLRetrieverFactory*> factories;
    {
        CrlManager& manager = Manager();
        const std::lock_guard lock(manager.Mutex);
        factories = manager.Factories;
    }
    std::vector<X509CrlPtr> crls;
    for (const std::string& uri : DistributionPointUris(certificate)) {
        for (const TCRLRetrieverFactory* factory : factories) {
            if (!factory->AcceptsLocation(GEN_URI, uri)) {
                continue;
            }
            // A new retriever is made for each attempt. The first CRL breaks to the next URI,
            // while a factory that brings none lets the next one try; two URIs that both succeed
            // give two CRLs.
            if (X509CrlPtr crl = factory->NewRetriever()->FetchCRL(certificate, issuer, GEN_URI, uri)) {
                crls.push_back(std::move(crl));
                break;
            }
        }
    }
    return crls;
}

void UseCRLRetrievers(X509_STORE* store) {
    X509_STORE_set_lookup_crls(store, LookUpCrls);
}

} // namespace qo
