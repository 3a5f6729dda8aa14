/*
 * IndexOf searches any store through the virtual Count and Certificate. The memory store keeps
 * each entry on the heap and throws QOException for an index outside the list or for an empty
 * certificate. Add either copies the certificate whole, key included, or builds a new entry that
 * references the same certificate and chain handles with no private key.
 */
#include "devices/cards/certificate_store.h"

#include "common/certificate_helpers.h"
#include "common/qo_exception.h"

namespace qo {

std::optional<std::size_t> TQOCertificateStore::IndexOf(const TX509Certificate& certificate) const {
    // An empty certificate never matches, and empty entries are skipped rather than compared.
    if (certificate.IsEmpty()) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index < Count(); ++index) {
        const TX509Certificate& entry = Certificate(index);
        if (!entry.IsEmpty() && X509_cmp(entry.Handle(), certificate.Handle()) == 0) {
            return index;
        }
    }
    return std::nullopt;
}

const TX509Certificate& TQOMemoryCertificateStore::Certificate(std::size_t index) const {
    if (index >= entries_.size()) {
        throw QOException("Certificate index out of range: " + std::to_string(index));
    }
    return *entries_[index];
}

bool TQOMemoryCertificateStore::PrivateKeyExists(std::size_t index) const {
    return Certificate(index).PrivateKeyExists();
}

bool TQOMemoryCertificateStore::TestKeyPair(std::size_t index) const {
    const TX509Certificate& entry = Certificate(index);
    // The short-circuit skips the key-pair test for an entry without a private key, which answers
    // false.
    return entry.PrivateKeyExists() && TestCertificateKeyPair(entry);
}

void TQOMemoryCertificateStore::Add(const TX509Certificate& certificate, bool withPrivateKey) {
    if (certificate.IsEmpty()) {
        throw QOException("An empty certificate cannot be added to a certificate store");
    }
    if (withPrivateKey) {
        entries_.push_back(std::make_unique<TX509Certificate>(certificate));
        return;
    }
    // Each handle gets an extra reference for the new entry to hold, so the source certificate's
    // own references are left as they were.
    X509_up_ref(certificate.Handle());
    std::vector<X509Ptr> chain;
    for (const X509Ptr& link : certificate.Chain()) {
        X509_up_ref(link.get());
        chain.emplace_back(link.get());
    }
    // EvpPkeyPtr() is the empty key, so PrivateKeyExists is expected to answer false for this
    // entry.
    entries_.push_back(
        std::make_unique<TX509Certificate>(X509Ptr(certificate.Handle()), EvpPkeyPtr(), std::move(chain)));
}

} // namespace qo
